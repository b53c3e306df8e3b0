#pragma once

// An icon on a tinted shape: the icon in its colour on a rounded square filled with the same
// colour at a low opacity; a radius of half the side makes the square a circle.
//
//   new ui::Badge(ui::Icon::Info, ui::ToneColor::Token::Accent, 40, 22, 10, 0.12, card);

#include "ui/kit/icons.h"
#include "ui/kit/tone_color.h"

#include <QWidget>

namespace tidewick::ui {

class Badge final : public QWidget {
    Q_OBJECT
public:
    // A `side` × `side` badge holding an `iconSize` icon, corners of `radius`, the fill at `tint`.
    Badge(Icon icon, ToneColor color, int side, int iconSize, double radius, double tint,
          QWidget* parent = nullptr);
    void setIcon(Icon icon, ToneColor color);
    Icon icon() const { return _icon; }
    ToneColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon _icon;
    ToneColor _color;
    int _iconSize;
    double _radius;
    double _tint;
};

} // namespace tidewick::ui
