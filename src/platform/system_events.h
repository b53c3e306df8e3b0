#pragma once

// The platform's system events (core/system_events.h): the network's changes from Qt's network
// information backend where one is installed, and the wake-ups from the platform's power source
// (logind on the system bus on Linux, the power broadcasts on Windows).

#include "core/system_events.h"

#include <memory>

namespace tidewick {

// Listens to every source there is; the missing ones are told through unavailable().
std::unique_ptr<SystemEvents> createSystemEvents();

// The power part of each platform (system_events_linux.cpp, system_events_win.cpp): makes `events`
// tell of the system's wake-ups, with helpers it owns as its children.
void watchPowerEvents(SystemEvents& events);

// The network part, shared: reachability and transport changes of Qt's network information.
void watchNetworkChanges(SystemEvents& events);

} // namespace tidewick
