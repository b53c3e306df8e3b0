#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tidewick {

// A load with its own error field: `busy` is set and the field cleared (then `notify`), the action
// runs, a failure puts its text into the field (a time-out gives `timeoutText`) and is not passed on,
// and `busy` is cleared again (then `notify`). The fields belong to `owner`: once it is gone they are
// not touched any more.
QCoro::Task<void> runWithErrorField(QObject* owner, bool& busy, std::optional<QString>& errorField,
                                    QString timeoutText, std::function<void()> notify,
                                    std::function<QCoro::Task<void>()> action);

} // namespace tidewick
