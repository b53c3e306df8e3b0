/*
 * Measures and paints a small pill of text with an optional mark before it. The work sits in two
 * free functions, chipSize and paintChip, which the widget calls with its own text, mark and font.
 * Both take the padding and the mark's width from the same constants, so a change there moves the
 * measured and the painted layout together.
 */
#include "ui/kit/chip.h"

#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/theme/tidewick_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tidewick::ui {

// ---- Chip ----

Chip::Chip(const QString& text, ToneColor color, Mark mark, double px, int weight, QWidget* parent)
    : QWidget(parent), _text(text), _color(color), _mark(mark), _font(paneFont(px, weight)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    // The size policy is fixed, so the layout has to ask for sizeHint again when the text changes;
    // a change of colour needs just the repaint.
    updateGeometry();
    update();
}

void Chip::setColor(ToneColor color) {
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
// The mark's own width plus the gap to the text: 6 + 5 = 11 for the dot, 13 + 4 = 17 for the error
// icon.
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

QSize chipSize(const QString& text, Chip::Mark mark, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double w = kChipPadX * 2 + markWidth(mark) + metrics.horizontalAdvance(text);
    const double h = kChipPadY * 2 + metrics.height();
    // Rounded up so the text is not cut: with a dot and a text 30.2 wide, 18 + 11 + 30.2 = 59.2
    // becomes 60.
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void paintChip(QPainter* painter, const QRectF& rect, const QString& text, Chip::Mark mark, const QFont& font,
               const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(color, 0.14));
    painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = rect.left() + kChipPadX;
    const double midY = box.center().y();
    if (mark == Chip::Mark::Dot) {
        painter->setBrush(color);
        painter->drawEllipse(QPointF(x + 3, midY), 3, 3);
    } else if (mark == Chip::Mark::Error) {
        paintIcon(painter, Icon::Error, QRectF(x, midY - 6.5, 13, 13), color);
    }
    x += markWidth(mark);
    painter->setFont(font);
    painter->setPen(color);
    const QFontMetricsF metrics(font);
    // This drawText takes the baseline, not the top: the line's top is half the text height above
    // the middle, and the ascent leads down to the baseline.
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

} // namespace tidewick::ui
