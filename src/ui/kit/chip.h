#pragma once

// A rounded chip: an optional leading mark, then the text, in one colour on that colour at 14 %.

#include "ui/kit/tone_color.h"

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace tidewick::ui {

// A rounded chip: an optional leading mark, then the text, in one colour on that colour at 14 %.
class Chip final : public QWidget {
    Q_OBJECT
public:
    enum class Mark { None, Dot, Error };
    Chip(const QString& text, ToneColor color, Mark mark, double px, int weight, QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setColor(ToneColor color);
    void setMark(Mark mark);
    Mark mark() const { return _mark; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    ToneColor _color;
    Mark _mark = Mark::None;
    QFont _font;
};

// A chip's size for its text, mark and font, and the chip painted into a rectangle of that size (the
// Chip widget paints itself so; list delegates paint their chips so).
QSize chipSize(const QString& text, Chip::Mark mark, const QFont& font);
void paintChip(QPainter* painter, const QRectF& rect, const QString& text, Chip::Mark mark, const QFont& font,
               const QColor& color);

} // namespace tidewick::ui
