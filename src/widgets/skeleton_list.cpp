/*
 * Paints a column of placeholder bars with a pulsing opacity. The first show creates the
 * animation, each show starts it and each hide stops it; every step stores its value and requests
 * a repaint, which reads it back through barOpacity.
 */
#include "widgets/skeleton_list.h"

#include "theme/tidewick_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tidewick::widgets {

// A negative count becomes 0, so the size hints cannot go negative.
SkeletonList::SkeletonList(int bars, QWidget* parent) : QWidget(parent), _bars(qMax(0, bars)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool SkeletonList::animating() const {
    return _ctrl && _ctrl->state() == QAbstractAnimation::Running;
}

double SkeletonList::barOpacity() const {
    return 0.35 + 0.35 * _value;
}

QSize SkeletonList::sizeHint() const {
    // Each bar counts with a gap, the last one too: 4 bars need 4 × (60 + 8) = 272 pixels.
    return {240, _bars * (kBarHeight + kGap)};
}

QSize SkeletonList::minimumSizeHint() const {
    return {0, _bars * (kBarHeight + kGap)};
}

void SkeletonList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_ctrl) {
        // Forward and back again, forever: one loop is 0 → 1 → 0.
        _ctrl = new QVariantAnimation(this);
        _ctrl->setDuration(2 * kHalfPeriodMs);
        _ctrl->setStartValue(0.0);
        _ctrl->setKeyValueAt(0.5, 1.0);
        _ctrl->setEndValue(0.0);
        _ctrl->setLoopCount(-1);
        connect(_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _value = v.toDouble();
            update();
        });
    }
    // After a stop this begins again at 0; on an animation already running it does nothing.
    _ctrl->start();
}

void SkeletonList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (_ctrl) {
        _ctrl->stop();
    }
}

void SkeletonList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(barOpacity());
    painter.setBrush(withOpacity(TidewickTokens::of(this).border, 0.45));
    for (int i = 0; i < _bars; ++i) {
        painter.drawRoundedRect(QRectF(0, i * (kBarHeight + kGap), width(), kBarHeight), 10, 10);
    }
}

} // namespace tidewick::widgets
