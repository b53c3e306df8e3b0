/*
 * Paints a title that shortens to fit and, below it, a one-line row of mixed text, icons and
 * links. The row is a list of pieces rather than child labels: _layout() places them from left to
 * right for the current width, and painting, hit testing and the keyboard targets all use its
 * result, so they agree on where a link is. The pointer is handled by the row itself, while a
 * mouse-transparent PressTarget over each link serves the keyboard. Both routes run the action
 * stored in the piece, which may delete the row, so the action is copied before it is called.
 */
#include "ui/shell/app_header_tips.h"

#include "ui/kit/press_target.h"
#include "ui/theme/tidewick_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tidewick::shell {

namespace {

constexpr int kTipsFontPx = 12;
constexpr int kTipsPadX = 8;
constexpr int kTipsHeight = 22;
// An icon takes 14 + 3 = 17 px of the row. _layout() and sizeHint() both use this sum and have to
// stay in step.
constexpr int kGlyph = 14;
constexpr int kGlyphGap = 3;
// How far a link's focus ring reaches beyond its text on either side.
constexpr int kLinkRingPadX = 2;

// These are theme tones, not colours; they are resolved against the current theme at paint time.
// Orange and purple also form the two ends of the background band.
constexpr ThemeTone kOrange = ThemeTone::Orange;
constexpr ThemeTone kPurple = ThemeTone::Purple;
constexpr ThemeTone kWeChatGreen = ThemeTone::WeChat;
constexpr ThemeTone kDoubaoBlue = ThemeTone::Blue;

// The shapes are given in a 24 by 24 box and scaled to the target: for a 14-px rect the factor is
// about 0.58, so the 2.0 pen comes out near 1.2 px. The case numbers must match the Glyph values
// that paintEvent() casts to int. save() and restore() keep the scaling and pen from leaking into
// the caller's painter.
void paintGlyph(QPainter* p, int glyph, const QRectF& rect, const QColor& color) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    p->scale(rect.width() / 24.0, rect.height() / 24.0);
    p->setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    switch (glyph) {
    case 1: { // thumbs up
        p->setBrush(color);
        p->drawRoundedRect(QRectF(2.5, 10, 4, 10.5), 1, 1);
        QPainterPath hand;
        hand.moveTo(9, 10);
        hand.lineTo(12.5, 3.5);
        hand.cubicTo(14.5, 3.5, 15, 5, 14.6, 6.8);
        hand.lineTo(13.8, 9.5);
        hand.lineTo(19.5, 9.5);
        hand.cubicTo(21, 9.5, 21.8, 10.8, 21.4, 12.2);
        hand.lineTo(19.4, 19.2);
        hand.cubicTo(19.1, 20.1, 18.4, 20.5, 17.5, 20.5);
        hand.lineTo(9, 20.5);
        hand.closeSubpath();
        p->drawPath(hand);
        break;
    }
    case 2: { // phone
        p->drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.2, 2.2);
        p->drawLine(QPointF(10.5, 18), QPointF(13.5, 18));
        break;
    }
    case 3: { // support agent: a head with a headset and a microphone
        p->drawEllipse(QPointF(12, 11.5), 5, 5.5);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0
        // and 180 * 16 draw the upper half of the circle.
        p->drawArc(QRectF(4, 3, 16, 16), 0, 180 * 16);
        p->setBrush(color);
        p->drawRoundedRect(QRectF(3, 10, 3, 5.5), 1, 1);
        p->drawRoundedRect(QRectF(18, 10, 3, 5.5), 1, 1);
        p->setBrush(Qt::NoBrush);
        p->drawPolyline(QPolygonF({QPointF(19.5, 15.5), QPointF(19.5, 18), QPointF(14, 20.5)}));
        break;
    }
    default:
        break;
    }
    p->restore();
}

} // namespace

// ---- ElidedLabel ----

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    // An ignored horizontal hint lets the layout make the label narrower than its text, which is
    // then shortened instead of widening the window. Tooltip and accessible name keep the full
    // text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
    setToolTip(text);
}

void ElidedLabel::setText(const QString& text) {
    if (text != _text) {
        _text = text;
        setAccessibleName(text);
        setToolTip(text);
        // The size hint depends on the text, so the layout is told as well as the painter.
        updateGeometry();
        update();
    }
}

