#pragma once

// Text broken into lines for a width and cut with an ellipsis after a number of lines: as a
// widget (PaneText) and as shaped lines for list delegates that paint their own rows. The widget
// paints its text with its own font and reads its colour at paint time.

#include "ui/kit/tone_color.h"

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace tidewick::ui {

// Text broken into lines for a width: at most maxLines lines (0: no limit), the last one cut with
// an ellipsis when the text does not fit. Line breaks in the text start new lines.
struct ShapedText {
    int width = -1;
    QStringList lines;
    bool cut = false;
};
// `wholeLength`: see previewText (the whole text of which `text` is only the kept beginning).
ShapedText shapeText(const QString& text, const QFont& font, int width, int maxLines,
                     qsizetype wholeLength = -1);
// Draws shaped lines from `top`, one line spacing apart.
void drawShapedText(QPainter* painter, const ShapedText& shaped, const QFont& font, QPointF topLeft);

// Wrapped text of at most maxLines lines (0: no limit); the last line is cut with an ellipsis.
// Line breaks in the text start new lines.
class PaneText final : public QWidget {
    Q_OBJECT
public:
    PaneText(const QString& text, const QFont& font, ToneColor color, int maxLines,
             QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setColor(ToneColor color);
    ToneColor color() const { return _color; }
    void setTextFont(const QFont& font);
    const QFont& textFont() const { return _font; }
    // Space above the first line (to line up with a larger text beside it).
    void setTopInset(int inset);
    // The lines as shown at the current width (after cutting).
    QStringList shownLines() const;
    bool cut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const ShapedText& _shape(int width) const;

    QString _text;
    QFont _font;
    ToneColor _color;
    int _maxLines = 0;
    int _topInset = 0;
    mutable ShapedText _cache;
    mutable int _naturalWidth = -1;
};

} // namespace tidewick::ui
