#pragma once

#include "core/delivery_processor.h"
#include "platform/delivery_delay.h"

#include <memory>

namespace tidewick {

// Delivery on Windows: runs the Win32 steps of platform/win32/windows_delivery.h with the 80 ms and
// 40 ms waits as non-blocking delays. With options.restoreClipboard it keeps the clipboard's previous
// content across the paste and puts it back once the target has read the text (win32/clipboard_restore.h):
// keep one instance for the program's deliveries.
class WindowsDeliveryProcessor final : public DeliveryProcessor {
public:
    explicit WindowsDeliveryProcessor(DeliveryDelays delays = {});
    ~WindowsDeliveryProcessor() override;
    WindowsDeliveryProcessor(const WindowsDeliveryProcessor&) = delete;
    WindowsDeliveryProcessor& operator=(const WindowsDeliveryProcessor&) = delete;
    // The program in front now (the focused control's class, the foreground window's, its program).
    static PasteTarget foregroundProgram();
    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override;

    // The clipboard step alone, for the copy buttons: the same Win32 write as a delivery's (Windows
    // line breaks, the private formats), a busy clipboard asked again without blocking the event
    // loop. Throws DeliveryException.
    static QCoro::Task<void> writeClipboard(QString text, bool keepOutOfHistory);

private:
    struct RestoreState;
    DeliveryDelays _delays;
    std::unique_ptr<RestoreState> _restore;
};

} // namespace tidewick