QString ElidedLabel::shownText() const {
    // Worked out from the current width on each call, so a resize leaves nothing stale to renew.
    return fontMetrics().elidedText(_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// ---- HeaderTipsRow ----

QString HeaderTipsRow::wechatInputMethodUrl() {
    return QStringLiteral("https://z.weixin.qq.com/");
}

QString HeaderTipsRow::doubaoInputMethodUrl() {
    return QStringLiteral("https://shurufa.doubao.com/");
}

HeaderTipsRow::HeaderTipsRow(HeaderTipsActions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("headerTipsRow"));
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor
    // would not appear on plain hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // open(url) opens nothing itself: it returns the action to store in a piece. The callback is
    // looked up and tested when the link is used, so an unset one makes the link do nothing.
    // select works the same way.
    const auto open = [this](QString url) {
        return [this, url] {
            if (_actions.openUrl) {
                _actions.openUrl(url);
            }
        };
    };
    const auto select = [this](Pane pane) {
        return [this, pane] {
            if (_actions.selectPane) {
                _actions.selectPane(pane);
            }
        };
    };
    // An invalid colour marks pieces without a colour of their own; paintEvent() tests isValid()
    // and falls back to a text colour.
    const ui::ToneColor none{QColor()};
    // The order here is the order on screen and in plainText(). Text pieces get no gap between
    // them, so the spaces inside the strings are the spacing.
    _pieces = {
        {Kind::Icon, {}, Glyph::ThumbUp, kOrange, {}},
        {Kind::Accent, QStringLiteral("强烈推荐"), Glyph::None, kOrange, {}},
        {Kind::Text, QStringLiteral(" 在手机端输入时使用"), Glyph::None, none, {}},
        {Kind::Link, QStringLiteral("微信输入法"), Glyph::None, kWeChatGreen, open(wechatInputMethodUrl()),
         QStringLiteral("在浏览器中打开微信输入法的网页")},
        {Kind::Text, QStringLiteral(" 或 "), Glyph::None, none, {}},
        {Kind::Link, QStringLiteral("豆包输入法"), Glyph::None, kDoubaoBlue, open(doubaoInputMethodUrl()),
         QStringLiteral("在浏览器中打开豆包输入法的网页")},
        {Kind::Text, QStringLiteral(" ｜ "), Glyph::None, none, {}},
        {Kind::Icon, {}, Glyph::Phone, kDoubaoBlue, {}},
        {Kind::Text, QStringLiteral("手机发送端 App 请到"), Glyph::None, none, {}},
        {Kind::Bold, QStringLiteral("各大应用商店"), Glyph::None, none, {}},
        {Kind::Text, QStringLiteral("下载，或者到"), Glyph::None, none, {}},
        {Kind::Link, QStringLiteral("官网下载"), Glyph::None, kOrange, select(Pane::Download),
         QStringLiteral("打开下载")},
        {Kind::Text, QStringLiteral(" ｜ "), Glyph::None, none, {}},
        {Kind::Icon, {}, Glyph::SupportAgent, kPurple, {}},
        {Kind::Link, QStringLiteral("会员如有功能扩展需求 请联系客服"), Glyph::None, kPurple,
         select(Pane::Membership), QStringLiteral("打开会员")},
    };
    setToolTip(plainText());
    int links = 0;
    for (int i = 0; i < _pieces.size(); ++i) {
        Piece& piece = _pieces[i];
        if (piece.kind != Kind::Link) {
            continue;
        }
        auto* target = new ui::PressTarget(this);
        // Names count links, not pieces: the first link is piece 3 but is called headerTipsLink0.
        target->setObjectName(QStringLiteral("headerTipsLink%1").arg(links++));
        target->setRole(ui::PressTarget::Role::Link);
        target->setAccessibleName(piece.text);
        target->setAccessibleDescription(piece.does);
        target->setToolTip(piece.does);
        // The row handles the pointer (hand cursor, press and release on the text); this the keyboard.
        target->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The index is captured rather than the piece reference. It stays valid because the list
        // is not resized after it is built.
        connect(target, &ui::PressTarget::pressed, this, [this, i] {
            // The action may navigate away and delete this row: copy it first.
            const auto action = _pieces[i].action;
            action();
        });
        piece.target = target;
    }
    _placeLinkTargets();
}

QString HeaderTipsRow::plainText() const {
    QString text;
    for (const Piece& piece : _pieces) {
        text += piece.text;
    }
    return text;
}

QStringList HeaderTipsRow::linkTexts() const {
    QStringList links;
    for (const Piece& piece : _pieces) {
        if (piece.kind == Kind::Link) {
            links.append(piece.text);
        }
    }
    return links;
}

// Used for measuring as well as drawing; a weight changed in only one of them would make text
// overrun its rect and shift the links' hit areas.
QFont HeaderTipsRow::_fontFor(Kind kind) const {
    QFont f = font();
    f.setPixelSize(kTipsFontPx);
    if (kind == Kind::Bold || kind == Kind::Accent || kind == Kind::Link) {
        f.setWeight(QFont::Bold);
    }
    f.setUnderline(kind == Kind::Link);
    return f;
}

// Places pieces until one does not fit, cuts there and drops the rest. With a width of 200 the
// content runs from x = 8 to 192. A returned piece index of -1 is a lone ellipsis that belongs to
// no piece, so callers must test for it before indexing _pieces.
QList<HeaderTipsRow::Placed> HeaderTipsRow::_layout(bool* elided) const {
    QList<Placed> placed;
    const qreal right = width() - kTipsPadX;
    qreal x = kTipsPadX;
    if (elided) {
        *elided = false;
    }
    for (int i = 0; i < _pieces.size(); ++i) {
        const Piece& piece = _pieces[i];
        if (piece.kind == Kind::Icon) {
            const qreal w = kGlyph + kGlyphGap;
            // An icon can't be shortened, so an ellipsis takes its place: at x = 180 with a right
            // edge of 192, 180 + 17 is too far and the remaining 12 px go to the ellipsis.
            if (x + w > right) {
                if (elided) {
                    *elided = true;
                }
                placed.append({-1, QRectF(x, 0, right - x, height()), QStringLiteral("…")});
                break;
            }
            placed.append({i, QRectF(x, (height() - kGlyph) / 2.0, kGlyph, kGlyph), {}});
            x += w;
            continue;
        }
        const QFontMetricsF fm(_fontFor(piece.kind));
        const qreal w = fm.horizontalAdvance(piece.text);
        if (x + w <= right) {
            placed.append({i, QRectF(x, 0, w, height()), piece.text});
            x += w;
            continue;
        }
        // A row narrower than its padding gives a negative remainder, for example 2 - 8 at a width
        // of 10, which is raised to 0. An empty result adds no entry, yet the row still counts as
        // elided.
        const QString shown = fm.elidedText(piece.text, Qt::ElideRight, std::max<qreal>(right - x, 0));
        if (!shown.isEmpty()) {
            placed.append({i, QRectF(x, 0, fm.horizontalAdvance(shown), height()), shown});
        }
        if (elided) {
            *elided = true;
        }
        break;
    }
    return placed;
}

bool HeaderTipsRow::isElided() const {
    bool elided = false;
    _layout(&elided);
    return elided;
}

// Matches on the full text but returns the rect of what is shown, so a shortened link gives its
// visible part and one that was cut off gives an empty rect.
QRect HeaderTipsRow::linkRect(const QString& text) const {
    for (const Placed& p : _layout()) {
        if (p.piece >= 0 && _pieces[p.piece].kind == Kind::Link && _pieces[p.piece].text == text) {
            return p.rect.toAlignedRect();
        }
    }
    return {};
}

// Searches the pieces and not the layout, so a link can be activated even when the row is too
// narrow to show it. Returns false for a text that is no link.
bool HeaderTipsRow::activateLink(const QString& text) {
    for (const Piece& piece : _pieces) {
        if (piece.kind == Kind::Link && piece.text == text) {
            // The action may navigate away and delete this row: copy it first.
            const auto action = piece.action;
            action();
            return true;
        }
    }
    return false;
}

ui::PressTarget* HeaderTipsRow::linkTarget(const QString& text) const {
    for (const Piece& piece : _pieces) {
        if (piece.kind == Kind::Link && piece.text == text) {
            return piece.target;
        }
    }
    return nullptr;
}

void HeaderTipsRow::_placeLinkTargets() {
    QList<bool> placed(_pieces.size(), false);
    for (const Placed& p : _layout()) {
        if (p.piece < 0 || _pieces[p.piece].kind != Kind::Link || p.rect.isEmpty()) {
            continue;
        }
        // The target is wider than the text by 2 px on each side to leave room for the focus ring,
        // then clipped to the row: text from 50 to 110 gives a box from 48 to 112.
        const QRect box = p.rect.toAlignedRect().adjusted(-kLinkRingPadX, 0, kLinkRingPadX, 0) & rect();
        _pieces[p.piece].target->setGeometry(box);
        placed[p.piece] = true;
    }
    // A link the row is cut before is not shown, so it is no stop of the Tab order either.
    for (int i = 0; i < _pieces.size(); ++i) {
        if (_pieces[i].target) {
            _pieces[i].target->setVisible(placed[i]);
        }
    }
}

void HeaderTipsRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeLinkTargets();
}

