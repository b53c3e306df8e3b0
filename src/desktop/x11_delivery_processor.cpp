#include "desktop/x11_delivery_processor.h"

#include "desktop/blank_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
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

QString classOf(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    QString name = hint.res_class ? QString::fromLocal8Bit(hint.res_class) : QString();
    if (name.isEmpty() && hint.res_name)
        name = QString::fromLocal8Bit(hint.res_name);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return name;
}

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

void sendEnter(Display* display, KeyPresser& keys) {
    sendChord(display, keys, [&] {
        keys.press(XK_Return, "Return");
        keys.release(XK_Return, "Return");
    });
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

X11DeliveryProcessor::X11DeliveryProcessor(QString displayName, DeliveryDelays delays)
    : _displayName(std::move(displayName)), _delays(delays) {}

X11DeliveryProcessor::~X11DeliveryProcessor() = default;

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
    QList<Window> chain;
    Window window = focus;
    for (int depth = 0; depth < 64 && window != None && window != root; ++depth) {
        chain.append(window);
        className = classOf(display, window);
        if (!className.isEmpty() || trap.failed())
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
    if (const QString own = ownEditableFocus(chain); !own.isEmpty())
        return {true, QStringLiteral("焦点控件可编辑 class=") + own};
    if (className.isEmpty())
        return {false, QStringLiteral("当前焦点控件类型未知")};
    return {false, QStringLiteral("当前焦点控件不可确认可编辑 class=") + className};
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
    Q_UNUSED(deliveryId);
    if (isBlankText(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))))
        co_return DeliveryResult{};

    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QClipboard* clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        throw DeliveryException(QStringLiteral("剪贴板不可用"));
    clipboard->setText(text, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        throw DeliveryException(QStringLiteral("写入剪贴板失败"));

    if (options.manualCopy)
        co_return DeliveryResult{true, true, false, QStringLiteral("手动粘贴模式")};

    // Keys are needed from here on: fail before any wait when they cannot be sent.
    if (!connection().hasXTest)
        throw DeliveryException(QStringLiteral("X 显示服务器不支持 XTEST 扩展，无法模拟按键"));
    const X11FocusResult focus = detectFocus();

    Display* display = connection().display;
    KeyPresser keys(display);
    co_await waitWithoutBlocking(_delays.beforePaste);
    sendPasteChord(display, keys, options.pasteShortcut == QLatin1String("ctrl_v"));
    if (options.autoEnter) {
        co_await waitWithoutBlocking(_delays.beforeEnter);
        sendEnter(display, keys);
    }
    co_return DeliveryResult{true, false, !focus.editable, focus.reason};
}

} // namespace tidewick
