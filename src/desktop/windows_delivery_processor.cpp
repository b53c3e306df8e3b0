#include "desktop/windows_delivery_processor.h"

#include "desktop/win32/delivery_error.h"
#include "desktop/win32/windows_delivery.h"

#include <chrono>

namespace tidewick {

namespace {

DeliveryResult toResult(const win32::WindowsDeliveryOutcome& outcome) {
    return {outcome.clipboardWritten, outcome.manualCopy, outcome.focusUncertain,
            QString::fromStdWString(outcome.detail)};
}

DeliveryException toException(const win32::DeliveryError& error) {
    // Only ManualPasteNeeded carries a separate reason, so it has to be told apart from its base
    // before the conversion.
    if (const auto* manual = dynamic_cast<const win32::ManualPasteNeeded*>(&error))
        return DeliveryException(QString::fromUtf8(error.what()), QString::fromUtf8(manual->reason()));
    return DeliveryException(QString::fromUtf8(error.what()));
}

} // namespace

QCoro::Task<void> WindowsDeliveryProcessor::writeClipboard(QString text, bool keepOutOfHistory) {
    win32::ClipboardWrite write(text.toStdWString(), keepOutOfHistory);
    const win32::ClipboardApi api = win32::ClipboardApi::system();
    for (;;) {
        std::optional<int> busy;
        try {
            busy = write.attempt(api);
        } catch (const win32::DeliveryError& error) {
            throw toException(error);
        }
        if (!busy)
            co_return;
        co_await waitWithoutBlocking(std::chrono::milliseconds(*busy));
    }
}

QCoro::Task<DeliveryResult> WindowsDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    Q_UNUSED(deliveryId);
    win32::WindowsDeliveryOptions steps{
        .pasteShortcut = options.pasteShortcut.toStdWString(),
        .autoEnter = options.autoEnter,
        .manualCopy = options.manualCopy,
        .typeText = options.typeText,
        .keepOutOfClipboardHistory = options.keepOutOfClipboardHistory,
    };
    // Lives in the coroutine frame, so its stage and held keys survive each co_await.
    win32::DeliveryRun run(text.toStdWString(), std::move(steps), win32::Win32DeliveryApis::system(),
                           options.interrupted);
    for (;;) {
        std::optional<win32::DeliveryPause> pause;
        try {
            pause = run.advance();
        } catch (const win32::DeliveryError& error) {
            throw toException(error);
        }
        if (!pause)
            break;
        switch (pause->kind) {
        case win32::DeliveryPause::Kind::BeforeKeys:
            co_await waitWithoutBlocking(_delays.beforePaste);
            break;
        case win32::DeliveryPause::Kind::BeforeEnter:
            co_await waitWithoutBlocking(_delays.beforeEnter);
            break;
        // Modifier polls and burst pauses keep the run's own length; only the two delays above are
        // configurable.
        default:
            co_await waitWithoutBlocking(std::chrono::milliseconds(pause->ms));
            break;
        }
    }
    co_return toResult(run.outcome());
}

} // namespace tidewick
