#pragma once

#include <QString>

#include <exception>

namespace tidewick::panes {

// The user-facing text of a failure caught while a pane's operation ran.
QString exceptionText(std::exception_ptr error);

} // namespace tidewick::panes
