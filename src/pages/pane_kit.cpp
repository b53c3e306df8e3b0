#include "pages/pane_kit.h"

#include "pages/home_shell_parts/pane_icons.h"
#include "theme/tidewick_theme.h"
#include "widgets/tw_controls.h"
#include "widgets/tw_icons.h"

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

namespace {

void drawArrowHead(QPainter* p, QPointF tip, double angleDeg, double size) {
    const double a = qDegreesToRadians(angleDeg);
    const QPointF back1(tip.x() - size * std::cos(a - 0.7), tip.y() - size * std::sin(a - 0.7));
    const QPointF back2(tip.x() - size * std::cos(a + 0.7), tip.y() - size * std::sin(a + 0.7));
    p->drawPolyline(QPolygonF({back1, tip, back2}));
}

void drawCalendar(QPainter* p) {
    p->drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
    p->drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    p->drawLine(QPointF(8, 3), QPointF(8, 7));
    p->drawLine(QPointF(16, 3), QPointF(16, 7));
}

void drawTray(QPainter* p) {
    p->drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
}

void drawCircularArrows(QPainter* p, bool twoArrows) {
    const QRectF ring(4.5, 4.5, 15, 15);
    if (twoArrows) {
        p->drawArc(ring, 20 * 16, 140 * 16);
        p->drawArc(ring, 200 * 16, 140 * 16);
        drawArrowHead(p, QPointF(19.2, 9.4), 100, 3.2);
        drawArrowHead(p, QPointF(4.8, 14.6), -80, 3.2);
    } else {
        p->drawArc(ring, 60 * 16, 300 * 16);
        drawArrowHead(p, QPointF(15.8, 5.6), -10, 3.4);
    }
}

} // namespace

void paintKitIcon(QPainter* p, KitIcon icon, const QRectF& rect, const QColor& color) {
    p->save();
    beginIconGrid(p, rect, color);
    switch (icon) {
    case KitIcon::Upload:
        drawTray(p);
        p->drawLine(QPointF(12, 15), QPointF(12, 4));
        p->drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
        break;
    case KitIcon::Download:
        drawTray(p);
        p->drawLine(QPointF(12, 4), QPointF(12, 15));
        p->drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
        break;
    case KitIcon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21, 19.5);
        triangle.lineTo(3, 19.5);
        triangle.closeSubpath();
        p->drawPath(triangle);
        p->drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        p->drawPoint(QPointF(12, 16.8));
        break;
    }
    case KitIcon::Help: {
        p->drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.4, 9.6);
        q.cubicTo(9.4, 6.6, 14.8, 6.6, 14.8, 9.6);
        q.cubicTo(14.8, 11.6, 12, 11.6, 12, 13.8);
        p->drawPath(q);
        p->drawPoint(QPointF(12, 16.9));
        break;
    }
    case KitIcon::History:
        p->drawArc(QRectF(3.5, 3.5, 17, 17), 160 * 16, -320 * 16);
        drawArrowHead(p, QPointF(3.7, 10), 80, 3.2);
        p->drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
        break;
    case KitIcon::TextDoc:
        p->drawRoundedRect(QRectF(4.5, 3, 15, 18), 2, 2);
        p->drawLine(QPointF(8, 8), QPointF(16, 8));
        p->drawLine(QPointF(8, 12), QPointF(16, 12));
        p->drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    case KitIcon::File: {
        QPainterPath sheet;
        sheet.moveTo(14, 3);
        sheet.lineTo(6.5, 3);
        sheet.quadTo(5, 3, 5, 4.5);
        sheet.lineTo(5, 19.5);
        sheet.quadTo(5, 21, 6.5, 21);
        sheet.lineTo(17.5, 21);
        sheet.quadTo(19, 21, 19, 19.5);
        sheet.lineTo(19, 8);
        sheet.closeSubpath();
        p->drawPath(sheet);
        p->drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        break;
    }
    case KitIcon::Send: {
        QPainterPath plane;
        plane.moveTo(21, 3);
        plane.lineTo(3, 10.5);
        plane.lineTo(10.5, 13.5);
        plane.lineTo(13.5, 21);
        plane.closeSubpath();
        p->drawPath(plane);
        p->drawLine(QPointF(21, 3), QPointF(10.5, 13.5));
        break;
    }
    case KitIcon::SendToMobile:
        p->drawRoundedRect(QRectF(11, 2.5, 9.5, 19), 2.2, 2.2);
        p->drawLine(QPointF(14.5, 18.5), QPointF(17, 18.5));
        p->drawLine(QPointF(2.5, 12), QPointF(9.5, 12));
        p->drawPolyline(QPolygonF({QPointF(6.5, 9), QPointF(9.5, 12), QPointF(6.5, 15)}));
        break;
    case KitIcon::OpenInNew:
        p->drawPolyline(
            QPolygonF({QPointF(11, 4.5), QPointF(5.5, 4.5), QPointF(4.5, 5.5), QPointF(4.5, 18.5),
                       QPointF(5.5, 19.5), QPointF(18.5, 19.5), QPointF(19.5, 18.5), QPointF(19.5, 13)}));
        p->drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p->drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case KitIcon::Link:
        p->save();
        p->translate(12, 12);
        p->rotate(-45);
        p->drawRoundedRect(QRectF(-9.5, -3.5, 10, 7), 3.5, 3.5);
        p->drawRoundedRect(QRectF(-0.5, -3.5, 10, 7), 3.5, 3.5);
        p->restore();
        break;
    case KitIcon::Delete:
        detail::paintPaneIcon(p, detail::PaneIcon::Delete, QRectF(0, 0, 24, 24), color);
        break;
    case KitIcon::Refresh:
        drawCircularArrows(p, false);
        break;
    case KitIcon::Update:
        drawCircularArrows(p, true);
        p->setBrush(color);
        p->drawEllipse(QPointF(12, 12), 1.4, 1.4);
        break;
    case KitIcon::Desktop:
        detail::paintPaneIcon(p, detail::PaneIcon::Desktop, QRectF(0, 0, 24, 24), color);
        break;
    case KitIcon::Calendar:
        drawCalendar(p);
        break;
    case KitIcon::Today:
        drawCalendar(p);
        p->setBrush(color);
        p->drawRect(QRectF(13, 13.5, 3.5, 3.5));
        break;
    case KitIcon::ChevronLeft:
        p->drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case KitIcon::ChevronRight:
        p->drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case KitIcon::Support:
        p->drawArc(QRectF(4.5, 4, 15, 15), 200 * 16, -220 * 16);
        p->drawRoundedRect(QRectF(3.5, 11, 3.5, 6), 1.5, 1.5);
        p->drawRoundedRect(QRectF(17, 11, 3.5, 6), 1.5, 1.5);
        p->drawPolyline(
            QPolygonF({QPointF(18.8, 17), QPointF(18.8, 19), QPointF(16, 20.5), QPointF(13, 20.5)}));
        p->drawEllipse(QPointF(12, 11.5), 3, 3.2);
        break;
    case KitIcon::CheckCircle:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawPolyline(QPolygonF({QPointF(8, 12.3), QPointF(10.8, 15), QPointF(16.2, 9.3)}));
        break;
    case KitIcon::Cross:
        p->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case KitIcon::Check:
        p->drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case KitIcon::Dot:
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawEllipse(QPointF(12, 12), 3.5, 3.5);
        break;
    }
    p->restore();
}

