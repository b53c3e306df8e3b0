/*
 * Provides the small self-painted widgets and helpers that the panes are built from: fonts,
 * labels, wrapped text, chips, tinted boxes and a scrolling column. Text shaping and chip painting
 * are free functions working on any QPainter, and PaneText and Chip are thin widgets over them, so
 * measuring and drawing share one set of rules. The widgets keep a ToneColor and resolve it while
 * painting, so a repaint is enough to pick up new colours. Button icons have their colour fixed
 * when made and need refreshThemedIcons instead.
 */
#include "pages/home_shell_parts/pane_widgets.h"

#include "theme/tidewick_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tidewick::detail {

QFont paneFont(double px, int weight) {
    QFont font(tidewickFontFamily());
    if (std::abs(px - std::round(px)) < 0.01) {
        font.setPixelSize(static_cast<int>(std::round(px)));
    } else {
        // Pixel sizes are whole numbers; a fractional size goes through points (96 dpi logical).
        font.setPointSizeF(px * 72.0 / 96.0);
    }
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

namespace {

// Follows the same rule as paneFont, so that a styled label and a painted text of equal size
// match: 13 gives "13px" and 12.5 gives "9.375pt".
QString sizeCss(double px) {
    if (std::abs(px - std::round(px)) < 0.01) {
        return QStringLiteral("%1px").arg(static_cast<int>(std::round(px)));
    }
    return QStringLiteral("%1pt").arg(px * 72.0 / 96.0);
}

} // namespace

// Remembers the last answer, as layouts ask for the same width again and again and QLabel would
// lay out the text each time. The stored height holds only while width, text, font and margins are
// all unchanged; one entry is kept, so a different width replaces it.
int WrapLabel::heightForWidth(int width) const {
    if (width != _width || text() != _text || font() != _font || contentsMargins() != _margins) {
        _width = width;
        _text = text();
        _font = font();
        _margins = contentsMargins();
        _height = QLabel::heightForWidth(width);
    }
    return _height;
}

QLabel* paneLabel(const QString& text, double px, int weight, const QString& role, QWidget* parent) {
    auto* label = new WrapLabel(text, parent);
    // The property is set before the style sheet because selectors on a dynamic property are
    // evaluated when the widget is polished. An empty role leaves it unset.
    if (!role.isEmpty()) {
        label->setProperty("twRole", role);
    }
    label->setStyleSheet(QStringLiteral("font-size: %1; font-weight: %2;").arg(sizeCss(px)).arg(weight));
    return label;
}

// The colour is written into the sheet as a fixed value, so this label does not follow a later
// theme change by itself.
QLabel* paneLabel(const QString& text, double px, int weight, const QColor& color, QWidget* parent) {
    auto* label = new WrapLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: %1; font-weight: %2; color: %3;")
                             .arg(sizeCss(px))
                             .arg(weight)
                             .arg(cssColor(color)));
    return label;
}

// The icon, size and unresolved colour are kept as properties on the button, because the QIcon
// itself holds only the finished colour. refreshThemedIcons reads the same three names, so they
// must be changed together.
void setThemedIcon(QAbstractButton* button, ui::Icon icon, ui::ToneColor color, int size) {
    button->setProperty("twPaneIcon", static_cast<int>(icon));
    button->setProperty("twPaneIconSize", size);
    button->setProperty("twPaneIconColor", QVariant::fromValue(color));
    button->setIcon(ui::icon(icon, color.resolve(button), size));
}

// Call this after a theme change. The search covers all descendants of root but not root itself,
// and buttons that never went through setThemedIcon lack the property and keep their icon.
void refreshThemedIcons(QWidget* root) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        const QVariant icon = button->property("twPaneIcon");
        if (icon.isValid()) {
            const auto color = button->property("twPaneIconColor").value<ui::ToneColor>();
            button->setIcon(ui::icon(static_cast<ui::Icon>(icon.toInt()), color.resolve(button),
                                     button->property("twPaneIconSize").toInt()));
        }
    }
}

// ---- PaneText ----

PaneText::PaneText(const QString& text, const QFont& font, ui::ToneColor color, int maxLines, QWidget* parent)
    : QWidget(parent), _text(text), _font(font), _color(color), _maxLines(maxLines) {
    // Layouts ask for heightForWidth only when the size policy announces it; without this flag
    // wrapped lines would get the height of the size hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaneText::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    // The cache is matched by width alone, so new text must drop it, or the same width would give
    // the old lines. The natural width goes back to -1, meaning not measured.
    _cache = {};
    _naturalWidth = -1;
    updateGeometry();
    update();
}

void PaneText::setColor(ui::ToneColor color) {
    if (color == _color) {
        return;
    }
    _color = color;
    update();
}

// The inset only shifts the lines down and adds to the height, so the shaped lines stay valid.
void PaneText::setTopInset(int inset) {
    _topInset = inset;
    updateGeometry();
    update();
}

