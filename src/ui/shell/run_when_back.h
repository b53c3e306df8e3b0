#pragma once

#include <QObject>

#include <functional>

namespace tidewick::panes {

// Runs `action` once the event loop is back, unless `screen` or `source` is gone by then: a
// screen's first loads, started once it is in place.
void runWhenBack(QObject* screen, QObject* source, std::function<void()> action);

} // namespace tidewick::panes
