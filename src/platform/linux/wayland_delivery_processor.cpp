#include "platform/linux/wayland_delivery_processor.h"

#include "core/clipboard_writer.h"
#include "platform/blank_text.h"
#include "platform/clipboard_restore_notes.h"
#include "platform/linux/accessibility_focus.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/linux/wayland_clipboard_restore.h"
#include "platform/linux/wayland_globals.h"
#include "platform/typed_text.h"

#include <QCoro/QCoroProcess>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

const QString virtualKeyboardGlobal = u"zwp_virtual_keyboard_manager_v1"_s;
const QString dataControlGlobal = u"zwlr_data_control_manager_v1"_s;
const QString textType = u"text/plain;charset=utf-8"_s;
const QString focusUnknown = u"Wayland 会话无法确认焦点控件是否可编辑"_s;

// The result of keys that went out, by what the accessibility bus said of the focus.
DeliveryResult sentResult(const std::optional<AccessibleFocusVerdict>& verdict) {
    if (verdict && verdict->kind == AccessibleFocusVerdict::Kind::Editable)
        return DeliveryResult{true, false, false, verdict->reason};
    if (verdict && verdict->kind == AccessibleFocusVerdict::Kind::NotEditable)
        return DeliveryResult{true, false, true, verdict->reason, true};
    return DeliveryResult{true, false, true, focusUnknown};
}
constexpr std::chrono::milliseconds keymapSettle{100};
const QString noRestoreHere = u"此桌面上无法得知目标何时读取了文本，文本留在剪贴板"_s;
// Characters typed by one wtype run (each run waits keymapSettle first); a new message is looked for
// between runs.
constexpr qsizetype typingRunCharacters = 256;

// Keysyms of the keys a delivery presses.
constexpr quint32 keysymControlL = 0xffe3;
constexpr quint32 keysymShiftL = 0xffe1;
constexpr quint32 keysymV = 0x0076;
constexpr quint32 keysymReturn = 0xff0d;

} // namespace

QString WaylandDeliveryPlan::description() const {
    const QString clipboard = dataControl ? u"剪贴板控制协议 (wl-copy)"_s : u"Qt 剪贴板"_s;
    switch (keys) {
    case WaylandKeyPath::VirtualKeyboard:
        return u"虚拟键盘协议 (wtype) + "_s + clipboard;
    case WaylandKeyPath::RemoteDesktopPortal:
        return u"远程桌面门户 (org.freedesktop.portal.RemoteDesktop) + "_s + clipboard;
    case WaylandKeyPath::None:
        break;
    }
    return u"仅复制到剪贴板并提醒手动粘贴（"_s + reason + u"）"_s;
}

WaylandDeliveryProcessor::WaylandDeliveryProcessor(Settings settings) : _settings(std::move(settings)) {}

WaylandDeliveryProcessor::~WaylandDeliveryProcessor() = default;

QString WaylandDeliveryProcessor::clipboardRestoreLimit() const {
    if (!_plan)
        return clipboardRestoreLimitFor(_settings.waylandDisplay);
    if (_plan->keys == WaylandKeyPath::VirtualKeyboard && _plan->dataControl)
        return {};
    return noRestoreHere;
}

QString WaylandDeliveryProcessor::clipboardRestoreLimitFor(const QString& waylandDisplay) {
    for (const QString& tool : {u"wl-copy"_s, u"wl-paste"_s, u"wtype"_s}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return noRestoreHere;
    }
    const WaylandGlobals globals = probeWaylandGlobals(waylandDisplay);
    if (globals.has(dataControlGlobal) && globals.has(virtualKeyboardGlobal))
        return {};
    return noRestoreHere;
}

WaylandClipboardTools WaylandDeliveryProcessor::toolRun() const {
    WaylandClipboardTools tools;
    if (!_settings.waylandDisplay.isEmpty())
        tools.environment.insert(u"WAYLAND_DISPLAY"_s, _settings.waylandDisplay);
    tools.limit = _settings.toolLimit;
    return tools;
}

WaylandClipboardTools WaylandDeliveryProcessor::toolsOf(const WaylandDeliveryPlan& plan) const {
    WaylandClipboardTools tools = toolRun();
    tools.wlCopy = plan.wlCopy;
    tools.wlPaste = plan.wlPaste;
    return tools;
}

