#include "platform/win32/windows_delivery.h"

#include "platform/blank_text.h"
#include "platform/delivery_target.h"
#include "platform/win32/delivery_error.h"

namespace tidewick::win32 {

std::wstring systemExecutableOf(HWND window) {
    DWORD processId = 0;
    if (!window || !::GetWindowThreadProcessId(window, &processId) || processId == 0)
        return {};
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const BOOL ok = ::QueryFullProcessImageNameW(process, 0, path, &size);
    ::CloseHandle(process);
    if (!ok)
        return {};
    const std::wstring full(path, size);
    const size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

namespace {

std::wstring classNameOf(const FocusApi& api, HWND window) {
    if (!window)
        return {};
    wchar_t name[256] = {};
    const int length = api.getClassName(window, name, 256);
    return length > 0 ? std::wstring(name, size_t(length)) : std::wstring();
}

WindowsPasteTarget targetOf(const Win32DeliveryApis& apis, const FocusTarget& target) {
    return {classNameOf(apis.focus, target.focus), classNameOf(apis.focus, target.foreground),
            apis.executableOf ? apis.executableOf(target.foreground) : std::wstring()};
}

} // namespace

WindowsPasteTarget programInFront(const Win32DeliveryApis& apis) {
    return targetOf(apis, currentFocusTarget(apis.focus));
}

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
        if (_chord == WindowsPasteChoice::Kind::ShiftInsert)
            sendShiftInsert(_keys);
        else
            sendPasteChord(_chord == WindowsPasteChoice::Kind::CtrlV, _keys);
        _chordSent = true;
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
    _clipboardWrite.emplace(_text, _options.keepOutOfClipboardHistory, _options.clipboardOwner);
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
    _chord = isCtrlV(_options.pasteShortcut) ? WindowsPasteChoice::Kind::CtrlV
                                             : WindowsPasteChoice::Kind::CtrlShiftV;
    if (_options.choosePaste && !_options.typeText) {
        const WindowsPasteChoice choice = _options.choosePaste(targetOf(_apis, _target));
        _outcome.pasteNote = choice.note;
        if (choice.kind == WindowsPasteChoice::Kind::CopyOnly) {
            _outcome.manualCopy = true;
            _outcome.focusUncertain = false;
            _outcome.detail = choice.note;
            return std::nullopt;
        }
        if (choice.kind == WindowsPasteChoice::Kind::TypeText)
            _options.typeText = true;
        else
            _chord = choice.kind;
    }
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
