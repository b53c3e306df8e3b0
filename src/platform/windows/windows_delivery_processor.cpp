#include "platform/windows/windows_delivery_processor.h"

#include "platform/clipboard_restore_notes.h"
#include "platform/win32/clipboard_restore.h"
#include "platform/win32/delivery_error.h"
#include "platform/win32/windows_delivery.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>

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

// The longest the clipboard's previous content is read for before our text replaces it.
constexpr std::chrono::milliseconds snapshotLimit{250};
constexpr std::chrono::milliseconds snapshotPoll{5};

// An armed restore, stepped by a timer of the event loop until it is finished; it tells the run log
// once what became of it.
class RestoreTicker final : public QObject {
public:
    RestoreTicker(win32::ClipboardOwner& owner, win32::ClipboardSnapshot snapshot, long long pasteMs,
                  qint64 deliveryId, std::function<void(bool, QString)> note)
        : _restore(owner, std::move(snapshot), static_cast<long long>(::GetTickCount64()), pasteMs),
          _deliveryId(deliveryId), _note(std::move(note)) {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &RestoreTicker::tick);
        _timer.start(0);
    }

    // A newer delivery writes the clipboard: the snapshot, when carried on (see PendingRestore).
    std::optional<win32::ClipboardSnapshot> supersede(bool carry) {
        _timer.stop();
        std::string line;
        std::optional<win32::ClipboardSnapshot> carried = _restore.supersede(carry, line);
        if (!line.empty() && _note)
            _note(false, restore_notes::notRestored(_deliveryId, QString::fromStdString(line)));
        return carried;
    }

private:
    void tick() {
        const win32::PendingRestore::Step step = _restore.step(static_cast<long long>(::GetTickCount64()));
        if (!step.finished) {
            _timer.start(step.waitMs);
            return;
        }
        if (!_note)
            return;
        if (step.restored)
            _note(false, restore_notes::restored(_deliveryId, QString::fromStdString(step.line)));
        else
            _note(false, restore_notes::notRestored(_deliveryId, QString::fromStdString(step.line)));
    }

    win32::PendingRestore _restore;
    qint64 _deliveryId;
    std::function<void(bool, QString)> _note;
    QTimer _timer;
};

// The clipboard's content in all its formats, read on a worker thread while the event loop runs.
QCoro::Task<win32::ClipboardSnapshotOutcome> readSnapshot() {
    auto read = std::make_shared<win32::ClipboardSnapshotRead>();
    QElapsedTimer waited;
    waited.start();
    while (!read->done()) {
        if (waited.elapsed() >= snapshotLimit.count())
            co_return win32::ClipboardSnapshotOutcome{
                std::nullopt, "原有内容未能在 " + std::to_string(snapshotLimit.count()) + " 毫秒内读完"};
        co_await waitWithoutBlocking(snapshotPoll);
    }
    co_return read->take();
}

} // namespace

// The clipboard owner window (on the GUI thread, made on first use) and the restore waiting for the
// target's read, if any.
struct WindowsDeliveryProcessor::RestoreState {
    std::unique_ptr<win32::ClipboardOwner> owner;
    std::unique_ptr<RestoreTicker> pending; // destroyed before the owner
};

WindowsDeliveryProcessor::WindowsDeliveryProcessor(DeliveryDelays delays)
    : _delays(delays), _restore(std::make_unique<RestoreState>()) {}

WindowsDeliveryProcessor::~WindowsDeliveryProcessor() = default;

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
    // The clipboard's content before this text, for a restore after the paste.
    const bool wantsRestore = options.restoreClipboard && !options.manualCopy && !options.typeText;
    const auto restoreNote = [&options, deliveryId](bool warning, const QString& why) {
        if (options.restoreNote)
            options.restoreNote(warning, restore_notes::notRestored(deliveryId, why));
    };
    RestoreState& state = *_restore;
    std::optional<win32::ClipboardSnapshot> before;
    if (state.pending) {
        // A restore still waiting gives way: what the clipboard held before that text is what comes
        // back after this one.
        before = state.pending->supersede(wantsRestore);
        state.pending.reset();
    }
    if (wantsRestore && !before) {
        win32::ClipboardSnapshotOutcome read = co_await readSnapshot();
        before = std::move(read.snapshot);
        if (!before)
            restoreNote(true, restore_notes::unreadable(QString::fromStdString(read.failure)));
    }
    if (before && !state.owner)
        state.owner = std::make_unique<win32::ClipboardOwner>();
    if (before && !state.owner->window()) {
        restoreNote(true, QStringLiteral("无法创建剪贴板所有者窗口，文本留在剪贴板"));
        before.reset();
    }
    win32::ClipboardOwner* owner = before ? state.owner.get() : nullptr;
    win32::WindowsDeliveryOptions steps{
        .pasteShortcut = options.pasteShortcut.toStdWString(),
        .autoEnter = options.autoEnter,
        .manualCopy = options.manualCopy,
        .typeText = options.typeText,
        .keepOutOfClipboardHistory = options.keepOutOfClipboardHistory,
        .choosePaste = ruleChooser(options.pasteRules, options.pasteShortcut),
        .clipboardOwner = owner,
    };
    if (sinceLastKeys().isValid()) {
        const qint64 left = clipboardSettleMs - sinceLastKeys().elapsed();
        if (left > 0)
            co_await waitWithoutBlocking(std::chrono::milliseconds(left));
    }
    const bool sendsKeys = !options.manualCopy;
    win32::DeliveryRun run(text.toStdWString(), std::move(steps), win32::Win32DeliveryApis::system(),
                           options.interrupted);
    // Our text, rendered when first read, is put there for real on every path that arms no restore.
    struct RenderUnlessArmed {
        win32::ClipboardOwner* owner;
        bool armed = false;
        ~RenderUnlessArmed() {
            if (owner && !armed)
                owner->renderNow();
        }
    } render{owner};
    struct KeysSent {
        bool sendsKeys;
        ~KeysSent() {
            if (sendsKeys)
                sinceLastKeys().start();
        }
    } keysSent{sendsKeys};
    long long pasteMs = 0; // when the paste chord went out
    for (;;) {
        std::optional<win32::DeliveryPause> pause;
        try {
            const long long stepMs = static_cast<long long>(::GetTickCount64());
            pause = run.advance();
            if (pasteMs == 0 && run.chordSent())
                pasteMs = stepMs;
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
    if (before && result.clipboardWritten) {
        if (result.manualCopy)
            restoreNote(false, QStringLiteral("按规则仅复制，文本留在剪贴板"));
        else if (!run.chordSent())
            restoreNote(false, QStringLiteral("未用粘贴快捷键粘贴，文本留在剪贴板"));
        else if (result.focusUncertain)
            restoreNote(false, restore_notes::focusUnconfirmed());
        else if (!owner->stillOurs())
            restoreNote(false, restore_notes::copiedMeanwhile());
        else {
            state.pending = std::make_unique<RestoreTicker>(*owner, std::move(*before), pasteMs, deliveryId,
                                                            options.restoreNote);
            render.armed = true;
        }
    }
    co_return result;
}

} // namespace tidewick
