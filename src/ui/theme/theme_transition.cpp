#include "ui/theme/theme_transition.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

namespace tidewick {

void crossFadeThemeChange(QWidget* window, const std::function<void()>& apply, int durationMs) {
    if (!window || !window->isVisible() || window->isMinimized() || durationMs <= 0) {
        apply();
        return;
    }
    const QPixmap before = window->grab();
    apply();
    auto* overlay = new QLabel(window);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setPixmap(before);
    overlay->setGeometry(window->rect());
    overlay->show();
    overlay->raise();
    auto* effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(durationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

} // namespace tidewick
