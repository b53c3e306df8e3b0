#include "platform/desktop_delivery_processor.h"

#include "platform/windows/windows_delivery_processor.h"

namespace tidewick {

DesktopDeliveryProcessor::DesktopDeliveryProcessor(DesktopEnvironment environment, QString stateFolder)
    : _environment(std::move(environment)), _stateFolder(std::move(stateFolder)) {}

DesktopDeliveryProcessor::~DesktopDeliveryProcessor() = default;

QCoro::Task<DeliveryResult> DesktopDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    WindowsDeliveryProcessor processor;
    co_return co_await processor.process(std::move(text), deliveryId, std::move(options));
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
    return QStringLiteral("此桌面上还无法得知目标何时读取了文本，文本留在剪贴板");
}

} // namespace tidewick