QCoro::Task<WaylandDeliveryPlan> WaylandDeliveryProcessor::choosePlan(QString waylandDisplay,
                                                                      QDBusConnection bus) {
    WaylandDeliveryPlan plan;
    const WaylandGlobals globals = probeWaylandGlobals(waylandDisplay);
    plan.wtype = QStandardPaths::findExecutable(u"wtype"_s);
    plan.wlCopy = QStandardPaths::findExecutable(u"wl-copy"_s);
    plan.wlPaste = QStandardPaths::findExecutable(u"wl-paste"_s);
    const bool tools = !plan.wlCopy.isEmpty() && !plan.wlPaste.isEmpty();
    plan.dataControl = globals.has(dataControlGlobal) && tools;
    const bool virtualKeyboard = globals.has(virtualKeyboardGlobal);
    if (virtualKeyboard && plan.dataControl && !plan.wtype.isEmpty()) {
        plan.keys = WaylandKeyPath::VirtualKeyboard;
        co_return plan;
    }

    const RemoteDesktopPortalInfo portal = co_await RemoteDesktopPortal::probe(bus);
    if (portal.available) {
        plan.keys = WaylandKeyPath::RemoteDesktopPortal;
        plan.portalVersion = portal.version;
        co_return plan;
    }

    if (!globals.connected) {
        const QString shown =
            waylandDisplay.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : waylandDisplay;
        plan.reason = u"无法连接 Wayland 合成器 WAYLAND_DISPLAY="_s + shown + u"："_s + globals.error;
    } else if (virtualKeyboard && globals.has(dataControlGlobal)) {
        plan.reason = u"合成器支持虚拟键盘协议，但没有安装 wtype 和 wl-clipboard"_s;
    } else if (virtualKeyboard) {
        plan.reason = u"合成器不提供剪贴板控制协议，桌面也没有可用的远程桌面门户"_s;
    } else {
        plan.reason = u"合成器不提供虚拟键盘协议，桌面也没有可用的远程桌面门户"_s;
    }
    co_return plan;
}

QCoro::Task<WaylandDeliveryPlan> WaylandDeliveryProcessor::plan() {
    if (_plan && _plan->keys != WaylandKeyPath::None) {
        WaylandDeliveryPlan kept = *_plan; // a copy: GCC 12 moves from the operand of co_return
        co_return kept;
    }
    WaylandDeliveryPlan chosen = co_await choosePlan(_settings.waylandDisplay, _settings.bus);
    _plan = chosen;
    co_return chosen;
}

QCoro::Task<QByteArray> WaylandDeliveryProcessor::runTool(QString program, QStringList arguments,
                                                          QByteArray input) {
    const QString name = program.section(u'/', -1);
    const WaylandToolRun run = co_await runWaylandTool(program, toolRun(), arguments, input);
    if (run.timedOut)
        throw DeliveryException(name + u" 在 "_s + QString::number(_settings.toolLimit.count() / 1000) +
                                u" 秒内没有完成"_s);
    if (!run.ok)
        throw DeliveryException(run.failure);
    co_return run.out;
}

QString WaylandDeliveryProcessor::clipboardHistoryHintLimit() const {
    if (!_plan || !_plan->dataControl)
        return {};
    return u"剪贴板经 wl-copy 写入，它只能以一种文本类型提供内容，无法附带不留剪贴板历史的标记"_s;
}

QCoro::Task<void> WaylandDeliveryProcessor::writeClipboard(QString text, bool keepOutOfHistory) {
    const WaylandDeliveryPlan chosen = co_await plan();
    co_await writeClipboardOn(chosen, std::move(text), keepOutOfHistory);
}

QCoro::Task<WaylandDeliveryProcessor::ClipboardTry>
WaylandDeliveryProcessor::tryClipboard(WaylandDeliveryPlan plan, QString text, bool keepOutOfHistory) {
    const QByteArray bytes = text.toUtf8();
    // (Argument lists are built before each co_await: GCC 12 cannot keep an initializer list alive
    // across one.)
    const QStringList copyArguments{u"--type"_s, textType};
    const QStringList pasteArguments{u"--no-newline"_s, u"--type"_s, textType};
    if (plan.dataControl) {
        try {
            co_await runTool(plan.wlCopy, copyArguments, bytes);
        } catch (const DeliveryException& e) {
            co_return ClipboardTry{e.message()};
        }
    } else {
        try {
            if (!trySetQtClipboard(text, keepOutOfHistory))
                co_return ClipboardTry{u"另一个程序立即取走了剪贴板"_s};
        } catch (const DeliveryException& e) {
            co_return ClipboardTry{e.message(), false};
        }
        if (plan.wlPaste.isEmpty()) {
            // On XWayland the X server grants the selection whatever the focus, and the desktop
            // carries it over; Qt's own Wayland clipboard cannot be trusted without a reader.
            if (QGuiApplication::platformName() == u"xcb")
                co_return ClipboardTry{};
            co_return ClipboardTry{u"无法确认剪贴板内容：没有找到 wl-paste（请安装 wl-clipboard）"_s, false};
        }
    }
    // An independent reader proves that the compositor took the selection: wl-copy serves it from a
    // process of its own, and a compositor cancels a selection of a client without focus while Qt
    // still believes it holds it.
    QByteArray back;
    try {
        back = co_await runTool(plan.wlPaste, pasteArguments, QByteArray());
    } catch (const DeliveryException& e) {
        if (plan.dataControl)
            co_return ClipboardTry{e.message()};
        co_return ClipboardTry{u"无法读回剪贴板："_s + e.message()};
    }
    if (back == bytes)
        co_return ClipboardTry{};
    if (plan.dataControl)
        co_return ClipboardTry{u"剪贴板内容与收到的文本不一致"_s};
    co_return ClipboardTry{
        u"剪贴板中不是收到的文本，合成器没有接受本程序的剪贴板内容（本程序窗口没有焦点时常见）"_s};
}

