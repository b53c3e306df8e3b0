#pragma once

// Small painted pieces of the home, message and log panes. They paint their own text with their own
// font (the application's style sheet sets one font on every widget, which would override setFont)
// and read theme colours at paint time, so a theme change needs no bookkeeping.

#include "ui_kit/icons.h"
#include "ui_kit/tone_color.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <vector>

class QScrollArea;
class QVBoxLayout;

class QAbstractButton;
class QPainter;
class QTextLayout;

namespace tidewick {
class TidewickTokens;
}

namespace tidewick::detail {

// A QLabel that keeps its height for a width until its text, font or margins change: layouts ask for
// it on every pass (any change of a sibling starts one), and a word-wrapped QLabel lays its whole
// text out again for every question.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;

private:
    mutable int _width = -1;
    mutable int _height = 0;
    mutable QString _text;
    mutable QFont _font;
    mutable QMargins _margins;
};

// The theme's font family at a size in logical pixels (fractions allowed) and a weight.
QFont paneFont(double px, int weight = QFont::Normal);

// A QLabel with its own size and weight; its colour comes from the theme role ("secondary",
// "danger", "accent") or, when the role is empty, the normal text colour.
QLabel* paneLabel(const QString& text, double px, int weight, const QString& role, QWidget* parent);
// As above, in a fixed colour.
QLabel* paneLabel(const QString& text, double px, int weight, const QColor& color, QWidget* parent);

// Gives a button an icon of the pane set in a theme colour. refreshThemedIcons paints every such
// icon under `root` again in the current theme (call it on a palette or style change).
void setThemedIcon(QAbstractButton* button, ui::Icon icon, ui::ToneColor color, int size);
void refreshThemedIcons(QWidget* root);
// Text broken into lines for a width: at most maxLines lines (0: no limit), the last one cut with
// an ellipsis when the text does not fit. Line breaks in the text start new lines.
struct ShapedText {
    int width = -1;
    QStringList lines;
    bool cut = false;
};
ShapedText shapeText(const QString& text, const QFont& font, int width, int maxLines);
// Draws shaped lines from `top`, one line spacing apart.
void drawShapedText(QPainter* painter, const ShapedText& shaped, const QFont& font, QPointF topLeft);

// Wrapped text of at most maxLines lines (0: no limit); the last line is cut with an ellipsis.
// Line breaks in the text start new lines.
class PaneText final : public QWidget {
    Q_OBJECT
public:
    PaneText(const QString& text, const QFont& font, ui::ToneColor color, int maxLines,
             QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setColor(ui::ToneColor color);
    ui::ToneColor color() const { return _color; }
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
    ui::ToneColor _color;
    int _maxLines = 0;
    int _topInset = 0;
    mutable ShapedText _cache;
    mutable int _naturalWidth = -1;
};

// A rounded chip: an optional leading mark, then the text, in one colour on that colour at 14 %.
class Chip final : public QWidget {
    Q_OBJECT
public:
    enum class Mark { None, Dot, Error };
    Chip(const QString& text, ui::ToneColor color, Mark mark, double px, int weight,
         QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setColor(ui::ToneColor color);
    void setMark(Mark mark);
    Mark mark() const { return _mark; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    ui::ToneColor _color;
    Mark _mark = Mark::None;
    QFont _font;
};

// A chip's size for its text, mark and font, and the chip painted into a rectangle of that size (the
// Chip widget paints itself so; list delegates paint their chips so).
QSize chipSize(const QString& text, Chip::Mark mark, const QFont& font);
void paintChip(QPainter* painter, const QRectF& rect, const QString& text, Chip::Mark mark, const QFont& font,
               const QColor& color);

// A container that paints a rounded box: a fill (flat or a gradient between two opacities of one
// colour) and an outline. Children are laid out by the layout set on it.
class TintBox : public QWidget {
    Q_OBJECT
public:
    enum class Gradient { None, Vertical, Horizontal, Diagonal };
    explicit TintBox(QWidget* parent = nullptr);

    void setFill(ui::ToneColor color, double fromOpacity, double toOpacity,
                 Gradient gradient = Gradient::None);
    void setOutline(ui::ToneColor color, double opacity, double width = 1.0);
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ToneColor _fill = ui::ToneColor::Token::Surface;
    double _fillFrom = 1.0;
    double _fillTo = 1.0;
    Gradient _gradient = Gradient::None;
    ui::ToneColor _outline = ui::ToneColor::Token::Border;
    double _outlineOpacity = 1.0;
    double _outlineWidth = 1.0;
    double _radius = 12.0;
};

// A card of the panes: surface fill, border outline, radius 12.
TintBox* paneCard(QWidget* parent);

// The scrolling body of a page: a frameless scroll area (no horizontal scroll bar) holding
// `content`, whose column of cards has the given margins and 12 px between cards. The caller fills
// the column, then puts content into the scroll area and the scroll area into its layout.
struct ScrollColumn {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};
ScrollColumn paneScrollColumn(QWidget* page, const QMargins& margins);

} // namespace tidewick::detail
