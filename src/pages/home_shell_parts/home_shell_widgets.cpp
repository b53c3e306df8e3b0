/*
 * Draws the shell's icons as vector shapes and builds the navigation and the error banner with
 * them. An icon is laid out on a 24 by 24 grid and scaled into the caller's rectangle, as an
 * outline or filled with its details in a cutout colour. NavStrip makes one NavButton per entry of
 * navItems, and the position in that list is the index a click carries to the strip's callback.
 * The click itself marks nothing: the selection moves when setSelectedIndex is called. Painting
 * reads the theme each time, while the banner's text colour sits in a style sheet that has to be
 * rewritten.
 */
#include "pages/home_shell_parts/home_shell_widgets.h"

#include "theme/tidewick_theme.h"
#include "widgets/tw_icons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace tidewick::shell {

namespace {

// The path helpers use the 24 by 24 grid of paintShellIcon, with y growing downwards: the roof's
// tip is at y 3.5 and the floor at y 20. Each returns a closed path, so that the same shape can be
// stroked or filled.
QPainterPath houseOutline() {
    QPainterPath path;
    path.moveTo(4, 10);
    path.lineTo(12, 3.5);
    path.lineTo(20, 10);
    path.lineTo(20, 20);
    path.lineTo(4, 20);
    path.closeSubpath();
    return path;
}

// The two curves meet at (12, 4.5), the top of the bell. Closing the path draws the left flare
// from (4.5, 18.5) back to (6, 17), the mirror of the line on the right.
QPainterPath bellPath() {
    QPainterPath path;
    path.moveTo(6, 17);
    path.lineTo(6, 11);
    path.cubicTo(6, 7.2, 8.6, 4.5, 12, 4.5);
    path.cubicTo(15.4, 4.5, 18, 7.2, 18, 11);
    path.lineTo(18, 17);
    path.lineTo(19.5, 18.5);
    path.lineTo(4.5, 18.5);
    path.closeSubpath();
    return path;
}

// A star with 12 shallow points: 24 corners, 15 degrees apart, alternate between radius 9.5 and
// 8.0.
QPainterPath badgePath() {
    QPainterPath path;
    const int points = 12;
    for (int i = 0; i < points * 2; ++i) {
        // The quarter turn taken off puts corner 0 at the top: i = 0 gives -90 degrees and radius
        // 9.5, so (12, 2.5). Corner 1 follows at -75 degrees with radius 8.0, about (14.07, 4.27).
        const double angle = std::numbers::pi * i / points - std::numbers::pi / 2;
        const double r = i % 2 == 0 ? 9.5 : 8.0;
        const QPointF p(12 + r * std::cos(angle), 12 + r * std::sin(angle));
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath receiptPath() {
    QPainterPath path;
    path.moveTo(5, 2.5);
    path.lineTo(19, 2.5);
    path.lineTo(19, 21);
    // Torn lower edge.
    for (int i = 0; i < 4; ++i) {
        // Each tooth is 3.5 wide, so four of them cover the 14 units from x 19 back to x 5. The
        // first goes through (17.25, 19.5) to (15.5, 21), the last ends at (5, 21), right below
        // the starting corner. Another number of teeth needs another width.
        const double x = 19 - i * 3.5;
        path.lineTo(x - 1.75, 19.5);
        path.lineTo(x - 3.5, 21);
    }
    path.closeSubpath();
    return path;
}

QPainterPath bubblePath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 3.5, 18, 13.5), 2.5, 2.5);
    QPainterPath tail;
    // The tail starts at y 16, one unit inside the bubble, whose lower edge is at y 17. The
    // overlap lets the union become one outline, without a line between bubble and tail.
    tail.moveTo(6.5, 16);
    tail.lineTo(6.5, 21);
    tail.lineTo(11.5, 16);
    tail.closeSubpath();
    return path.united(tail);
}

} // namespace

