#include "platform/linux/x11_delivery_processor.h"

#include "platform/blank_text.h"
#include "platform/clipboard_restore_notes.h"
#include "platform/delivery_target.h"
#include "platform/linux/accessibility_focus.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/linux/x11_clipboard_restore.h"
#include "platform/typed_text.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QMimeData>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// They include Xlib, whose macros must come after Qt's headers.
#include "platform/linux/x11_typing_keymap.h"
#include "platform/linux/x11_window_identity.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace tidewick {

namespace {

// Xlib reports a failed request (a window that vanished meanwhile) through a process-wide handler
// whose default ends the process; while ours is installed, errors are only counted.
int xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : _display(display) {
        xErrors = 0;
        _previous = XSetErrorHandler(countXError);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    ~XErrorTrap() {
        XSync(_display, False);
        XSetErrorHandler(_previous);
    }
    bool failed() {
        XSync(_display, False);
        return xErrors > 0;
    }

private:
    Display* _display;
    int (*_previous)(Display*, XErrorEvent*) = nullptr;
};

// Every key event of a delivery goes through one KeyPresser, which keeps the list of the keys it holds
// down: a key joins the list once its press was queued and leaves it once its release was. A key pressed
// here is never left down for the whole desktop: a chord that fails lets go of every held key before the
// failure is reported, and so does the destructor.
class KeyPresser {
public:
    explicit KeyPresser(Display* display) : _display(display) {}
    ~KeyPresser() { releaseAll(); }
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;

    // Throws DeliveryException "模拟按键失败 keysym=<name>" when the key has no key code or XTEST
    // refuses the event; the list of held keys is then unchanged.
    void press(KeySym keysym, const char* name) {
        _held.reserve(_held.size() + 1); // the press must not go out unrecorded
        _held.push_back(send(keysym, name, true));
    }
    void release(KeySym keysym, const char* name) {
        const KeyCode code = send(keysym, name, false);
        if (const auto it = std::find(_held.rbegin(), _held.rend(), code); it != _held.rend())
            _held.erase(std::next(it).base());
    }

    // A key given by its code (a character's key), pressed and released. Throws DeliveryException
    // "模拟键入失败" when XTEST refuses the event; the list of held keys is then unchanged.
    void tap(KeyCode code) {
        _held.reserve(_held.size() + 1);
        if (!XTestFakeKeyEvent(_display, code, True, CurrentTime))
            throw DeliveryException(QStringLiteral("模拟键入失败"));
        _held.push_back(code);
        if (!XTestFakeKeyEvent(_display, code, False, CurrentTime))
            throw DeliveryException(QStringLiteral("模拟键入失败"));
        _held.pop_back();
    }
    // The release of a key this presser did not press (a modifier the user still holds).
    void letGo(KeyCode code) {
        if (!XTestFakeKeyEvent(_display, code, False, CurrentTime))
            throw DeliveryException(QStringLiteral("模拟按键失败 keycode=") + QString::number(code));
    }

    // Releases every held key, the last pressed first, and sends the events on their way. A release that
    // fails does not stop the others; never throws.
    void releaseAll() noexcept {
        if (_held.empty())
            return;
        while (!_held.empty()) {
            XTestFakeKeyEvent(_display, _held.back(), False, CurrentTime);
            _held.pop_back();
        }
        XFlush(_display);
    }

private:
    KeyCode send(KeySym keysym, const char* name, bool press) {
        const KeyCode code = XKeysymToKeycode(_display, keysym);
        if (code == 0 || !XTestFakeKeyEvent(_display, code, press ? True : False, CurrentTime))
            throw DeliveryException(QStringLiteral("模拟按键失败 keysym=") + QLatin1String(name));
        return code;
    }