QCoro::Task<void> WaylandDeliveryProcessor::writeClipboardOn(WaylandDeliveryPlan plan, QString text,
                                                             bool keepOutOfHistory) {
    QElapsedTimer clock;
    clock.start();
    ClipboardTry attempt;
    for (;;) {
        attempt = co_await tryClipboard(plan, text, keepOutOfHistory);
        if (attempt.failure.isEmpty())
            co_return;
        if (!attempt.worthRepeating || clock.elapsed() >= clipboardRetryLimit.count())
            break;
        co_await waitWithoutBlocking(clipboardRetryInterval);
    }
    if (plan.dataControl) {
        // The delivery has failed; the text still goes on the clipboard where this process can put
        // it, so that the user can paste it by hand.
        try {
            trySetQtClipboard(text, keepOutOfHistory);
        } catch (const DeliveryException&) {
        }
    }
    throw DeliveryException(u"写入剪贴板失败："_s + attempt.failure);
}

QCoro::Task<void> WaylandDeliveryProcessor::sendPortalKeys(QList<quint32> keysyms) {
    // Pressed in order, released in reverse; whatever was pressed is released on every path.
    QList<quint32> held;
    QPointer<RemoteDesktopPortal> portal(_portal.get());
    std::exception_ptr failure;
    try {
        for (const quint32 keysym : keysyms) {
            co_await _portal->notifyKeysym(keysym, true);
            held.append(keysym);
        }
        while (!held.isEmpty()) {
            co_await _portal->notifyKeysym(held.last(), false);
            held.removeLast();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    while (portal && portal->hasSession() && !held.isEmpty()) {
        try {
            co_await portal->notifyKeysym(held.takeLast(), false);
        } catch (const DeliveryException&) {
            break; // the session is gone, and with it every key it held
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> WaylandDeliveryProcessor::typeWithWtype(QString wtype, QString text,
                                                          DeliveryOptions options) {
    // The text line by line: a line break is typed as Shift+Return, which starts a new line without
    // sending the message.
    QList<std::u32string> lines{std::u32string()};
    const std::u32string points = typedCodePoints(text.toStdU32String());
    const qsizetype total = qsizetype(points.size());
    for (const char32_t c : points) {
        if (c == U'\n')
            lines.append(std::u32string());
        else
            lines.last().push_back(c);
    }
    qsizetype typed = 0;
    const auto progress = [&] { return u"已输入 %1/%2 个字符"_s.arg(typed).arg(total); };
    const QString settle = QString::number(keymapSettle.count());

    // One run per piece of a line (the text on standard input, never in the arguments), ending with
    // the line break when the piece ends its line.
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const std::u32string& piece = lines[line];
        const bool breakAfter = line + 1 < lines.size();
        size_t from = 0;
        do {
            if (const TypingStop stop = options.interrupted ? options.interrupted() : TypingStop::NotStopped;
                stop != TypingStop::NotStopped)
                throw DeliveryException(
                    QString::fromStdString(typingStoppedText(stop, size_t(typed), size_t(total))));
            const size_t count = std::min(piece.size() - from, size_t(typingRunCharacters));
            const bool last = from + count == piece.size();
            QStringList arguments{u"-s"_s, settle};
            if (count > 0)
                arguments << u"-"_s;
            if (last && breakAfter)
                arguments << u"-M"_s << u"shift"_s << u"-k"_s << u"Return"_s << u"-m"_s << u"shift"_s;
            if (arguments.size() > 2) {
                const QByteArray input = QString::fromStdU32String(piece.substr(from, count)).toUtf8();
                try {
                    co_await runTool(wtype, arguments, input);
                } catch (const DeliveryException& e) {
                    throw DeliveryException(u"模拟键入失败："_s + e.message() + u"，"_s + progress() +
                                            u"；全文已在剪贴板"_s);
                }
            }
            typed += qsizetype(count) + (last && breakAfter ? 1 : 0);
            from += count;
        } while (from < piece.size());
    }
    if (options.autoEnter) {
        const auto wait = std::max(keymapSettle, _settings.delays.beforeEnter);
        const QStringList enter{u"-s"_s, QString::number(wait.count()), u"-k"_s, u"Return"_s};
        try {
            co_await runTool(wtype, enter, QByteArray());
        } catch (const DeliveryException& e) {
            throw DeliveryException(u"模拟按键失败："_s + e.message());
        }
    }
}

QCoro::Task<DeliveryResult> WaylandDeliveryProcessor::process(QString text, qint64 deliveryId,
                                                              DeliveryOptions options) {
    Q_UNUSED(deliveryId);
    if (isBlankText(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))))
        co_return DeliveryResult{};

    const WaylandDeliveryPlan chosen = co_await plan();
    // The clipboard's content before this text, for a restore after the paste: only a paste through
    // wtype with the clipboard in wl-copy's hands can tell when the target has read the text.
    const bool wantsRestore = options.restoreClipboard && !options.manualCopy && !options.typeText &&
                              chosen.dataControl && chosen.keys == WaylandKeyPath::VirtualKeyboard;
    const auto restoreNote = [&options, deliveryId](bool warning, const QString& why) {
        if (options.restoreNote)
            options.restoreNote(warning, restore_notes::notRestored(deliveryId, why));
    };
    std::optional<ClipboardSnapshot> before;
    if (_restore) {
        // A restore still waiting gives way: what the clipboard held before that text is what comes
        // back after this one.
        before = _restore->supersede(wantsRestore);
        _restore.reset();
    }
    QString unreadable;
    if (wantsRestore && !before) {
        ClipboardSnapshotOutcome read = co_await readWaylandClipboard(toolsOf(chosen));
        before = std::move(read.snapshot);
        unreadable = read.failure;
    }
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QProcess> holder;
    QString unwatched;
    if (before) {
        WatchedCopy watched = co_await writeWatchedCopy(toolsOf(chosen), bytes);
        holder = std::move(watched.process);
        unwatched = watched.failure;
    }
    if (!holder)
        co_await writeClipboardOn(chosen, text, options.keepOutOfClipboardHistory);
    _holder.reset(); // (a holder of an earlier delivery: replaced by this text)
    if (wantsRestore && !before)
        restoreNote(true, restore_notes::unreadable(unreadable));
    else if (before && !holder)
        restoreNote(true, u"wl-copy 未能写入可观察的剪贴板内容（"_s + unwatched + u"），文本留在剪贴板"_s);
    if (options.manualCopy)
        co_return DeliveryResult{true, true, false, u"手动粘贴模式"_s};
    if (chosen.keys == WaylandKeyPath::None)
        co_return DeliveryResult{true, true, false, chosen.reason};

    // The focus is asked about (within the query's limit) while the keys get ready.
    std::optional<QCoro::Task<AccessibleFocusVerdict>> asked;
    if (_settings.accessibility && chosen.keys == WaylandKeyPath::VirtualKeyboard)
        asked.emplace(_settings.accessibility->query());
    if (options.typeText && chosen.keys == WaylandKeyPath::VirtualKeyboard) {
        AccessibleFocusVerdict verdict;
        if (asked)
            verdict = co_await std::move(*asked);
        co_await typeWithWtype(chosen.wtype, text, options);
        DeliveryResult sent = sentResult(verdict);
        sent.pasteNote = u"按本地粘贴模式模拟键入"_s;
        co_return sent;
    }
    if (options.typeText) {
        // The portal takes keysyms only in the desktop's keyboard layout and drops the others without
        // a word, so typed text could arrive with holes; the user pastes by hand instead.
        throw DeliveryException(u"此桌面不支持模拟键入；文本已在剪贴板，请手动粘贴"_s,
                                u"此桌面不支持模拟键入。"_s);
    }

    const bool ctrlV = options.pasteShortcut == u"ctrl_v"_s;
    // The program in front cannot be named on Wayland: the configured chord always.
    const QString note =
        u"按终端设置使用 "_s + (ctrlV ? u"Ctrl+V"_s : u"Ctrl+Shift+V"_s) + u"（Wayland 无法识别前台程序）"_s;
    if (chosen.keys == WaylandKeyPath::VirtualKeyboard) {
        co_await waitWithoutBlocking(_settings.delays.beforePaste);
        AccessibleFocusVerdict verdict;
        if (asked)
            verdict = co_await std::move(*asked);
        // Our text goes to a paste-once wl-copy only for a paste into a control known to take text;
        // otherwise it stays on the clipboard for as long as the user wants it.
        std::unique_ptr<QProcess> pasteOnce;
        if (holder) {
            const bool editable = verdict.kind == AccessibleFocusVerdict::Kind::Editable;
            QString why = restore_notes::focusUnconfirmed();
            if (editable) {
                WatchedCopy once = co_await handOverToPasteOnce(toolsOf(chosen), bytes, holder.get());
                pasteOnce = std::move(once.process);
                why = once.failure + u"，文本留在剪贴板"_s;
            }
            if (!pasteOnce) {
                restoreNote(false, why);
                if (const QString failed = co_await copyToStay(toolsOf(chosen), bytes); !failed.isEmpty()) {
                    restoreNote(true, failed);
                    _holder = std::move(holder); // still serving the text
                }
            }
            // Replaced on the compositor: it ends by itself in a moment.
            if (holder && holder->state() != QProcess::NotRunning)
                co_await qCoro(*holder).waitForFinished(watchedCopyLimit);
            if (holder && holder->state() != QProcess::NotRunning) {
                holder->kill();
                holder->waitForFinished(1000);
            }
            holder.reset();
        }
        // One wtype run for the chord and Enter: each run brings a virtual keyboard with a keymap of its
        // own, and a compositor may drop the first key that follows a new keymap, so the run first
        // lets the keymap settle. The wait before Enter happens inside the run.
        const auto ms = [](std::chrono::milliseconds wait) { return QString::number(wait.count()); };
        QStringList keys{u"-s"_s, ms(keymapSettle), u"-M"_s, u"ctrl"_s};
        if (!ctrlV)
            keys << u"-M"_s << u"shift"_s;
        keys << u"-k"_s << u"v"_s;
        if (!ctrlV)
            keys << u"-m"_s << u"shift"_s;
        keys << u"-m"_s << u"ctrl"_s;
        if (options.autoEnter)
            keys << u"-s"_s << ms(_settings.delays.beforeEnter) << u"-k"_s << u"Return"_s;
        std::exception_ptr failed;
        try {
            co_await runTool(chosen.wtype, keys, QByteArray());
        } catch (const DeliveryException& e) {
            failed = std::make_exception_ptr(DeliveryException(u"模拟按键失败："_s + e.message()));
        }
        if (failed) {
            if (pasteOnce) {
                // The user pastes by hand: the text must stay however often it is read.
                restoreNote(false, u"按键未能发出，文本留在剪贴板"_s);
                co_await copyToStay(toolsOf(chosen), bytes);
                pasteOnce.reset();
            }
            std::rethrow_exception(failed);
        }
        if (pasteOnce)
            _restore =
                std::make_unique<WaylandClipboardRestore>(std::move(pasteOnce), bytes, std::move(*before),
                                                          deliveryId, toolsOf(chosen), options.restoreNote);
        DeliveryResult sent = sentResult(verdict);
        sent.pasteNote = note;
        co_return sent;
    }

    if (!_portal) {
        RemoteDesktopPortal::Settings portal;
        portal.tokenPath = _settings.portalTokenPath;
        portal.consentLimit = _settings.consentLimit;
        portal.persist = chosen.portalVersion >= 2;
        _portal = std::make_unique<RemoteDesktopPortal>(_settings.bus, portal);
    }
    co_await _portal->ensureSession(); // asks the user the first time
    if (_settings.accessibility)
        asked.emplace(_settings.accessibility->query());
    co_await waitWithoutBlocking(_settings.delays.beforePaste);
    AccessibleFocusVerdict verdict;
    if (asked)
        verdict = co_await std::move(*asked);
    QList<quint32> chord{keysymControlL};
    if (!ctrlV)
        chord.append(keysymShiftL);
    chord.append(keysymV);
    co_await sendPortalKeys(chord);
    if (options.autoEnter) {
        co_await waitWithoutBlocking(_settings.delays.beforeEnter);
        const QList<quint32> enter{keysymReturn};
        co_await sendPortalKeys(enter);
    }
    DeliveryResult sent = sentResult(verdict);
    sent.pasteNote = note;
    co_return sent;
}

} // namespace tidewick
