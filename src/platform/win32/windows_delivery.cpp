#include "platform/win32/windows_delivery.h"

#include "platform/blank_text.h"
#include "platform/delivery_target.h"
#include "platform/win32/delivery_error.h"

namespace tidewick::win32 {

Win32DeliveryApis Win32DeliveryApis::system() {
    return {ClipboardApi::system(), FocusApi::system(), systemSendInput(), systemKeyState(),
            IntegrityApi::system()};
}

DeliveryRun::DeliveryRun(std::wstring text, WindowsDeliveryOptions options, Win32DeliveryApis apis,
                         std::function<TypingStop()> interrupted)
    : _text(std::move(text)), _options(std::move(options)), _apis(std::move(apis)),
      _interrupted(std::move(interrupted)), _keys(_apis.sendInput) {}

std::optional<DeliveryPause> DeliveryRun::advance() {
    switch (_stage) {
    case Stage::Start:
        return start();
    case Stage::Clipboard:
        if (const std::optional<int> busy = _clipboardWrite->attempt(_apis.clipboard))
            return DeliveryPause{DeliveryPause::Kind::ClipboardBusy, *busy};
        return afterClipboard();
    case Stage::Modifiers: {
        const std::vector<WORD> held = heldModifiers(_apis.keyState);
        if (!held.empty() && _modifierPolls * modifierPollMs < modifierWaitMs) {
            ++_modifierPolls;
            return DeliveryPause{DeliveryPause::Kind::ModifierPoll, modifierPollMs};
        }
        // Still down after the wait: let go of them, so that they do not turn our keys into a shortcut.
        if (!held.empty())
            releaseStrayModifiers(held, _keys);
        checkTarget(false);
        _stage = _options.typeText ? Stage::Typing : Stage::Keys;
        if (_options.typeText)
            _typer.emplace(_text);
        return advance();
    }
    case Stage::Keys:
        sendPasteChord(isCtrlV(_options.pasteShortcut), _keys);
        return afterKeys();
    case Stage::Typing: {
        if (const TypingStop stop = _interrupted ? _interrupted() : TypingStop::NotStopped;
            stop != TypingStop::NotStopped)
            throw DeliveryError(
                typingStoppedText(stop, _typer->typedCharacters(), _typer->totalCharacters()));
        if (_apis.focus.getForegroundWindow() != _target.foreground) {
            throw ManualPasteNeeded("目标窗口已关闭或切换，模拟键入已停止，" + _typer->progressText() +
                                        "；全文已在剪贴板",
                                    "目标窗口在键入中途关闭或切换，文本未输入完整。");
        }
        _typer->typeBurst(_keys);
        if (!_typer->done())
            return DeliveryPause{DeliveryPause::Kind::BetweenBursts, typingPauseMs};
        return afterKeys();
    }
    case Stage::Enter:
        checkTarget(true);
        sendEnter(_keys);
        _stage = Stage::Done;
        return std::nullopt;
    case Stage::Done:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DeliveryPause> DeliveryRun::start() {
    _stage = Stage::Done;
    if (isBlankText(std::wstring_view(_text)))
        return std::nullopt;
    _clipboardWrite.emplace(_text, _options.keepOutOfClipboardHistory);
    _stage = Stage::Clipboard;
    return advance();
}

std::optional<DeliveryPause> DeliveryRun::afterClipboard() {
    _stage = Stage::Done;
    if (_options.manualCopy) {
        _outcome = {
            .clipboardWritten = true, .manualCopy = true, .focusUncertain = false, .detail = L"手动粘贴模式"};
        return std::nullopt;
    }
    _target = currentFocusTarget(_apis.focus);
    _lastSeenMs = _apis.milliseconds();
    const EditableFocusResult focus = detectEditableFocus(_apis.focus);
    _outcome = {.clipboardWritten = true,
                .manualCopy = false,
                .focusUncertain = !focus.editable,
                .detail = focus.reason};
    // Keys sent to a window of a higher integrity level vanish without an error.
    if (runsAboveUs(_apis.focus.getForegroundWindow(), _apis.integrity))
        throw ManualPasteNeeded(elevatedTargetError, elevatedTargetReason);
    _stage = Stage::Modifiers;
    return DeliveryPause{DeliveryPause::Kind::BeforeKeys, pasteDelayMs};
}

void DeliveryRun::checkTarget(bool beforeEnter) const {
    if (currentFocusTarget(_apis.focus) != _target) {
        throw beforeEnter ? ManualPasteNeeded(targetSwitchedBeforeEnterError, targetSwitchedBeforeEnterReason)
                          : ManualPasteNeeded(targetSwitchedError, targetSwitchedReason);
    }
    if (_apis.milliseconds() - _lastSeenMs > staleKeysMs) {
        throw beforeEnter ? ManualPasteNeeded(enterStaleError, enterStaleReason)
                          : ManualPasteNeeded(keysStaleError, keysStaleReason);
    }
}

std::optional<DeliveryPause> DeliveryRun::afterKeys() {
    _lastSeenMs = _apis.milliseconds();
    if (!_options.autoEnter) {
        _stage = Stage::Done;
        return std::nullopt;
    }
    _stage = Stage::Enter;
    return DeliveryPause{DeliveryPause::Kind::BeforeEnter, enterDelayMs};
}

WindowsDeliveryOutcome deliverText(const std::wstring& text, const WindowsDeliveryOptions& options,
                                   const Win32DeliveryApis& apis, const std::function<void(int)>& wait,
                                   const std::function<TypingStop()>& interrupted) {
    DeliveryRun run(text, options, apis, interrupted);
    while (const std::optional<DeliveryPause> pause = run.advance())
        wait(pause->ms);
    return run.outcome();
}

} // namespace tidewick::win32
