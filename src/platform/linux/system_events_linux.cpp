// Wake-ups on Linux: logind's PrepareForSleep(false) on the system bus.
#include "platform/linux/logind_sleep_watch.h"
#include "platform/system_events.h"

namespace tidewick {

void watchPowerEvents(SystemEvents& events) {
    auto* watch = new LogindSleepWatch(QDBusConnection::systemBus(), &events);
    QObject::connect(watch, &LogindSleepWatch::resumed, &events, &SystemEvents::resumed);
    QObject::connect(watch, &LogindSleepWatch::unavailable, &events, &SystemEvents::unavailable);
}

} // namespace tidewick
