/*
 * Paints a stack of placeholder bars and repaints them with a new opacity at each step of a
 * looping animation, which SeenAnimation holds back while the widget is out of sight.
 */
#include "ui/kit/skeleton.h"

#include "ui/kit/seen_animation.h"
#include "ui/theme/tidewick_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tidewick::ui {

Skeleton::Skeleton(Bars bars, QWidget* parent) : QWidget(parent), _bars(bars) {
    // A negative count would give negative size hints.
    _bars.count = qMax(0, _bars.count);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Forward and back again, forever: one loop is 0 → 1 → 0.
    _ctrl = new QVariantAnimation(this);
    // One loop lasts 1800 ms, with the peak value at 900.
    _ctrl->setDuration(2 * kHalfPeriodMs);
    _ctrl->setStartValue(0.0);
    _ctrl->setKeyValueAt(0.5, 1.0);
    _ctrl->setEndValue(0.0);
    // Endless looping also makes SeenAnimation pause and resume it instead of jumping to its end.
    _ctrl->setLoopCount(-1);
    connect(_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _value = v.toDouble();
        update();
    });
    _seen = new SeenAnimation(_ctrl, this);
    // The widget is not shown yet, so this only records the wish; the first show event starts the
    // animation.
    _seen->start();
}

bool Skeleton::animating() const {
    return _seen->running();
}

double Skeleton::barOpacity() const {
    return 0.35 + 0.35 * _value;
}

QSize Skeleton::sizeHint() const {
    // The gap below the last bar counts too: 4 bars of 60 with a gap of 8 make 272.
    return {_bars.width, _bars.count * (_bars.height + _bars.gap)};
}

QSize Skeleton::minimumSizeHint() const {
    return {0, _bars.count * (_bars.height + _bars.gap)};
}

void Skeleton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(barOpacity());
    // This multiplies with the painter's opacity: at the peak, 0.70 × 0.45 = 0.315.
    painter.setBrush(withOpacity(TidewickTokens::of(this).border, 0.45));
    for (int i = 0; i < _bars.count; ++i) {
        painter.drawRoundedRect(QRectF(0, i * (_bars.height + _bars.gap), width(), _bars.height),
                                _bars.radius, _bars.radius);
    }
}

} // namespace tidewick::ui
