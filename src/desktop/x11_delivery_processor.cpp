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

void X11DeliveryProcessor::sendPasteChord(bool ctrlV) {
    Connection& x = connection();
    const auto send = [&](KeySym keysym, const char* name, bool press) {
        const KeyCode code = XKeysymToKeycode(x.display, keysym);
        if (code == 0 || !XTestFakeKeyEvent(x.display, code, press ? True : False, CurrentTime))
            throw DeliveryException(QStringLiteral("模拟按键失败 keysym=") + QLatin1String(name));
    };
    send(XK_Control_L, "Control_L", true);
    if (!ctrlV)
        send(XK_Shift_L, "Shift_L", true);
    send(XK_v, "v", true);
    send(XK_v, "v", false);
    if (!ctrlV)
        send(XK_Shift_L, "Shift_L", false);
    send(XK_Control_L, "Control_L", false);
    XFlush(x.display);
}

void X11DeliveryProcessor::sendEnter() {
    Connection& x = connection();
    const KeyCode code = XKeysymToKeycode(x.display, XK_Return);
    for (const bool press : {true, false}) {
        if (code == 0 || !XTestFakeKeyEvent(x.display, code, press ? True : False, CurrentTime))
            throw DeliveryException(QStringLiteral("模拟按键失败 keysym=Return"));
    }
    XFlush(x.display);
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

    co_await waitWithoutBlocking(_delays.beforePaste);
    sendPasteChord(options.pasteShortcut == QLatin1String("ctrl_v"));
    if (options.autoEnter) {
        co_await waitWithoutBlocking(_delays.beforeEnter);
        sendEnter();
    }
    co_return DeliveryResult{true, false, !focus.editable, focus.reason};
}

} // namespace tidewick
