#include "platform/delivery_delay.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace tidewick {

QCoro::Task<void> waitWithoutBlocking(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace tidewick