void PaneText::setTextFont(const QFont& font) {
    _font = font;
    _cache = {};
    _naturalWidth = -1;
    updateGeometry();
    update();
}

// Splits the text into the lines to draw at this width. A maxLines of zero or less means no limit;
// empty text or a width of zero or less gives no lines.
ShapedText shapeText(const QString& source, const QFont& font, int width, int maxLines) {
    ShapedText shaped{width, {}, false};
    if (source.isEmpty() || width <= 0) {
        return shaped;
    }
    QString text = source;
    // QTextLayout breaks lines at the Unicode line separator, not at a newline. The swap is one
    // character for one, so positions in the layout are also positions in text.
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is wider than the line, such as
    // a long address.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2, the first line wraps normally and the second arrives here when one line
        // is stored.
        if (maxLines > 0 && shaped.lines.size() == maxLines - 1) {
            // The last allowed line takes the whole rest, cut to fit.
            QString rest = text.mid(line.textStart());
            const bool moreLines = rest.contains(QChar::LineSeparator);
            rest.replace(QChar::LineSeparator, u' ');
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            // Text also counts as cut when later paragraphs were joined into this line: "a" and
            // "b" on separate lines with maxLines 1 show as "a b" and are marked cut even if that
            // fits.
            shaped.cut = moreLines || shown != rest;
            shaped.lines.append(shown);
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        // The separator belongs to the line it ends and must not be drawn. A blank paragraph
        // becomes an empty string, which still takes up a line.
        while (part.endsWith(QChar::LineSeparator)) {
            part.chop(1);
        }
        shaped.lines.append(part);
    }
    layout.endLayout();
    return shaped;
}

// drawText places the baseline, hence the ascent added to the top. The step is the same
// lineSpacing that heightForWidth counts with, and the colour is the painter's current pen.
void drawShapedText(QPainter* painter, const ShapedText& shaped, const QFont& font, QPointF topLeft) {
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    double y = topLeft.y() + metrics.ascent();
    for (const QString& line : shaped.lines) {
        painter->drawText(QPointF(topLeft.x(), y), line);
        y += metrics.lineSpacing();
    }
}

// The returned reference is valid only until the next call with another width or a setter that
// clears the cache; sizeHint makes such calls through heightForWidth.
const ShapedText& PaneText::_shape(int width) const {
    if (_cache.width != width) {
        _cache = shapeText(_text, _font, width, _maxLines);
    }
    return _cache;
}

QStringList PaneText::shownLines() const {
    return _shape(width()).lines;
}

bool PaneText::cut() const {
    return _shape(width()).cut;
}

int PaneText::heightForWidth(int width) const {
    // Empty text still takes one line, so the row does not collapse. Three lines at a spacing of
    // 17.3 and an inset of 2 give 52 + 2 = 54.
    const int lines = std::max<int>(1, static_cast<int>(_shape(width).lines.size()));
    return _topInset + static_cast<int>(std::ceil(QFontMetricsF(_font).lineSpacing() * lines));
}

// The preferred width is that of the widest paragraph, rounded up plus one pixel of slack, and at
// most 520. A paragraph 610.4 wide measures 612, is capped to 520, and the height is then that of
// the wrapped text.
QSize PaneText::sizeHint() const {
    if (_naturalWidth < 0) {
        const QFontMetricsF metrics(_font);
        double widest = 0;
        for (const QString& part : _text.split(u'\n')) {
            widest = std::max(widest, metrics.horizontalAdvance(part));
        }
        _naturalWidth = static_cast<int>(std::ceil(widest)) + 1;
    }
    const int width = std::min(_naturalWidth, 520);
    return {width, heightForWidth(std::max(width, 1))};
}

QSize PaneText::minimumSizeHint() const {
    const QFontMetricsF metrics(_font);
    // The text may shrink to the width of two ellipsis characters and one line of height, but a
    // text shorter than that asks for no more than its own width.
    const int floor = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("……"))));
    return {std::min(sizeHint().width(), floor),
            _topInset + static_cast<int>(std::ceil(metrics.lineSpacing()))};
}