// Fits the grid to rect, so a rectangle that is not square stretches the icon. The painter's state
// is saved and restored around the drawing, so the caller's pen, brush and transform survive.
void paintShellIcon(QPainter* p, ShellIcon icon, const QRectF& rect, const QColor& color, bool filled,
                    const QColor& cutout) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    p->scale(rect.width() / 24.0, rect.height() / 24.0);
    // Pen widths are in grid units and scale with the icon: in a 22 px rectangle 1.9 becomes about
    // 1.74 px. The round caps also make drawPoint leave a round dot, which the icons below use for
    // dots and keys.
    const QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPen cutPen(cutout, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // The solid shape of a filled icon: the outline drawn with the pen and the inside filled.
    const auto shape = [&](const QPainterPath& path) {
        p->setPen(pen);
        p->setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
        p->drawPath(path);
        p->setBrush(Qt::NoBrush);
        p->setPen(filled ? cutPen : pen);
    };
    switch (icon) {
    case ShellIcon::Home: {
        shape(houseOutline());
        p->drawPolyline(QPolygonF({QPointF(10, 20), QPointF(10, 14.5), QPointF(14, 14.5), QPointF(14, 20)}));
        break;
    }
    case ShellIcon::Mail: {
        QPainterPath box;
        box.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        shape(box);
        p->drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 12.5), QPointF(20, 7)}));
        break;
    }
    case ShellIcon::SendToMobile: {
        QPainterPath phone;
        phone.addRoundedRect(QRectF(11.5, 2.5, 9, 19), 2, 2);
        shape(phone);
        p->drawLine(QPointF(14.5, 18.5), QPointF(17.5, 18.5));
        // The arrow stands to the left of the phone, which begins at x 11.5, so it takes the
        // icon's own colour again.
        p->setPen(pen);
        p->drawLine(QPointF(2.5, 12), QPointF(9, 12));
        p->drawPolyline(QPolygonF({QPointF(6, 9), QPointF(9, 12), QPointF(6, 15)}));
        break;
    }
    case ShellIcon::Receipt: {
        shape(receiptPath());
        for (const double y : {7.0, 11.0, 15.0}) {
            p->drawLine(QPointF(8.5, y), QPointF(15.5, y));
        }
        break;
    }
    case ShellIcon::Feedback: {
        shape(bubblePath());
        p->drawLine(QPointF(12, 6.8), QPointF(12, 10.6));
        p->drawPoint(QPointF(12, 13.6));
        break;
    }
    case ShellIcon::Help: {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 9.5, 9.5);
        shape(circle);
        QPainterPath q;
        q.moveTo(9.3, 9.4);
        q.cubicTo(9.3, 7.6, 10.6, 6.6, 12.1, 6.6);
        q.cubicTo(13.7, 6.6, 14.9, 7.7, 14.9, 9.1);
        q.cubicTo(14.9, 10.9, 12.2, 11.3, 12.2, 13.4);
        // The question mark is an open curve. It stays a mere stroke because shape() has left the
        // brush empty; with a brush, Qt would fill the area it spans.
        p->drawPath(q);
        p->drawPoint(QPointF(12.2, 16.8));
        break;
    }
    case ShellIcon::Download: {
        // The filled arrow is a different figure, a solid block instead of a stem with a chevron,
        // so it does not go through shape(). It is drawn without a pen to keep its corners exact,
        // and the pen is then set again for the base line that both forms share.
        if (filled) {
            p->setPen(Qt::NoPen);
            p->setBrush(color);
            p->drawPolygon(QPolygonF({QPointF(9.5, 3), QPointF(14.5, 3), QPointF(14.5, 10), QPointF(18.5, 10),
                                      QPointF(12, 16.5), QPointF(5.5, 10), QPointF(9.5, 10)}));
            p->setBrush(Qt::NoBrush);
            p->setPen(pen);
        } else {
            p->drawLine(QPointF(12, 3.5), QPointF(12, 15));
            p->drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        }
        p->drawLine(QPointF(4.5, 20), QPointF(19.5, 20));
        break;
    }
    case ShellIcon::Premium: {
        shape(badgePath());
        p->drawPolyline(QPolygonF({QPointF(8.3, 12.2), QPointF(10.9, 14.8), QPointF(15.8, 9.6)}));
        break;
    }
    case ShellIcon::Refresh: {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 to 350 degrees and leaves a gap of 70. This icon and LinkOff take no
        // account of filled.
        p->drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
        const double a = 60.0 * std::numbers::pi / 180.0;
        // The arrowhead sits where the arc starts, at 60 degrees on the circle of radius 7.5
        // around (12, 12): about (15.75, 5.5). The sine is subtracted because y grows downwards
        // while the arc's angles turn counterclockwise. If the arc's start changes, this angle
        // must change with it.
        const QPointF end(12 + 7.5 * std::cos(a), 12 - 7.5 * std::sin(a));
        p->drawPolyline(QPolygonF({end + QPointF(-4.2, -1.2), end, end + QPointF(-0.6, 4.2)}));
        break;
    }
    case ShellIcon::LinkOff: {
        // Two chain halves pulled apart, with a slash.
        p->drawArc(QRectF(2.5, 8, 8, 8), 90 * 16, 180 * 16);
        p->drawLine(QPointF(6.5, 8), QPointF(9, 8));
        p->drawLine(QPointF(6.5, 16), QPointF(9, 16));
        p->drawArc(QRectF(13.5, 8, 8, 8), -90 * 16, 180 * 16);
        p->drawLine(QPointF(17.5, 8), QPointF(15, 8));
        p->drawLine(QPointF(17.5, 16), QPointF(15, 16));
        p->drawLine(QPointF(8.5, 12), QPointF(10, 12));
        p->drawLine(QPointF(14, 12), QPointF(15.5, 12));
        p->drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    }
    case ShellIcon::BellAlert: {
        shape(bellPath());
        // The clapper at y 21 and the two sound arcs lie outside the bell, so they need the normal
        // pen. The arcs mirror each other about x 12: 110 to 190 degrees on the left, -10 to 70 on
        // the right.
        p->setPen(pen);
        p->drawLine(QPointF(10.5, 21), QPointF(13.5, 21));
        p->drawArc(QRectF(1.5, 4, 6, 10), 110 * 16, 80 * 16);
        p->drawArc(QRectF(16.5, 4, 6, 10), -10 * 16, 80 * 16);
        break;
    }
    case ShellIcon::Paste: {
        QPainterPath board;
        board.addRoundedRect(QRectF(5, 4, 14, 17.5), 2, 2);
        shape(board);
        p->drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
        p->drawLine(QPointF(8.5, 15), QPointF(13.5, 15));
        // The clip on top.
        p->setPen(pen);
        // The clip is filled like the board, so in a filled icon the two merge into one
        // silhouette. The empty brush is set again after it.
        p->setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
        p->drawRoundedRect(QRectF(9, 2.5, 6, 3.5), 1, 1);
        p->setBrush(Qt::NoBrush);
        break;
    }
    case ShellIcon::Keyboard: {
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 6, 19, 12.5), 2, 2);
        shape(body);
        for (const qreal y : {9.5, 12.5}) {
            // Five keys in each of two rows, at x 6, 9, 12, 15 and 18. The steps are whole
            // numbers, which a floating-point value holds exactly, so the last key is not lost to
            // rounding.
            for (qreal x = 6; x <= 18; x += 3)
                p->drawPoint(QPointF(x, y));
        }
        p->drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
        break;
    }
    case ShellIcon::BellOff: {
        shape(bellPath());
        p->setPen(pen);
        p->drawLine(QPointF(10.5, 21), QPointF(13.5, 21));
        p->drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    }
    case ShellIcon::Error: {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 9.5, 9.5);
        shape(circle);
        p->drawLine(QPointF(12, 7), QPointF(12, 13));
        p->drawPoint(QPointF(12, 16.5));
        break;
    }
    }
    p->restore();
}

