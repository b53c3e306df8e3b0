#include "platform/windows/windows_delivery_processor.h"

#include "platform/win32/delivery_error.h"
#include "platform/win32/windows_delivery.h"

#include <QElapsedTimer>

#include <chrono>

namespace tidewick {

namespace {

DeliveryResult toResult(const win32::WindowsDeliveryOutcome& outcome) {
    DeliveryResult result;
    result.clipboardWritten = outcome.clipboardWritten;
    result.manualCopy = outcome.manualCopy;
    result.focusUncertain = outcome.focusUncertain;
    result.detail = QString::fromStdWString(outcome.detail);
    result.pasteNote = QString::fromStdWString(outcome.pasteNote);
    return result;
}

// The receiver's paste rules, asked by the Win32 steps once they know the program in front.
std::function<win32::WindowsPasteChoice(const win32::WindowsPasteTarget&)>
ruleChooser(QList<PasteRule> rules, QString pasteShortcut) {
    return [rules = std::move(rules),
            pasteShortcut = std::move(pasteShortcut)](const win32::WindowsPasteTarget& t) {
        const PasteChoice choice =
            choosePaste(rules,
                        {QString::fromStdWString(t.focusClass), QString::fromStdWString(t.windowClass),
                         QString::fromStdWString(t.executable)},
                        pasteShortcut);
        using Kind = win32::WindowsPasteChoice::Kind;
        Kind kind = Kind::CtrlShiftV;
        switch (choice.action) {
        case PasteAction::CtrlV:
            kind = Kind::CtrlV;
            break;
        case PasteAction::CtrlShiftV:
            kind = Kind::CtrlShiftV;
            break;
        case PasteAction::ShiftInsert:
            kind = Kind::ShiftInsert;
            break;
        case PasteAction::TypeText:
            kind = Kind::TypeText;
            break;
        case PasteAction::CopyOnly:
            kind = Kind::CopyOnly;
            break;
        }
        return win32::WindowsPasteChoice{kind, choice.note.toStdWString()};
    };
}

DeliveryException toException(const win32::DeliveryError& error) {
    if (const auto* manual = dynamic_cast<const win32::ManualPasteNeeded*>(&error))
        return DeliveryException(QString::fromUtf8(error.what()), QString::fromUtf8(manual->reason()));
    return DeliveryException(QString::fromUtf8(error.what()));
}

// A target reads the clipboard when it handles the paste chord, which may be a moment after the keys
// went out: a delivery that follows at once would replace the text under it (the target pastes the next
// text, or the previous one twice). The next delivery's clipboard write waits until the previous keys are
// this old.
constexpr qint64 clipboardSettleMs = 150;

QElapsedTimer& sinceLastKeys() {
    static QElapsedTimer timer;
    return timer;
}

} // namespace

PasteTarget WindowsDeliveryProcessor::foregroundProgram() {
    const win32::WindowsPasteTarget target = win32::programInFront(win32::Win32DeliveryApis::system());
    return {QString::fromStdWString(target.focusClass), QString::fromStdWString(target.windowClass),
            QString::fromStdWString(target.executable)};
}

QCoro::Task<void> WindowsDeliveryProcessor::writeClipboard(QString text, bool keepOutOfHistory) {
    win32::ClipboardWrite write(text.toStdWString(), keepOutOfHistory);
    const win32::ClipboardApi api = win32::ClipboardApi::system();
    for (;;) {
        std::optional<int> busy;
        try {
            busy = write.attempt(api);
        } catch (const win32::DeliveryError& error) {
            throw toException(error);
        }
        if (!busy)
            co_return;
        co_await waitWithoutBlocking(std::chrono::milliseconds(*busy));
    }
}

QCoro::Task<DeliveryResult> WindowsDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    Q_UNUSED(deliveryId);
    win32::WindowsDeliveryOptions steps{
        .pasteShortcut = options.pasteShortcut.toStdWString(),
        .autoEnter = options.autoEnter,
        .manualCopy = options.manualCopy,
        .typeText = options.typeText,
        .keepOutOfClipboardHistory = options.keepOutOfClipboardHistory,
        .choosePaste = ruleChooser(options.pasteRules, options.pasteShortcut),
    };
    if (sinceLastKeys().isValid()) {
        const qint64 left = clipboardSettleMs - sinceLastKeys().elapsed();
        if (left > 0)
            co_await waitWithoutBlocking(std::chrono::milliseconds(left));
    }
    const bool sendsKeys = !options.manualCopy;
    win32::DeliveryRun run(text.toStdWString(), std::move(steps), win32::Win32DeliveryApis::system(),
                           options.interrupted);
    struct KeysSent {
        bool sendsKeys;
        ~KeysSent() {
            if (sendsKeys)
                sinceLastKeys().start();
        }
    } keysSent{sendsKeys};
    for (;;) {
        std::optional<win32::DeliveryPause> pause;
        try {
            pause = run.advance();
        } catch (const win32::DeliveryError& error) {
            throw toException(error);
        }
        if (!pause)
            break;
        switch (pause->kind) {
        case win32::DeliveryPause::Kind::BeforeKeys:
            co_await waitWithoutBlocking(_delays.beforePaste);
            break;
        case win32::DeliveryPause::Kind::BeforeEnter:
            co_await waitWithoutBlocking(_delays.beforeEnter);
            break;
        default:
            co_await waitWithoutBlocking(std::chrono::milliseconds(pause->ms));
            break;
        }
    }
    DeliveryResult result = toResult(run.outcome());
    if (options.typeText && !options.manualCopy && result.pasteNote.isEmpty() && !result.manualCopy)
        result.pasteNote = QStringLiteral("按本地粘贴模式模拟键入");
    co_return result;
}

} // namespace tidewick