void PaneText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void PaneText::paintEvent(QPaintEvent*) {
    const ShapedText& shaped = _shape(width());
    if (shaped.lines.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(_color.resolve(this));
    drawShapedText(&painter, shaped, _font, QPointF(0, _topInset));
}

// ---- Chip ----

Chip::Chip(const QString& text, ui::ToneColor color, Mark mark, double px, int weight, QWidget* parent)
    : QWidget(parent), _text(text), _color(color), _mark(mark), _font(paneFont(px, weight)) {
    // A fixed policy keeps layouts from stretching or squeezing the chip, so the widget stays at
    // the size that chipSize computed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    updateGeometry();
    update();
}

void Chip::setColor(ui::ToneColor color) {
    _color = color;
    update();
}

void Chip::setMark(Mark mark) {
    if (mark == _mark) {
        return;
    }
    _mark = mark;
    updateGeometry();
    update();
}

namespace {
constexpr double kChipPadX = 9;
constexpr double kChipPadY = 3;
// Width of the mark plus the gap after it. paintChip draws the dot 6 wide and the error icon 13
// wide, so those sizes must change together with these.
double markWidth(Chip::Mark mark) {
    switch (mark) {
    case Chip::Mark::Dot:
        return 6 + 5;
    case Chip::Mark::Error:
        return 13 + 4;
    case Chip::Mark::None:
        break;
    }
    return 0;
}
} // namespace

// A text 40.2 wide with a dot needs 18 + 11 + 40.2 = 69.2, rounded up to 70.
QSize chipSize(const QString& text, Chip::Mark mark, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double w = kChipPadX * 2 + markWidth(mark) + metrics.horizontalAdvance(text);
    const double h = kChipPadY * 2 + metrics.height();
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

// The text is drawn in full without eliding, so rect should come from chipSize with the same text,
// mark and font. The painter's state is put back at the end, as the painter may belong to a larger
// drawing.
void paintChip(QPainter* painter, const QRectF& rect, const QString& text, Chip::Mark mark, const QFont& font,
               const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(color, 0.14));
    // A radius of half the height makes the ends full semicircles.
    painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = rect.left() + kChipPadX;
    const double midY = box.center().y();
    if (mark == Chip::Mark::Dot) {
        painter->setBrush(color);
        painter->drawEllipse(QPointF(x + 3, midY), 3, 3);
    } else if (mark == Chip::Mark::Error) {
        ui::paintIcon(painter, ui::Icon::Error, QRectF(x, midY - 6.5, 13, 13), color);
    }
    x += markWidth(mark);
    painter->setFont(font);
    painter->setPen(color);
    const QFontMetricsF metrics(font);
    // Centres the font's full height on the chip's middle, then goes down by the ascent to reach
    // the baseline.
    painter->drawText(QPointF(x, midY - metrics.height() / 2 + metrics.ascent()), text);
    painter->restore();
}

QSize Chip::sizeHint() const {
    return chipSize(_text, _mark, _font);
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintChip(&painter, QRectF(rect()), _text, _mark, _font, _color.resolve(this));
}

// ---- TintBox ----

TintBox::TintBox(QWidget* parent) : QWidget(parent) {}

// Without a gradient only fromOpacity counts; otherwise the same colour runs from fromOpacity to
// toOpacity.
void TintBox::setFill(ui::ToneColor color, double fromOpacity, double toOpacity, Gradient gradient) {
    _fill = color;
    _fillFrom = fromOpacity;
    _fillTo = toOpacity;
    _gradient = gradient;
    update();
}

void TintBox::setOutline(ui::ToneColor color, double opacity, double width) {
    _outline = color;
    _outlineOpacity = opacity;
    _outlineWidth = width;
    update();
}

void TintBox::setRadius(double radius) {
    _radius = radius;
    update();
}

void TintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens tokens = TidewickTokens::of(this);
    // A pen is centred on the path, so half its width would fall outside the widget and be
    // clipped. At width 1 a box 200 wide runs from 0.5 to 199.5.
    const double inset = _outlineWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor fill = _fill.resolve(tokens);
    if (_gradient == Gradient::None) {
        painter.setBrush(withOpacity(fill, _fillFrom));
    } else {
        const QPointF end = _gradient == Gradient::Vertical     ? box.bottomLeft()
                            : _gradient == Gradient::Horizontal ? box.topRight()
                                                                : box.bottomRight();
        QLinearGradient gradient(box.topLeft(), end);
        gradient.setColorAt(0, withOpacity(fill, _fillFrom));
        gradient.setColorAt(1, withOpacity(fill, _fillTo));
        painter.setBrush(gradient);
    }
    if (_outlineWidth > 0 && _outlineOpacity > 0) {
        painter.setPen(QPen(withOpacity(_outline.resolve(tokens), _outlineOpacity), _outlineWidth));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, _radius, _radius);
}

TintBox* paneCard(QWidget* parent) {
    auto* card = new TintBox(parent);
    card->setFill(ui::ToneColor::Token::Surface, 1.0, 1.0);
    card->setOutline(ui::ToneColor::Token::Border, 1.0);
    card->setRadius(12);
    return card;
}

// Builds the scroll area and its column but does not call setWidget or place the area in the
// page's layout; both are left to the caller. As the horizontal bar is off, content whose minimum
// width exceeds the viewport is cut at the side.
ScrollColumn paneScrollColumn(QWidget* page, const QMargins& margins) {
    ScrollColumn body;
    body.scroll = new QScrollArea(page);
    body.scroll->setWidgetResizable(true);
    body.scroll->setFrameShape(QFrame::NoFrame);
    body.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body.content = new QWidget(body.scroll);
    body.column = new QVBoxLayout(body.content);
    body.column->setContentsMargins(margins);
    body.column->setSpacing(12);
    return body;
}

} // namespace tidewick::detail
