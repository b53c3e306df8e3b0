#pragma once

// Labels of the panes with their own size and weight, and the theme's font at a size. The
// application's style sheet sets one font on every widget (it would override setFont), so a label's
// size and weight go into its own style sheet.

#include "ui/kit/tone_color.h"
#include "ui/theme/tidewick_theme.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

class QWidget;

namespace tidewick::ui {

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
// The same at a named size.
QFont paneFont(FontSize size, int weight = QFont::Normal);

// A plain-text QLabel in a text style: its size and weight, and its colour from the theme's role for
// the style's tone.
QLabel* paneLabel(const QString& text, TextStyle style, QWidget* parent);
// As above, in the colour of a tone or token instead of the style's tone (resolved for the parent's
// theme when the label is made).
QLabel* paneLabel(const QString& text, TextStyle style, const ToneColor& color, QWidget* parent);

} // namespace tidewick::ui
