#pragma once

#include "host/app_entry.h"

namespace tidewick {

// Creates the toolkit and runs the start-up sequence and the event loop; returns the exit code.
int runApplication(const TidewickHostStart* start);

} // namespace tidewick
