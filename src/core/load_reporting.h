#pragma once

// How a service operation reports, one helper per form. Each sets and clears a busy flag around the
// action and calls `notify` after each change of its fields. The fields belong to `owner` (or to an
// object that outlives it): once `owner` is gone they are not touched any more.

#include "core/error_message.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tidewick {

// A load with its own error field: `busy` is set and the field cleared (then `notify`), the action
// runs, a failure puts its text into the field (a time-out gives `timeoutText`) and is not passed on,
// and `busy` is cleared again (then `notify`).
QCoro::Task<void> runWithErrorField(QObject* owner, bool& busy, std::optional<QString>& errorField,
                                    QString timeoutText, std::function<void()> notify,
                                    std::function<QCoro::Task<void>()> action);

// A user action: `busy` is set and `errorMessage` cleared (then `notify`); a failure puts its text
// into `errorMessage` (a time-out gives `timeoutText`) and is passed on; `busy` is cleared in every
// case (then `notify`).
QCoro::Task<void> runWrapped(QObject* owner, bool& busy, ErrorMessage& errorMessage, QString timeoutText,
                             std::function<void()> notify, std::function<QCoro::Task<void>()> action);

// A silent load: every failure leaves the stored result as it was. `busy` may be null (then nothing is
// set and `notify` is not called). When `timeoutText` is given, a time-out or connection failure
// writes its text into `errorMessage`.
QCoro::Task<void> runSilent(QObject* owner, bool* busy, ErrorMessage& errorMessage,
                            std::optional<QString> timeoutText, std::function<void()> notify,
                            std::function<QCoro::Task<void>()> action);

// `busy` around the action; every failure is passed on without an error text.
QCoro::Task<void> runBusy(QObject* owner, bool& busy, std::function<void()> notify,
                          std::function<QCoro::Task<void>()> action);

} // namespace tidewick
