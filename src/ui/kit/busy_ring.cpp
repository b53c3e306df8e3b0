#include "ui/kit/busy_ring.h"

#include "ui/kit/controls.h"
#include "ui/kit/seen_animation.h"
#include "ui/theme/tidewick_theme.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>

namespace tidewick::ui {

namespace {

void paintRing(QPainter* painter, const QRectF& box, const QColor& color, double angle, BusyRing::Look look) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    if (look == BusyRing::Look::Tracked) {
        const double inset = box.width() / 9.0;
        const double width = inset * 1.1;
        const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
        painter->setPen(QPen(withOpacity(color, 0.18), width));
        painter->drawEllipse(ring);
        painter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter->drawArc(ring, static_cast<int>(-angle * 16), 100 * 16);
    } else {
        const double width = std::max(1.5, box.width() / 9.0);
        painter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter->drawArc(ring, static_cast<int>(-angle * 16), 270 * 16);
    }
    painter->restore();
}

QVariantAnimation* makeTurn(QObject* owner) {
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(900);
    turn->setLoopCount(-1);
    return turn;
}

} // namespace

BusyRing::BusyRing(int diameter, ToneColor color, Look look, QWidget* parent)
    : QWidget(parent), _color(color), _look(look) {
    setFixedSize(diameter, diameter);
    _turn = makeTurn(this);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        update();
    });
    _seen = new SeenAnimation(_turn, this);
    _seen->start();
}

bool BusyRing::turning() const {
    return _seen->running();
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRing(&painter, QRectF(rect()), _color.resolve(this), _angle, _look);
}

ButtonBusy::ButtonBusy(QAbstractButton* button, int ringSize, bool hideCaption)
    : QObject(button), _button(button), _ringSize(ringSize), _hideCaption(hideCaption), _icon(button->icon()),
      _caption(button->text()), _ringColor(ThemeTone::OnAccent) {
    _turn = makeTurn(this);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        _frame();
    });
    _seen = new SeenAnimation(_turn, button);
}

bool ButtonBusy::turning() const {
    return _seen->running();
}

void ButtonBusy::setIdle(const QIcon& icon, const QString& caption) {
    _icon = icon;
    _caption = caption;
    if (!_busy && _button) {
        _button->setIcon(_icon);
        _button->setText(_caption);
    }
}

void ButtonBusy::setRingColor(const QColor& color) {
    _ringColor = color;
    if (_busy) {
        _frame();
    }
}

void ButtonBusy::setRingColor(ThemeTone tone) {
    _ringColor = tone;
    if (_busy) {
        _frame();
    }
}

void ButtonBusy::setBusy(bool busy) {
    if (busy == _busy || !_button) {
        return;
    }
    _busy = busy;
    if (busy) {
        if (_hideCaption) {
            _button->setText(QString());
        }
        _button->setIconSize(QSize(_ringSize, _ringSize));
        _frame();
        _seen->start();
    } else {
        _seen->stop();
        _button->setIcon(_icon);
        _button->setText(_caption);
    }
}

void ButtonBusy::_frame() {
    if (!_button) {
        return;
    }
    const auto ring = [this](const QColor& color) {
        QPixmap pixmap(_ringSize * 2, _ringSize * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintRing(&painter, QRectF(0, 0, _ringSize, _ringSize), color, _angle, BusyRing::Look::Arc);
        painter.end();
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(ring(_ringColor.resolve(_button.data())), QIcon::Normal);
    icon.addPixmap(ring(twBusyRingOnDisabledFill(TidewickTokens::of(_button))), QIcon::Disabled);
    _button->setIcon(icon);
}

} // namespace tidewick::ui
