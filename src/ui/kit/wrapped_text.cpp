#include "ui/kit/wrapped_text.h"

#include "core/util/text_preview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tidewick::ui {

// ---- PaneText ----

PaneText::PaneText(const QString& text, const QFont& font, ToneColor color, int maxLines, QWidget* parent)
    : QWidget(parent), _text(text), _font(font), _color(color), _maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaneText::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    _cache = {};
    _naturalWidth = -1;
    updateGeometry();
    update();
}

void PaneText::setColor(ToneColor color) {
    if (color == _color) {
        return;
    }
    _color = color;
    update();
}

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

ShapedText shapeText(const QString& source, const QFont& font, int width, int maxLines,
                     qsizetype wholeLength) {
    ShapedText shaped{width, {}, false};
    if (source.isEmpty() || width <= 0) {
        return shaped;
    }
    // Only a bounded beginning is laid out; a text cut there states its full length at the end.
    const TextPreview preview =
        previewText(source, kPreviewChars, maxLines > 0 ? 0 : kPreviewLines, wholeLength);
    QString text = preview.shown;
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (maxLines > 0 && shaped.lines.size() == maxLines - 1) {
            // The last allowed line takes the whole rest, cut to fit.
            QString rest = text.mid(line.textStart());
            const bool moreLines = rest.contains(QChar::LineSeparator);
            rest.replace(QChar::LineSeparator, u' ');
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            shaped.cut = moreLines || shown != rest;
            shaped.lines.append(shown);
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(QChar::LineSeparator)) {
            part.chop(1);
        }
        shaped.lines.append(part);
    }
    layout.endLayout();
    if (preview.cut && !shaped.lines.isEmpty()) {
        // The last line ends with an ellipsis and the full length, cut further to make room.
        const QString mark = QChar(0x2026) + preview.lengthNote();
        QString last = shaped.lines.takeLast();
        if (shaped.cut && last.endsWith(QChar(0x2026))) {
            last.chop(1);
        }
        const double room = width - metrics.horizontalAdvance(mark);
        QString kept = room > 0 ? metrics.elidedText(last, Qt::ElideRight, room) : QString();
        if (kept != last && kept.endsWith(QChar(0x2026))) {
            kept.chop(1);
        }
        shaped.lines.append(room > 0 ? kept + mark : metrics.elidedText(mark, Qt::ElideRight, width));
        shaped.cut = true;
    }
    return shaped;
}

void drawShapedText(QPainter* painter, const ShapedText& shaped, const QFont& font, QPointF topLeft) {
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    double y = topLeft.y() + metrics.ascent();
    for (const QString& line : shaped.lines) {
        painter->drawText(QPointF(topLeft.x(), y), line);
        y += metrics.lineSpacing();
    }
}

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
    const int lines = std::max<int>(1, static_cast<int>(_shape(width).lines.size()));
    return _topInset + static_cast<int>(std::ceil(QFontMetricsF(_font).lineSpacing() * lines));
}

QSize PaneText::sizeHint() const {
    if (_naturalWidth < 0) {
        const QFontMetricsF metrics(_font);
        double widest = 0;
        for (const QString& part : previewText(_text).text().split(u'\n')) {
            widest = std::max(widest, metrics.horizontalAdvance(part));
        }
        _naturalWidth = static_cast<int>(std::ceil(widest)) + 1;
    }
    const int width = std::min(_naturalWidth, 520);
    return {width, heightForWidth(std::max(width, 1))};
}

QSize PaneText::minimumSizeHint() const {
    const QFontMetricsF metrics(_font);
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

} // namespace tidewick::ui