// Returns a piece index, or -1 when no link is there. Only the shown part of a shortened link
// reacts, over the full height of the row.
int HeaderTipsRow::_linkAt(const QPointF& pos) const {
    for (const Placed& p : _layout()) {
        if (p.piece >= 0 && _pieces[p.piece].kind == Kind::Link && p.rect.contains(pos)) {
            return p.piece;
        }
    }
    return -1;
}

QSize HeaderTipsRow::sizeHint() const {
    qreal w = 2 * kTipsPadX;
    for (const Piece& piece : _pieces) {
        w += piece.kind == Kind::Icon ? kGlyph + kGlyphGap
                                      : QFontMetricsF(_fontFor(piece.kind)).horizontalAdvance(piece.text);
    }
    return {static_cast<int>(std::ceil(w)), kTipsHeight};
}

QSize HeaderTipsRow::minimumSizeHint() const {
    return {0, kTipsHeight};
}

void HeaderTipsRow::paintEvent(QPaintEvent*) {
    const TidewickTokens t = TidewickTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The faint orange-to-purple band, as long as the row's content.
    const qreal bandWidth = std::min<qreal>(width(), sizeHint().width());
    QLinearGradient band(0, 0, bandWidth, 0);
    band.setColorAt(0, withOpacity(t.tones.color(kOrange), 0.10));
    band.setColorAt(1, withOpacity(t.tones.color(kPurple), 0.10));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(0, 0, bandWidth, height()), 6, 6);

    for (const Placed& placed : _layout()) {
        // The lone ellipsis has no piece, so it is drawn and skipped before the index is used.
        if (placed.piece < 0) {
            p.setFont(_fontFor(Kind::Text));
            p.setPen(t.textSecondary);
            p.drawText(placed.rect, Qt::AlignLeft | Qt::AlignVCenter, placed.shown);
            continue;
        }
        const Piece& piece = _pieces[placed.piece];
        if (piece.kind == Kind::Icon) {
            paintGlyph(&p, static_cast<int>(piece.glyph), placed.rect, piece.color.resolve(t));
            continue;
        }
        p.setFont(_fontFor(piece.kind));
        // Plain text keeps this secondary colour, bold text takes the primary one, and pieces with
        // a valid tone use that.
        QColor color = t.textSecondary;
        if (piece.kind == Kind::Bold) {
            color = t.textPrimary;
        } else if (const QColor own = piece.color.resolve(t); own.isValid()) {
            color = own;
            // The fixed colours are made for a light page; lift them on a dark one.
            if (t.background.lightness() < 128) {
                // A factor of 135 raises the colour's HSV value by 35 percent, so 100 becomes 135.
                // Icons are drawn above without this step.
                color = color.lighter(135);
            }
        }
        p.setPen(color);
        p.drawText(placed.rect, Qt::AlignLeft | Qt::AlignVCenter, placed.shown);
    }
}

