#pragma once

// Wraps a child (a card, a list item) and gives it the hover effect: while the pointer is over it,
// a soft accent shadow (18 % opacity, 4 px down, blur 14) fades in over 140 ms around a box with
// the given corner radius. Clickable wrappers show the pointing hand and emit clicked().
//
//   auto* item = new ui::Hoverable(card, 12, /*clickable=*/true, list);
//   connect(item, &ui::Hoverable::clicked, this, [this, id] { openDetail(id); });

#include <QWidget>

class QVariantAnimation;

namespace tidewick::ui {

class HoverShadowEffect;
class SeenAnimation;

class Hoverable final : public QWidget {
    Q_OBJECT
public:
    Hoverable(QWidget* child, int cornerRadius, bool clickable, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    bool hovered() const { return _hovered; }
    bool clickable() const { return _clickable; }
    int cornerRadius() const { return _cornerRadius; }
    // 0 without shadow, 1 with the full hover shadow; moves over 140 ms after a change.
    double shadowStrength() const { return _strength; }

    static constexpr int kAnimationMs = 140;

signals:
    void clicked();
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _setHovered(bool hovered);
    void _applyStrength(double strength);

    QWidget* _child = nullptr;
    int _cornerRadius = 12;
    bool _clickable = false;
    bool _hovered = false;
    bool _pressed = false;
    double _strength = 0.0;
    HoverShadowEffect* _effect = nullptr;
    QVariantAnimation* _animation = nullptr;
    SeenAnimation* _seen = nullptr;
};

} // namespace tidewick::ui
