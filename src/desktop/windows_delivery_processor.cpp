#include "desktop/windows_delivery_processor.h"

#include "desktop/win32/delivery_error.h"
#include "desktop/win32/windows_delivery.h"

namespace tidewick {

namespace {

DeliveryResult toResult(const win32::WindowsDeliveryOutcome& outcome) {
    return {outcome.clipboardWritten, outcome.manualCopy, outcome.focusUncertain,
            QString::fromStdWString(outcome.detail)};
}

DeliveryException toException(const win32::DeliveryError& error) {
    return DeliveryException(QString::fromUtf8(error.what()));
}

} // namespace

QCoro::Task<DeliveryResult> WindowsDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    Q_UNUSED(deliveryId);
    const win32::Win32DeliveryApis apis = win32::Win32DeliveryApis::system();
    win32::PreparedDelivery prepared;
    try {
        prepared = win32::prepareDelivery(text.toStdWString(), options.manualCopy, apis);
    } catch (const win32::DeliveryError& error) {
        throw toException(error);
    }
    if (!prepared.sendKeys)
        co_return toResult(prepared.outcome);

    win32::KeyPresser keys(apis.sendInput);
    co_await waitWithoutBlocking(_delays.beforePaste);
    try {
        win32::sendPasteChord(win32::isCtrlV(options.pasteShortcut.toStdWString()), keys);
    } catch (const win32::DeliveryError& error) {
        throw toException(error);
    }
    if (options.autoEnter) {
        co_await waitWithoutBlocking(_delays.beforeEnter);
        try {
            win32::sendEnter(keys);
        } catch (const win32::DeliveryError& error) {
            throw toException(error);
        }
    }
    co_return toResult(prepared.outcome);
}

} // namespace tidewick