// Gives the outline form, since filled and cutout keep their defaults. The lambda holds the
// arguments by reference and can therefore be run only while this call lasts.
QIcon shellIcon(ShellIcon icon, const QColor& color, int size) {
    return cachedIcon(
        IconSet::Shell, int(icon), color, size,
        [&](QPainter* p, const QRectF& r) { paintShellIcon(p, icon, r, color); }, 0.38);
}

// The order is a contract: the position here is the index of the NavButton and the case number in
// createHomePane, and the membership pane jumps to feedback by its number 4. Moving or inserting
// an entry means changing those places as well.
const QList<NavItem>& navItems() {
    static const QList<NavItem> items = {
        {ShellIcon::Home, QStringLiteral("首页"), QColor::fromRgba(0xFF2563EB)},
        {ShellIcon::Mail, QStringLiteral("消息"), QColor::fromRgba(0xFF059669)},
        {ShellIcon::SendToMobile, QStringLiteral("下发"), QColor::fromRgba(0xFFD97706)},
        {ShellIcon::Receipt, QStringLiteral("日志"), QColor::fromRgba(0xFF7C3AED)},
        {ShellIcon::Feedback, QStringLiteral("反馈"), QColor::fromRgba(0xFFDB2777)},
        {ShellIcon::Help, QStringLiteral("帮助"), QColor::fromRgba(0xFF0891B2)},
        {ShellIcon::Download, QStringLiteral("下载"), QColor::fromRgba(0xFFEA580C)},
        {ShellIcon::Premium, QStringLiteral("会员"), QColor::fromRgba(0xFF9333EA)},
    };
    return items;
}