    Display* _display;
    std::vector<KeyCode> _held;
};

// Runs the events of one chord and sends them on their way; on a failure, lets go of what is held
// before the failure leaves.
template <typename Events> void sendChord(Display* display, KeyPresser& keys, Events events) {
    try {
        events();
    } catch (...) {
        keys.releaseAll();
        throw;
    }
    XFlush(display);
}

void sendPasteChord(Display* display, KeyPresser& keys, bool ctrlV) {
    sendChord(display, keys, [&] {
        keys.press(XK_Control_L, "Control_L");
        if (!ctrlV)
            keys.press(XK_Shift_L, "Shift_L");
        keys.press(XK_v, "v");
        keys.release(XK_v, "v");
        if (!ctrlV)
            keys.release(XK_Shift_L, "Shift_L");
        keys.release(XK_Control_L, "Control_L");
    });
}

void sendShiftInsert(Display* display, KeyPresser& keys) {
    sendChord(display, keys, [&] {
        keys.press(XK_Shift_L, "Shift_L");
        keys.press(XK_Insert, "Insert");
        keys.release(XK_Insert, "Insert");
        keys.release(XK_Shift_L, "Shift_L");
    });
}

void sendEnter(Display* display, KeyPresser& keys) {
    sendChord(display, keys, [&] {
        keys.press(XK_Return, "Return");
        keys.release(XK_Return, "Return");
    });
}

// The key codes bound to a modifier (Shift, Lock, Control, Mod1 to Mod5) that are down right now.
std::vector<KeyCode> heldModifierKeys(Display* display) {
    std::vector<KeyCode> held;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return held;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[i];
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) &&
            std::find(held.begin(), held.end(), code) == held.end())
            held.push_back(code);
    }
    XFreeModifiermap(map);
    return held;
}

// One character of a typed text: a key symbol, or a line break (Shift+Return).
struct TypedCharacter {
    KeySym keysym = NoSymbol;
    bool lineBreak = false;
};

std::vector<TypedCharacter> typedCharacters(const QString& text) {
    std::vector<TypedCharacter> characters;
    for (const char32_t c : typedCodePoints(text.toStdU32String())) {
        if (c == U'\n')
            characters.push_back({NoSymbol, true});
        else if (c == U'\t')
            characters.push_back({XK_Tab, false});
        else
            characters.push_back({c < 0x100 ? KeySym(c) : KeySym(0x01000000 | c), false});
    }
    return characters;
}

