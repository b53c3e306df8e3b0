/*
 * Provides small painted controls for the panes: an icon badge, a turning ring, a busy state for
 * buttons, a switch and a row around it, plus a helper that defers an action. BusyRing and
 * ButtonBusy share makeTurn and paintRing: each animation tick stores an angle, from which the one
 * repaints itself and the other makes a new button icon. The badge, the ring and the switch look
 * up their colours while painting, so a repaint is enough to follow the theme. SwitchRow leaves
 * the checked state to its ToggleSwitch and passes on its signal.
 */
#include "pages/pane_kit.h"

#include "theme/tidewick_theme.h"
#include "ui_kit/icons.h"
#include "widgets/tw_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

QColor textColorOf(const QWidget* widget) {
    return TidewickTokens::of(widget).textPrimary;
}

// ---- KitBadge ----

KitBadge::KitBadge(ui::Icon icon, ToneColor color, int side, int iconSize, double radius, double tint,
                   QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color), _iconSize(iconSize), _radius(radius), _tint(tint) {
    setFixedSize(side, side);
}

void KitBadge::setIcon(ui::Icon icon, ToneColor color) {
    _icon = icon;
    _color = color;
    update();
}

void KitBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = _color.resolve(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, _tint));
    painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    // Centres the icon on both axes, as the badge is square: a side of 36 with an icon of 20
    // leaves 8 on each side.
    const double offset = (width() - _iconSize) / 2.0;
    ui::paintIcon(&painter, _icon, QRectF(offset, offset, _iconSize, _iconSize), color);
}

// ---- BusyRing ----

namespace {

void paintRing(QPainter* painter, const QRectF& box, const QColor& color, double angle) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the ring but never gets thinner than 1.5: a box of 18 gives 2, a box
    // of 12 would give 1.33 and gets 1.5.
    const double width = std::max(1.5, box.width() / 9.0);
    painter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    // The pen is centred on the arc, so half its width is taken off each side to keep the stroke
    // inside the box.
    const QRectF ring = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start makes a
    // growing angle turn clockwise, and the span of 270 degrees leaves a quarter open.
    painter->drawArc(ring, static_cast<int>(-angle * 16), 270 * 16);
    painter->restore();
}

// One turn takes 900 ms and repeats until stopped; 0 and 360 draw the same picture, so the restart
// doesn't show. The owner deletes the animation.
QVariantAnimation* makeTurn(QObject* owner) {
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(900);
    turn->setLoopCount(-1);
    return turn;
}

} // namespace

BusyRing::BusyRing(int diameter, ToneColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setFixedSize(diameter, diameter);
    _turn = makeTurn(this);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        update();
    });
}

bool BusyRing::turning() const {
    return _turn->state() == QAbstractAnimation::Running;
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRing(&painter, QRectF(rect()), _color.resolve(this), _angle);
}

// The animation is tied to visibility: showing the ring is all a caller has to do, and turning()
// tells whether it runs.
void BusyRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _turn->start();
}

// Also comes when a parent is hidden, so an unseen ring causes no endless ticks.
void BusyRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _turn->stop();
}

// ---- ButtonBusy ----

ButtonBusy::ButtonBusy(QAbstractButton* button, int ringSize, bool hideCaption)
    : QObject(button), _button(button), _ringSize(ringSize), _hideCaption(hideCaption), _icon(button->icon()),
      _caption(button->text()), _ringColor(Qt::white) {
    // The icon and caption the button had at construction are the idle look that setBusy(false)
    // puts back, unless setIdle replaces them.
    _turn = makeTurn(this);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        _frame();
    });
}