// ---- NavButton ----

namespace {
constexpr QSize kRailIndicator{56, 32};
constexpr QSize kBarIndicator{60, 32};
constexpr int kIconSize = 22;
} // namespace

NavButton::NavButton(int index, NavItem item, Kind kind, QWidget* parent)
    : QWidget(parent), _index(index), _item(std::move(item)), _kind(kind) {
    setObjectName(QStringLiteral("navButton%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not take the focus away from where the user was.
    setFocusPolicy(Qt::TabFocus);
    // The label is painted and not a child widget, so assistive tools get it through this name.
    setAccessibleName(_item.label);
    setToolTip(QString());
    if (_kind == Kind::Bar) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

void NavButton::setSelected(bool selected) {
    if (_selected != selected) {
        _selected = selected;
        update();
    }
}

QSize NavButton::sizeHint() const {
    // A rail button's 88 px is what NavStrip leaves inside its fixed 96 px after two margins of 4.
    return _kind == Kind::Rail ? QSize(88, 60) : QSize(72, 68);
}

QSize NavButton::minimumSizeHint() const {
    // The narrow minimum lets the bar shrink with the window: eight buttons of 40 px and the
    // margins need 328 px.
    return _kind == Kind::Rail ? QSize(72, 56) : QSize(40, 64);
}

void NavButton::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize indicatorSize = _kind == Kind::Rail ? kRailIndicator : kBarIndicator;
    const int top = _kind == Kind::Rail ? 4 : 8;
    // The indicator shrinks with a narrow button and keeps 2 px free on both sides: at a width of
    // 40 it is 36 px wide instead of 60.
    const int indicatorWidth = std::min(indicatorSize.width(), width() - 4);
    const QRectF indicator((width() - indicatorWidth) / 2.0, top, indicatorWidth, indicatorSize.height());
    const QColor base = t.background;
    // Selection goes before hover and press, so the selected button shows no extra shade under the
    // mouse.
    if (_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(_item.color, 0.16));
        p.drawRoundedRect(indicator, indicator.height() / 2, indicator.height() / 2);
    } else if (_hovered || _pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.textPrimary, _pressed ? 0.10 : 0.05));
        p.drawRoundedRect(indicator, indicator.height() / 2, indicator.height() / 2);
    }
    // The ring lies 2 px outside the indicator, with its radius enlarged by the same 2 px so that
    // both curves stay parallel.
    if (hasFocus() && _keyboardFocus) {
        p.setPen(QPen(withOpacity(t.accent, 0.7), 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(indicator.adjusted(-2, -2, 2, 2), indicator.height() / 2 + 2,
                          indicator.height() / 2 + 2);
    }
    // The selected icon is the filled one; its details show the indicator's tint on the page colour.
    const QColor cutout =
        QColor::fromRgbF(static_cast<float>(base.redF() * 0.84 + _item.color.redF() * 0.16),
                         static_cast<float>(base.greenF() * 0.84 + _item.color.greenF() * 0.16),
                         static_cast<float>(base.blueF() * 0.84 + _item.color.blueF() * 0.16));
    const QRectF iconRect(indicator.center().x() - kIconSize / 2.0, indicator.center().y() - kIconSize / 2.0,
                          kIconSize, kIconSize);
    paintShellIcon(&p, _item.icon, iconRect, _item.color, _selected, cutout);

    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(_selected ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(_selected ? _item.color : t.textPrimary);
    const QRectF labelRect(0, indicator.bottom() + 3, width(), QFontMetrics(f).height() + 2);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(f).elidedText(_item.label, Qt::ElideRight, width()));
}

void NavButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

// A click counts on release, and only if the button was pressed here and the pointer is still
// inside. Dragging out before letting go cancels it.
void NavButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        return;
    }
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) {
        emit activated(_index);
    }
}