// Types the text in bursts of key events into `target`, the focus window (see the class comment).
// Throws DeliveryException.
QCoro::Task<void> typeText(Display* display, KeyPresser& keys, const QString& text,
                           const DeliveryOptions& options, Window target) {
    using P = X11DeliveryProcessor;
    const std::vector<TypedCharacter> characters = typedCharacters(text);
    const size_t total = characters.size();
    size_t typed = 0;
    const auto progress = [&] { return QStringLiteral("已输入 %1/%2 个字符").arg(typed).arg(total); };

    int revert = 0;
    x11::TypingKeymap keymap(display);
    std::exception_ptr failure;
    try {
        while (typed < total) {
            if (const TypingStop stop = options.interrupted ? options.interrupted() : TypingStop::NotStopped;
                stop != TypingStop::NotStopped)
                throw DeliveryException(QString::fromStdString(typingStoppedText(stop, typed, total)));
            Window focus = None;
            XGetInputFocus(display, &focus, &revert);
            if (focus != target)
                throw DeliveryException(QStringLiteral("目标窗口已关闭或切换，模拟键入已停止，") +
                                            progress() + QStringLiteral("；全文已在剪贴板"),
                                        QStringLiteral("目标窗口在键入中途关闭或切换，文本未输入完整。"));

            keymap.follow();
            // The next burst: up to burstCharacters, and no more symbols the layout lacks than there
            // are spare codes to put them on.
            std::vector<KeySym> missing;
            size_t end = typed;
            while (end < total && end - typed < P::burstCharacters) {
                const TypedCharacter& c = characters[end];
                if (!c.lineBreak && !keymap.inLayout(c.keysym) &&
                    std::find(missing.begin(), missing.end(), c.keysym) == missing.end()) {
                    if (int(missing.size()) >= keymap.spareCount())
                        break;
                    missing.push_back(c.keysym);
                }
                ++end;
            }
            if (end == typed)
                throw DeliveryException(QStringLiteral("键盘映射中没有空闲键位，无法模拟键入，") +
                                        progress() + QStringLiteral("；全文已在剪贴板"));
            if (keymap.needsEviction(missing)) {
                // Codes change their symbol: let the target handle the keys typed with the old ones.
                XSync(display, False);
                co_await waitWithoutBlocking(P::remapSettle);
            }
            keymap.place(missing);

            sendChord(display, keys, [&] {
                for (size_t i = typed; i < end; ++i) {
                    const TypedCharacter& c = characters[i];
                    if (c.lineBreak) {
                        keys.press(XK_Shift_L, "Shift_L");
                        keys.press(XK_Return, "Return");
                        keys.release(XK_Return, "Return");
                        keys.release(XK_Shift_L, "Shift_L");
                        continue;
                    }
                    const auto place = keymap.find(c.keysym);
                    if (place->shift)
                        keys.press(XK_Shift_L, "Shift_L");
                    keys.tap(place->code);
                    if (place->shift)
                        keys.release(XK_Shift_L, "Shift_L");
                }
            });
            typed = end;
            if (typed < total)
                co_await waitWithoutBlocking(P::typingPause);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    keys.releaseAll();
    if (keymap.changed()) {
        // The target reads the keys it has not handled yet with the map of the moment it handles them:
        // give it time before the borrowed symbols go.
        XSync(display, False);
        co_await waitWithoutBlocking(P::restoreDelay);
        keymap.restore();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

class X11DeliveryProcessor::Connection {
public:
    explicit Connection(Display* display) : display(display) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { XCloseDisplay(display); }
    Display* display;
    bool hasXTest = false;
};

X11DeliveryProcessor::X11DeliveryProcessor(QString displayName, DeliveryDelays delays,
                                           std::shared_ptr<AccessibilityFocus> accessibility)
    : _displayName(std::move(displayName)), _delays(delays), _accessibility(std::move(accessibility)) {}

X11DeliveryProcessor::~X11DeliveryProcessor() = default; // (the restore waiting ends silently)

X11DeliveryProcessor::Connection& X11DeliveryProcessor::connection() {
    if (_connection)
        return *_connection;
    const QByteArray name = _displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        const QString shown = _displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : _displayName;
        throw DeliveryException(QStringLiteral("无法连接 X 显示服务器 DISPLAY=") + shown);
    }
    _connection = std::make_unique<Connection>(display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    _connection->hasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    return *_connection;
}

X11FocusResult X11DeliveryProcessor::detectFocus() {
    Display* display = connection().display;
    _lastTarget = {};
    XErrorTrap trap(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None)
        return {false, QStringLiteral("当前没有前台窗口")};
    const Window root = DefaultRootWindow(display);
    if (focus == PointerRoot || focus == root)
        return {false, QStringLiteral("当前窗口内没有明确焦点控件")};

    // The focus window of a toolkit is often an unnamed child; the class sits on its top-level window.
    QString className;
    QString instance;
    qint64 processId = 0;
    QList<Window> chain;
    Window window = focus;
    for (int depth = 0; depth < 64 && window != None && window != root; ++depth) {
        chain.append(window);
        className = classOf(display, window, &instance);
        if (!className.isEmpty()) {
            processId = processOf(display, window);
            break;
        }
        if (trap.failed())
            break;
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    _lastTarget = {className, instance, executableOf(processId)};
    if (const QString own = ownEditableFocus(chain); !own.isEmpty())
        return {true, QStringLiteral("焦点控件可编辑 class=") + own, processId};
    if (className.isEmpty())
        return {false, QStringLiteral("当前焦点控件类型未知"), processId};
    return {false, QStringLiteral("当前焦点控件不可确认可编辑 class=") + className, processId};
}

PasteTarget X11DeliveryProcessor::programInFront() {
    try {
        (void)detectFocus();
    } catch (const DeliveryException&) {
        return {};
    }
    return _lastTarget;
}

QString X11DeliveryProcessor::ownEditableFocus(const QList<unsigned long>& focusChain) const {
    // Only this process's own widgets can be asked whether they take text, and only when its windows
    // live on the display the keys go to.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    if (!_displayName.isEmpty() && _displayName != qEnvironmentVariable("DISPLAY"))
        return {};
    QWindow* window = QGuiApplication::focusWindow();
    QObject* object = QGuiApplication::focusObject();
    if (!window || !object || !focusChain.contains(static_cast<unsigned long>(window->winId())))
        return {};
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(object, &query);
    if (!query.value(Qt::ImEnabled).toBool() || query.value(Qt::ImReadOnly).toBool())
        return {};
    return QString::fromLatin1(object->metaObject()->className());
}

QCoro::Task<DeliveryResult> X11DeliveryProcessor::process(QString text, qint64 deliveryId,
                                                          DeliveryOptions options) {
    if (isBlankText(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))))
        co_return DeliveryResult{};

    // The clipboard's content before this text, for a restore after the paste.
    const bool wantsRestore = options.restoreClipboard && !options.manualCopy && !options.typeText;
    const auto restoreNote = [&options, deliveryId](bool warning, const QString& why) {
        if (options.restoreNote)
            options.restoreNote(warning, restore_notes::notRestored(deliveryId, why));
    };
    std::optional<ClipboardSnapshot> before;
    QString unreadable;
    if (_restore) {
        // A restore still waiting gives way: what the clipboard held before that text is what comes
        // back after this one.
        before = _restore->supersede(wantsRestore);
        _restore.reset();
    }
    if (wantsRestore && !before) {
        if (QGuiApplication::platformName() != QLatin1String("xcb") ||
            (!_displayName.isEmpty() && _displayName != qEnvironmentVariable("DISPLAY"))) {
            unreadable = QStringLiteral("剪贴板不在本程序的 X 显示上");
        } else {
            ClipboardSnapshotOutcome read = co_await readX11Clipboard(_displayName, snapshotLimit);
            before = std::move(read.snapshot);
            unreadable = read.failure;
        }
    }
    QPointer<WatchedMimeData> ours;
    std::function<QMimeData*()> makeData;
    if (before) {
        makeData = [&ours] {
            auto* data = new WatchedMimeData;
            ours = data;
            return data;
        };
    }
    co_await writeQtClipboard(text, options.keepOutOfClipboardHistory, makeData);
    if (wantsRestore && !before)
        restoreNote(true, restore_notes::unreadable(unreadable));

    if (options.manualCopy)
        co_return DeliveryResult{true, true, false, QStringLiteral("手动粘贴模式")};

    // Keys are needed from here on: fail before any wait when they cannot be sent.
    if (!connection().hasXTest)
        throw DeliveryException(QStringLiteral("X 显示服务器不支持 XTEST 扩展，无法模拟按键"));
    Display* display = connection().display;
    // The window the keys are meant for: the focus of this moment.
    Window target = None;
    int revert = 0;
    XGetInputFocus(display, &target, &revert);
    QElapsedTimer sinceSeen; // monotonic
    sinceSeen.start();
    const X11FocusResult focus = detectFocus();
    // The program in front may need another chord, typing, or only the clipboard.
    const PasteChoice choice =
        options.typeText ? PasteChoice{PasteAction::TypeText, QStringLiteral("按本地粘贴模式模拟键入"), false}
                         : choosePaste(options.pasteRules, _lastTarget, options.pasteShortcut);
    if (choice.action == PasteAction::CopyOnly) {
        if (before)
            restoreNote(false, QStringLiteral("按规则仅复制，文本留在剪贴板"));
        DeliveryResult copied{true, true, false, choice.note};
        copied.pasteNote = choice.note;
        co_return copied;
    }
    if (choice.action == PasteAction::ShiftInsert) {
        // Shift+Insert pastes the PRIMARY selection there: it holds the text as well.
        if (QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard && clipboard->supportsSelection()) {
            auto* data = new QMimeData;
            data->setText(text);
            if (options.keepOutOfClipboardHistory) // as on the clipboard (desktop/qt_clipboard)
                data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
            clipboard->setMimeData(data, QClipboard::Selection);
        }
    }
    // Other programs' controls: the accessibility bus is asked while the wait before the chord runs.
    std::optional<QCoro::Task<AccessibleFocusVerdict>> asked;
    if (!focus.editable && _accessibility && focus.reason != QStringLiteral("当前没有前台窗口"))
        asked.emplace(_accessibility->query(focus.processId));

    KeyPresser keys(display);
    co_await waitWithoutBlocking(_delays.beforePaste);
    // Within the query's own limit, counted from before the wait.
    AccessibleFocusVerdict verdict;
    if (asked)
        verdict = co_await std::move(*asked);

    // Modifiers the user still holds would turn our keys into another shortcut: give the user a moment
    // to let go of them, then let go of what is still down.
    std::vector<KeyCode> held = heldModifierKeys(display);
    for (auto waited = std::chrono::milliseconds(0); !held.empty() && waited < modifierWait;
         waited += modifierPoll) {
        co_await waitWithoutBlocking(modifierPoll);
        held = heldModifierKeys(display);
    }
    if (!held.empty()) {
        sendChord(display, keys, [&] {
            for (const KeyCode code : held)
                keys.letGo(code);
        });
    }

    // No keys into a window that has come to the front meanwhile, nor seconds late.
    const auto checkTarget = [&](bool beforeEnter) {
        Window now = None;
        XGetInputFocus(display, &now, &revert);
        if (now != target) {
            throw beforeEnter ? DeliveryException(QString::fromUtf8(targetSwitchedBeforeEnterError),
                                                  QString::fromUtf8(targetSwitchedBeforeEnterReason))
                              : DeliveryException(QString::fromUtf8(targetSwitchedError),
                                                  QString::fromUtf8(targetSwitchedReason));
        }
        if (sinceSeen.elapsed() > staleKeysMs) {
            throw beforeEnter
                ? DeliveryException(QString::fromUtf8(enterStaleError), QString::fromUtf8(enterStaleReason))
                : DeliveryException(QString::fromUtf8(keysStaleError), QString::fromUtf8(keysStaleReason));
        }
    };
    checkTarget(false);
    if (ours)
        ours->resetReads(); // from here on a read is the target's paste
    if (choice.action == PasteAction::TypeText)
        co_await typeText(display, keys, text, options, target);
    else if (choice.action == PasteAction::ShiftInsert)
        sendShiftInsert(display, keys);
    else
        sendPasteChord(display, keys, choice.action == PasteAction::CtrlV);
    if (options.autoEnter) {
        sinceSeen.restart();
        co_await waitWithoutBlocking(_delays.beforeEnter);
        checkTarget(true);
        sendEnter(display, keys);
    }
    DeliveryResult sent{true, false, !focus.editable, focus.reason};
    if (verdict.kind == AccessibleFocusVerdict::Kind::Editable)
        sent = DeliveryResult{true, false, false, verdict.reason};
    else if (verdict.kind == AccessibleFocusVerdict::Kind::NotEditable)
        sent = DeliveryResult{true, false, true, verdict.reason, true};
    sent.pasteNote = choice.note;
    if (before) {
        if (choice.action != PasteAction::CtrlV && choice.action != PasteAction::CtrlShiftV)
            restoreNote(false, QStringLiteral("未用 Ctrl+V 或 Ctrl+Shift+V 粘贴，文本留在剪贴板"));
        else if (sent.focusUncertain)
            restoreNote(false, restore_notes::focusUnconfirmed());
        else if (!ours)
            restoreNote(false, restore_notes::copiedMeanwhile());
        else
            _restore =
                std::make_unique<ClipboardRestore>(ours, std::move(*before), deliveryId, options.restoreNote);
    }
    co_return sent;
}

} // namespace tidewick