QIcon kitIcon(KitIcon icon, const QColor& color, int size) {
    return cachedIcon(
        IconSet::Kit, int(icon), color, size,
        [&](QPainter* p, const QRectF& r) { paintKitIcon(p, icon, r, color); }, 0.45);
}

QColor textColorOf(const QWidget* widget) {
    return TidewickTokens::of(widget).textPrimary;
}

// ---- KitBadge ----

KitBadge::KitBadge(KitIcon icon, ToneColor color, int side, int iconSize, double radius, double tint,
                   QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color), _iconSize(iconSize), _radius(radius), _tint(tint) {
    setFixedSize(side, side);
}

void KitBadge::setIcon(KitIcon icon, ToneColor color) {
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
    const double offset = (width() - _iconSize) / 2.0;
    paintKitIcon(&painter, _icon, QRectF(offset, offset, _iconSize, _iconSize), color);
}

// ---- BusyRing ----

namespace {

void paintRing(QPainter* painter, const QRectF& box, const QColor& color, double angle) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.5, box.width() / 9.0);
    painter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter->drawArc(ring, static_cast<int>(-angle * 16), 270 * 16);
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

void BusyRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _turn->start();
}

void BusyRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _turn->stop();
}

// ---- ButtonBusy ----

ButtonBusy::ButtonBusy(QAbstractButton* button, int ringSize, bool hideCaption)
    : QObject(button), _button(button), _ringSize(ringSize), _hideCaption(hideCaption), _icon(button->icon()),
      _caption(button->text()), _ringColor(Qt::white) {
    _turn = makeTurn(this);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        _frame();
    });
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
        _turn->start();
    } else {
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
        QPixmap pixmap(_ringSize * 2, _ringSize * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintRing(&painter, QRectF(0, 0, _ringSize, _ringSize), color, _angle);
        painter.end();
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(ring(_ringColor), QIcon::Normal);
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
    painter.setOpacity(opacity);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(on ? Qt::NoPen : QPen(t.border, 1.5));
    painter.setBrush(on ? t.accent : withOpacity(t.border, 0.6));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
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
    connect(_switch, &ToggleSwitch::toggled, this, &SwitchRow::toggled);
    setCursor(Qt::PointingHandCursor);
}

void SwitchRow::setChecked(bool on) {
    if (_switch->isChecked() != on) {
        const QSignalBlocker block(_switch);
        _switch->setChecked(on);
        _switch->update();
    }
}

bool SwitchRow::isChecked() const {
    return _switch->isChecked();
}

void SwitchRow::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton && isEnabled());
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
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

void runWhenBack(QObject* screen, QObject* source, std::function<void()> action) {
    // The timer dies with the screen, the connection with the source.
    auto* timer = new QTimer(screen);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, source, std::move(action));
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(0);
}

} // namespace tidewick::panes