// Other keys go to QWidget, which leaves them unaccepted so that the parent can handle them.
void NavButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated(_index);
        return;
    }
    QWidget::keyPressEvent(event);
}

void NavButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void NavButton::leaveEvent(QEvent*) {
    _hovered = false;
    _pressed = false;
    update();
}

void NavButton::focusInEvent(QFocusEvent* event) {
    // Only focus that came by Tab or Shift+Tab shows the ring. Returning to the window gives
    // another reason and hides it. The flag is set before the base call, which schedules the
    // repaint.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
}

void NavButton::focusOutEvent(QFocusEvent* event) {
    _keyboardFocus = false;
    QWidget::focusOutEvent(event);
}

// ---- NavStrip ----

NavStrip::NavStrip(NavButton::Kind kind, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _kind(kind), _onSelect(std::move(onSelect)) {
    setObjectName(kind == NavButton::Kind::Rail ? QStringLiteral("navigationRail")
                                                : QStringLiteral("bottomNavigationBar"));
    QBoxLayout* layout = nullptr;
    if (kind == NavButton::Kind::Rail) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 8, 4, 8);
        layout->setSpacing(2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 4);
        layout->setSpacing(0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const auto& items = navItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new NavButton(i, items[i], kind, this);
        // The strip only reports the index and leaves the selection as it is, so whoever handles
        // the callback has to call setSelectedIndex.
        connect(button, &NavButton::activated, this, [this](int index) {
            if (_onSelect) {
                _onSelect(index);
            }
        });
        // In the bar equal stretch shares the width evenly. In the rail the buttons keep their
        // height, and the stretch added after the loop pushes them to the top.
        layout->addWidget(button, kind == NavButton::Kind::Bar ? 1 : 0);
        _buttons.append(button);
    }
    if (kind == NavButton::Kind::Rail) {
        layout->addStretch(1);
        setFixedWidth(96);
    } else {
        setFixedHeight(76);
    }
}

// An index that no button has, such as -1, leaves none marked. Buttons whose state stays the same
// do not repaint.
void NavStrip::setSelectedIndex(int index) {
    _selected = index;
    for (NavButton* b : _buttons) {
        b->setSelected(b->index() == index);
    }
}

void NavStrip::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.fillRect(rect(), t.background);
    if (_kind == NavButton::Kind::Bar) {
        p.fillRect(QRect(0, 0, width(), 1), t.border);
    }
}

// ---- ErrorBanner ----

ErrorBanner::ErrorBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    // The left margin keeps the text clear of the icon that paintEvent draws: 14 px to the icon,
    // 22 for it and 10 of space. The numbers must stay in step with the rectangle there.
    row->setContentsMargins(14 + 22 + 10, 10, 14, 10);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("errorBannerText"));
    _label->setWordWrap(true);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_label, 1);
    _restyle();
}

void ErrorBanner::setText(const QString& text) {
    if (_label->text() != text) {
        _label->setText(text);
    }
}

QString ErrorBanner::text() const {
    return _label->text();
}

// Needs _label, so the constructor calls it last. The style sheet goes to the label and not to the
// banner, so it does not set off the banner's own changeEvent again.
void ErrorBanner::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(cssColor(t.danger)));
}

void ErrorBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _restyle();
    }
    QWidget::changeEvent(event);
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(t.danger, 0.20), 1.0));
    p.setBrush(withOpacity(t.danger, 0.08));
    p.drawRoundedRect(box, 10, 10);
    // Centres the icon in a low banner but stops at 10 px, the text's top margin, so that it stays
    // beside the first line of a long message. A height of 36 gives 7, a height of 60 gives 10
    // instead of 19.
    const double iconTop = std::min<double>((height() - 22) / 2.0, 10.0);
    paintShellIcon(&p, ShellIcon::Error, QRectF(14, iconTop, 22, 22), t.danger);
}

} // namespace tidewick::shell
