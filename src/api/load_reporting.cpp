/*
 * Runs a coroutine between two notifications and watches the owner across the suspension.
 */
#include "api/load_reporting.h"

#include "api/service_http.h"

#include <QPointer>

namespace tidewick {

QCoro::Task<void> runWithErrorField(QObject* owner, bool& busy, std::optional<QString>& errorField,
                                    QString timeoutText, std::function<void()> notify,
                                    std::function<QCoro::Task<void>()> action) {
    // The two references point into the owner, so after the co_await they may be used only while
    // this pointer is set.
    QPointer<QObject> alive(owner);
    busy = true;
    errorField = std::nullopt;
    notify();
    try {
        co_await action();
    } catch (const std::exception& e) {
        if (alive) {
            errorField = http::failureText(e, timeoutText);
        }
    }
    if (alive) {
        busy = false;
        notify();
    }
}

} // namespace tidewick
