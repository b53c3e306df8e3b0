#include "core/detached.h"

#include "core/errors.h"

namespace tidewick {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, std::function<void(const QString&)> onError) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        if (onError) {
            onError(errorText(e));
        }
    } catch (...) {
        if (onError) {
            onError(QStringLiteral("未知错误"));
        }
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, std::function<void(const QString&)> onError) {
    // The returned task may be dropped: the coroutine frame lives on until it completes.
    (void)guarded(std::move(task), std::move(onError));
}

} // namespace tidewick
