#pragma once

// Loading placeholder: a column of rounded bars in the border colour at 45 % whose opacity pulses
// between 0.35 and 0.70, 900 ms each way. The animation runs only while the widget can be seen and
// is freed with it. The bars' number and shape are the screen's:
//
//   new ui::Skeleton({.count = 4, .height = 72, .gap = 10, .radius = 12, .width = 320}, list);

#include <QWidget>

class QVariantAnimation;

namespace tidewick::ui {

class SeenAnimation;

// The number and shape of a skeleton's bars.
struct SkeletonBars {
    int count = 4;
    int height = 60;
    int gap = 8; // below every bar
    double radius = 10;
    int width = 240; // the preferred width; the bars take the widget's whole width
};

class Skeleton final : public QWidget {
    Q_OBJECT
public:
    using Bars = SkeletonBars;

    explicit Skeleton(Bars bars = {}, QWidget* parent = nullptr);

    const Bars& bars() const { return _bars; }
    bool animating() const;
    // Opacity of every bar now: 0.35 + 0.35 × the animation value.
    double barOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHalfPeriodMs = 900;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bars _bars;
    double _value = 0.0;
    QVariantAnimation* _ctrl = nullptr;
    SeenAnimation* _seen = nullptr;
};

} // namespace tidewick::ui