void ButtonBusy::setIdle(const QIcon& icon, const QString& caption) {
    _icon = icon;
    _caption = caption;
    // While busy the new look is only stored, so it doesn't overwrite the ring; setBusy(false)
    // applies it.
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

void ButtonBusy::setBusy(bool busy) {
    // Calls aren't counted: after two setBusy(true), a single setBusy(false) ends the busy state.
    if (busy == _busy || !_button) {
        return;
    }
    _busy = busy;
    if (busy) {
        if (_hideCaption) {
            _button->setText(QString());
        }
        _button->setIconSize(QSize(_ringSize, _ringSize));
        // Shows the ring at once, at the angle where the last turn ended, without waiting for a
        // tick.
        _frame();
        _turn->start();
    } else {
        // Stopped before the idle icon returns, as a later tick would put the ring back over it.
        _turn->stop();
        _button->setIcon(_icon);
        _button->setText(_caption);
    }
}

void ButtonBusy::_frame() {
    if (!_button) {
        return;
    }
    const auto ring = [this](const QColor& color) {
        // Drawn at double resolution for sharp edges on dense screens: a ring of 16 gets 32 by 32
        // pixels, while the ratio of 2 lets the painter keep working in 16 units.
        QPixmap pixmap(_ringSize * 2, _ringSize * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintRing(&painter, QRectF(0, 0, _ringSize, _ringSize), color, _angle);
        // Painting has to end before the pixmap is handed out, since a pixmap shouldn't be copied
        // while a painter is active on it.
        painter.end();
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(ring(_ringColor), QIcon::Normal);
    // A button is often disabled while busy. Without a pixmap for that mode, Qt would derive a
    // greyed one from the normal ring.
    icon.addPixmap(ring(twBusyRingOnDisabledFill(TidewickTokens::of(_button))), QIcon::Disabled);
    _button->setIcon(icon);
}

// ---- ToggleSwitch ----

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    return {44, 24};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const bool on = isChecked();
    double opacity = isEnabled() ? 1.0 : 0.45;
    // Applies to everything drawn after it, so a disabled switch fades as a whole.
    painter.setOpacity(opacity);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(on ? Qt::NoPen : QPen(t.border, 1.5));
    painter.setBrush(on ? t.accent : withOpacity(t.border, 0.6));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the hinted 44 by 24 the track runs from 1 to 43 and is 22 high, so the knob measures 16;
    // its left edge is at 4 when off and at 24 when on, 3 from the track's end either way.
    const double d = track.height() - 6;
    const double x = on ? track.right() - 3 - d : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(Qt::white) : t.textSecondary);
    painter.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(t.accent, 0.5), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                                height() / 2.0);
    }
}

// ---- SwitchRow ----

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = detail::paneLabel(title, 14, 500, QString(), this);
    titleLabel->setObjectName(u"switchTitle"_s);
    texts->addWidget(titleLabel);
    auto* subtitleLabel = detail::paneLabel(subtitle, 12.5, 400, u"secondary"_s, this);
    subtitleLabel->setObjectName(u"switchSubtitle"_s);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    _switch = new ToggleSwitch(this);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    // Forwards changes made on the switch itself and by clicks on the row alike, so listeners need
    // only the row's signal.
    connect(_switch, &ToggleSwitch::toggled, this, &SwitchRow::toggled);
    setCursor(Qt::PointingHandCursor);
}

void SwitchRow::setChecked(bool on) {
    if (_switch->isChecked() != on) {
        // Setting the state from code doesn't emit toggled, so a pane can load a stored value
        // without it being taken for a user's choice.
        const QSignalBlocker block(_switch);
        _switch->setChecked(on);
        _switch->update();
    }
}

bool SwitchRow::isChecked() const {
    return _switch->isChecked();
}

void SwitchRow::mousePressEvent(QMouseEvent* event) {
    // Accepting the left press keeps it with the row, which then gets the release; any other press
    // goes on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton && isEnabled());
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the click. A left click on the switch is consumed there
    // and doesn't arrive here, so it can't toggle twice.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        _switch->toggle();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SwitchRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

// Runs the action once control is back in the event loop, after the current handler has finished.
// If screen or source is destroyed before that, the action doesn't run.
void runWhenBack(QObject* screen, QObject* source, std::function<void()> action) {
    // The timer dies with the screen, the connection with the source.
    auto* timer = new QTimer(screen);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, source, std::move(action));
    // Connected after the action, so it runs second; the timer removes itself even when source is
    // gone and the action was skipped.
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(0);
}

} // namespace tidewick::panes
