#include "ui/kit/press_target.h"

#include "ui/theme/tidewick_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

namespace tidewick::ui {

namespace {

// What assistive technology sees of a PressTarget: its role, its name and a press action.
class PressTargetAccessible final : public QAccessibleWidget {
public:
    explicit PressTargetAccessible(PressTarget* target) : QAccessibleWidget(target, roleOf(target)) {}

    QAccessible::Role role() const override { return roleOf(target()); }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (target()->role() != PressTarget::Role::None) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            target()->press();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() && target()->role() != PressTarget::Role::None) {
            return {QStringLiteral("Space"), QStringLiteral("Enter")};
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    PressTarget* target() const { return static_cast<PressTarget*>(widget()); }

    static QAccessible::Role roleOf(const PressTarget* target) {
        switch (target->role()) {
        case PressTarget::Role::Button:
            return QAccessible::Button;
        case PressTarget::Role::Link:
            return QAccessible::Link;
        case PressTarget::Role::None:
            break;
        }
        return QAccessible::Client;
    }
};

QAccessibleInterface* pressTargetFactory(const QString& key, QObject* object) {
    if (key == QLatin1StringView(PressTarget::staticMetaObject.className())) {
        if (auto* target = qobject_cast<PressTarget*>(object)) {
            return new PressTargetAccessible(target);
        }
    }
    return nullptr;
}

void installFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(pressTargetFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

PressTarget::PressTarget(QWidget* parent) : QWidget(parent) {
    installFactoryOnce();
    setFocusPolicy(Qt::NoFocus);
}

void PressTarget::setRole(Role role) {
    if (_role == role) {
        return;
    }
    _role = role;
    setFocusPolicy(role == Role::None ? Qt::NoFocus : Qt::TabFocus);
    update();
}

void PressTarget::press() {
    if (_role != Role::None) {
        emit pressed();
    }
}

void PressTarget::setRingRadius(double radius) {
    _ringRadius = radius;
    update();
}

void PressTarget::paintEvent(QPaintEvent*) {
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(&painter, QRectF(rect()), _ringRadius);
    }
}

void PressTarget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad's Enter comes with the keypad modifier; any other modifier makes another shortcut.
    if (_role != Role::None && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressTarget::paintFocusRing(QPainter* painter, const QRectF& box, double radius) const {
    if (!hasFocus() || _role == Role::None) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(focusRingPen(TidewickTokens::of(this)));
    const double inset = kFocusRingWidth / 2.0;
    painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter->restore();
}

} // namespace tidewick::ui