void HeaderTipsRow::mouseMoveEvent(QMouseEvent* event) {
    setCursor(_linkAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void HeaderTipsRow::mousePressEvent(QMouseEvent* event) {
    // Remembers which link was pressed so the release can be compared with it. A press on a link
    // is not handed to QWidget, whose default would ignore it and let it travel to the parent;
    // other presses do take that path.
    _pressedLink = event->button() == Qt::LeftButton ? _linkAt(event->position()) : -1;
    if (_pressedLink < 0) {
        QWidget::mousePressEvent(event);
    }
}

void HeaderTipsRow::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = _pressedLink;
    _pressedLink = -1;
    // Press and release must hit the same link, so sliding off it before letting go cancels the
    // click. The stored press is cleared beforehand, and nothing touches the row after action(),
    // which may have deleted it.
    if (event->button() == Qt::LeftButton && pressed >= 0 && _linkAt(event->position()) == pressed) {
        const auto action = _pieces[pressed].action;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HeaderTipsRow::leaveEvent(QEvent* event) {
    // Drops the row's own cursor so that the parent's applies again, instead of leaving a hand or
    // arrow set here.
    unsetCursor();
    QWidget::leaveEvent(event);
}

// ---- AppHeaderTitle ----

QString AppHeaderTitle::productLine() {
    return QStringLiteral("潮汐灯芯 - 一部手机语音输入 多台电脑同时处理");
}

// The ignored width policy lets the header shrink below both lines, which then shorten themselves.
// Equal stretches above and below keep the pair centred vertically, and the actions are moved on
// because only the tips row uses them.
AppHeaderTitle::AppHeaderTitle(HeaderTipsActions actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appHeaderTitle"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _title = new ElidedLabel(productLine(), this);
    _title->setObjectName(QStringLiteral("appHeaderTitleText"));
    QFont f = _title->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    _title->setFont(f);
    // The application style sheet sets a font size on every widget; keep ours.
    _title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    _tips = new HeaderTipsRow(std::move(actions), this);
    column->addStretch(1);
    column->addWidget(_title);
    column->addWidget(_tips);
    column->addStretch(1);
}

} // namespace tidewick::shell
