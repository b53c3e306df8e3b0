#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tidewick {

// Starts a task without waiting for it. The task runs to its end on the event loop; an exception
// that escapes it goes to onError (when given) instead of ending the program.
void startDetached(QCoro::Task<void> task, std::function<void(const QString&)> onError = {});

} // namespace tidewick
