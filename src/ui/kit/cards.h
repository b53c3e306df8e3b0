#pragma once

// The panes' boxes: a rounded box with a flat or gradient fill and an outline (TintBox), the plain
// card, and the scrolling column a page lays its cards in.

#include "ui/kit/tone_color.h"
#include "ui/theme/tidewick_theme.h"

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tidewick::ui {

// A container that paints a rounded box: a fill (flat or a gradient between two opacities of one
// colour) and an outline. Children are laid out by the layout set on it.
class TintBox : public QWidget {
    Q_OBJECT
public:
    enum class Gradient { None, Vertical, Horizontal, Diagonal };
    explicit TintBox(QWidget* parent = nullptr);

    void setFill(ToneColor color, double fromOpacity, double toOpacity, Gradient gradient = Gradient::None);
    void setOutline(ToneColor color, double opacity, double width = 1.0);
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneColor _fill = ToneColor::Token::Surface;
    double _fillFrom = 1.0;
    double _fillTo = 1.0;
    Gradient _gradient = Gradient::None;
    ToneColor _outline = ToneColor::Token::Border;
    double _outlineOpacity = 1.0;
    double _outlineWidth = 1.0;
    double _radius = radius::card;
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

} // namespace tidewick::ui
