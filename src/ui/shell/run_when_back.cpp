#include "ui/shell/run_when_back.h"

#include <QTimer>

namespace tidewick::panes {

void runWhenBack(QObject* screen, QObject* source, std::function<void()> action) {
    // The timer dies with the screen, the connection with the source.
    auto* timer = new QTimer(screen);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, source, std::move(action));
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(0);
}

} // namespace tidewick::panes
