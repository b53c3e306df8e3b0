#include "desktop/desktop_delivery_processor.h"

#include "desktop/x11_delivery_processor.h"

namespace tidewick {

DesktopDeliveryProcessor::DesktopDeliveryProcessor(DesktopEnvironment environment)
    : _environment(std::move(environment)) {}

DesktopDeliveryProcessor::~DesktopDeliveryProcessor() = default;

QCoro::Task<DeliveryResult> DesktopDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    const QString backend = _environment.clipboardBackend().toLower();
    if (!backend.isEmpty() && backend != QLatin1String("auto") && backend != QLatin1String("x11"))
        throw DeliveryException(QStringLiteral("不支持的剪贴板后端 TIDEWICK_CLIPBOARD_BACKEND=") +
                                _environment.clipboardBackend());
    if (!_platform)
        _platform = std::make_unique<X11DeliveryProcessor>(_environment.display());
    co_return co_await _platform->process(std::move(text), deliveryId, std::move(options));
}

} // namespace tidewick
