#include "desktop/win32/windows_delivery.h"

#include "desktop/blank_text.h"

namespace tidewick::win32 {

Win32DeliveryApis Win32DeliveryApis::system() {
    return {ClipboardApi::system(), FocusApi::system(), systemSendInput()};
}

PreparedDelivery prepareDelivery(const std::wstring& text, bool manualCopy, const Win32DeliveryApis& apis) {
    if (isBlankText(std::wstring_view(text)))
        return {};
    setClipboardText(text, apis.clipboard);
    if (manualCopy)
        return {{.clipboardWritten = true,
                 .manualCopy = true,
                 .focusUncertain = false,
                 .detail = L"手动粘贴模式"},
                false};
    const EditableFocusResult focus = detectEditableFocus(apis.focus);
    return {{.clipboardWritten = true,
             .manualCopy = false,
             .focusUncertain = !focus.editable,
             .detail = focus.reason},
            true};
}

WindowsDeliveryOutcome deliverText(const std::wstring& text, const WindowsDeliveryOptions& options,
                                   const Win32DeliveryApis& apis, const std::function<void(int)>& wait) {
    PreparedDelivery prepared = prepareDelivery(text, options.manualCopy, apis);
    if (!prepared.sendKeys)
        return prepared.outcome;
    KeyPresser keys(apis.sendInput);
    wait(pasteDelayMs);
    sendPasteChord(isCtrlV(options.pasteShortcut), keys);
    if (options.autoEnter) {
        wait(enterDelayMs);
        sendEnter(keys);
    }
    return prepared.outcome;
}

} // namespace tidewick::win32
