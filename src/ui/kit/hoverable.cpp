/*
 * Wraps one child widget and fades a painted shadow in and out behind it as the pointer enters and
 * leaves. Enter and leave events set a target, the animation moves the strength towards it, and
 * each step hands the effect a new colour or switches it off at zero. Clicks are tracked
 * separately: a left press and a left release inside the wrapper together make one.
 */
#include "ui/kit/hoverable.h"

#include "ui/kit/seen_animation.h"
#include "ui/theme/tidewick_theme.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tidewick::ui {

// Paints a rounded-box shadow under the wrapped widget. The blur is approximated by nested rounded
// rectangles of falling opacity, which keeps hovering cheap (no off-screen pixmap of the child).
class HoverShadowEffect final : public QGraphicsEffect {
public:
    explicit HoverShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setShadow(const QColor& color, double radius) {
        _color = color;
        _radius = radius;
        update();
    }

    // Has to cover everything draw paints, or parts of the shadow would be cut off or left behind.
    // A 100 × 50 box at the origin becomes 128 × 78 at (-14, -10).
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(-kBlur, -kBlur + kOffsetY, kBlur, kBlur + kOffsetY);
    }

protected:
    void draw(QPainter* painter) override {
        if (_color.alpha() > 0) {
            const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates).translated(0, kOffsetY);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            constexpr int steps = 7;
            const double total = _color.alphaF();
            for (int i = steps; i >= 1; --i) {
                // Runs from the largest layer to the smallest: with a blur of 14 the spread falls
                // from 7 px outside the box at i = 7 to 5 px inside it at i = 1.
                const double spread = kBlur * i / steps - kBlur / 2.0;
                QColor c = _color;
                // Layers stack: together they reach the requested opacity at the box's edge.
                c.setAlphaF(static_cast<float>(total * 1.6 / steps));
                painter->setBrush(c);
                painter->drawRoundedRect(box.adjusted(-spread, -spread, spread, spread), _radius + spread,
                                         _radius + spread);
            }
            painter->restore();
        }
        // Drawn last so the child covers the shadow, and drawn even when the shadow is
        // transparent, because an enabled effect that skips this would make the widget disappear.
        drawSource(painter);
    }

private:
    static constexpr double kBlur = 14.0;
    static constexpr double kOffsetY = 4.0;
    QColor _color = Qt::transparent;
    double _radius = radius::card;
};

Hoverable::Hoverable(QWidget* child, int cornerRadius, bool clickable, QWidget* parent)
    : QWidget(parent), _child(child), _cornerRadius(cornerRadius), _clickable(clickable) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    setAttribute(Qt::WA_Hover);
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
    }
    _effect = new HoverShadowEffect(this);
    // Off at rest, so the child paints directly until the pointer arrives.
    _effect->setEnabled(false);
    setGraphicsEffect(_effect);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kAnimationMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _applyStrength(v.toDouble()); });
    _seen = new SeenAnimation(_animation, this);
}

void Hoverable::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _setHovered(true);
}

void Hoverable::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A press does not outlive the pointer's stay: a release that comes after leaving cannot
    // complete a click.
    _pressed = false;
    _setHovered(false);
}

void Hoverable::mousePressEvent(QMouseEvent* event) {
    if (_clickable && event->button() == Qt::LeftButton) {
        _pressed = true;
        // Accepting the press makes Qt send the matching release here as well. Presses that the
        // child accepts itself do not reach this handler.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Hoverable::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is read and cleared before anything else, so a release of any button ends the press
    // and the state is settled when clicked() goes out.
    const bool wasPressed = _pressed;
    _pressed = false;
    if (_clickable && wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Hoverable::_setHovered(bool hovered) {
    if (_hovered == hovered) {
        return;
    }
    _hovered = hovered;
    _animation->stop();
    // Starts from the strength reached so far: leaving at 0.4 fades from 0.4 to 0 without a jump.
    _animation->setStartValue(_strength);
    _animation->setEndValue(hovered ? 1.0 : 0.0);
    _seen->start();
    emit hoveredChanged(hovered);
}

void Hoverable::_applyStrength(double strength) {
    _strength = strength;
    // The accent is looked up on each step, so a fade after a theme change uses the new colour.
    const QColor accent = TidewickTokens::of(this).accent;
    _effect->setShadow(withOpacity(accent, 0.18 * strength), _cornerRadius);
    _effect->setEnabled(strength > 0.0);
}

} // namespace tidewick::ui
