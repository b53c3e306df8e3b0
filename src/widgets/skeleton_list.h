#pragma once

// Loading placeholder: a column of bars (60 px high, radius 10, border colour at 45 %) whose
// opacity pulses between 0.35 and 0.70, 900 ms each way. The animation runs only while the widget
// is shown and is freed with it.

#include <QWidget>

class QVariantAnimation;

namespace tidewick::widgets {

class SkeletonList final : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonList(int bars = 4, QWidget* parent = nullptr);

    int bars() const { return _bars; }
    bool animating() const;
    // Opacity of every bar now: 0.35 + 0.35 × the animation value.
    double barOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kBarHeight = 60;
    static constexpr int kGap = 8;
    static constexpr int kHalfPeriodMs = 900;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _bars = 4;
    double _value = 0.0;
    QVariantAnimation* _ctrl = nullptr;
};

} // namespace tidewick::widgets
