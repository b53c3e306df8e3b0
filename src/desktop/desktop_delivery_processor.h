#pragma once

#include "desktop/delivery_processor.h"
#include "desktop/desktop_environment.h"

#include <memory>

namespace tidewick {

// The receiver's delivery processor: hands every call to the platform's processor.
// Windows: a fresh WindowsDeliveryProcessor per call (the environment is not consulted).
// Linux: the X11 processor, unless TIDEWICK_CLIPBOARD_BACKEND names a backend this build does not
// have ("", "auto" and "x11" select X11), in which case every call fails with a DeliveryException.
class DesktopDeliveryProcessor final : public DeliveryProcessor {
public:
    explicit DesktopDeliveryProcessor(DesktopEnvironment environment = DesktopEnvironment::current());
    ~DesktopDeliveryProcessor() override;
    DesktopDeliveryProcessor(const DesktopDeliveryProcessor&) = delete;
    DesktopDeliveryProcessor& operator=(const DesktopDeliveryProcessor&) = delete;

    const DesktopEnvironment& environment() const { return _environment; }

    QCoro::Task<DeliveryResult> process(QString text, qint64 deliveryId, DeliveryOptions options) override;

private:
    DesktopEnvironment _environment;
    std::unique_ptr<DeliveryProcessor> _platform; // kept across calls where the platform holds a connection
};

} // namespace tidewick
