#pragma once

#include "core/delivery_processor.h"
#include "platform/delivery_delay.h"

namespace tidewick {

// Delivery on Windows: runs the Win32 steps of platform/win32/windows_delivery.h with the 80 ms and
// 40 ms waits as non-blocking delays. Holds no state.
class WindowsDeliveryProcessor final : public DeliveryProcessor {
public:
    explicit WindowsDeliveryProcessor(DeliveryDelays delays = {}) : _delays(delays) {}
    // The program in front now (the focused control's class, the foreground window's, its program).
    static PasteTarget foregroundProgram();
    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override;

    // The clipboard step alone, for the copy buttons: the same Win32 write as a delivery's (Windows
    // line breaks, the private formats), a busy clipboard asked again without blocking the event
    // loop. Throws DeliveryException.
    static QCoro::Task<void> writeClipboard(QString text, bool keepOutOfHistory);

private:
    DeliveryDelays _delays;
};

} // namespace tidewick
