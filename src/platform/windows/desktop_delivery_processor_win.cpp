#include "platform/desktop_delivery_processor.h"

#include "platform/windows/windows_delivery_processor.h"

namespace tidewick {

DesktopDeliveryProcessor::DesktopDeliveryProcessor(DesktopEnvironment environment, QString stateFolder)
    : _environment(std::move(environment)), _stateFolder(std::move(stateFolder)) {}

DesktopDeliveryProcessor::~DesktopDeliveryProcessor() = default;

QCoro::Task<DeliveryResult> DesktopDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    // Kept: a restore of the clipboard may still be waiting for the target's read.
    if (!_platform)
        _platform = std::make_unique<WindowsDeliveryProcessor>();
    co_return co_await _platform->process(std::move(text), deliveryId, std::move(options));
}

QCoro::Task<void> DesktopDeliveryProcessor::writeClipboard(QString text, bool keepOutOfHistory) {
    co_await WindowsDeliveryProcessor::writeClipboard(std::move(text), keepOutOfHistory);
}

PasteTarget DesktopDeliveryProcessor::programInFront() {
    return WindowsDeliveryProcessor::foregroundProgram();
}

QString DesktopDeliveryProcessor::clipboardHistoryHintLimit() const {
    return {};
}

QString DesktopDeliveryProcessor::clipboardRestoreLimit() const {
    return {}; // delayed rendering tells when the target reads the text (windows_delivery_processor)
}

} // namespace tidewick
