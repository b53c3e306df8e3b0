// Delivery on Wayland sessions: a headless sway with a Wayland-native terminal (foot) as the target,
// small compositors of our own that offer no usable protocol or refuse it, and a remote-desktop portal
// of our own on the private session bus (the test runs under scripts/with-dbus, with-xvfb, with-sway).
#include "platform/desktop_delivery_processor.h"
#include "platform/linux/wayland_delivery_processor.h"
#include "test_support.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <wayland-server.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace tidewick;
using namespace Qt::StringLiterals;
using tidewick::test::isolatedEnvironment;
using tidewick::test::kPatienceMs;
using tidewick::test::runTask;

namespace {

const QString kFocusUnknown = u"Wayland 会话无法确认焦点控件是否可编辑"_s;
const QString kHintLimit =
    u"剪贴板经 wl-copy 写入，它只能以一种文本类型提供内容，无法附带不留剪贴板历史的标记"_s;
// The private session bus of these tests offers no accessibility bus.
const QString noAccessibilityBus =
    QStringLiteral("无障碍总线: 不可用（会话总线上没有无障碍总线），无法确认焦点控件是否可编辑");

// A result of keys that went out, with the note on the chord it names.
DeliveryResult withNote(DeliveryResult result, const QString& note) {
    result.pasteNote = note;
    return result;
}

// ---- A compositor of our own ----

// Interfaces that have the names of the protocols the tools need but no requests: a client that binds
// one gets a protocol error, as from a compositor that refuses the protocol.
const wl_interface refusedDataControl = {"zwlr_data_control_manager_v1", 2, 0, nullptr, 0, nullptr};
const wl_interface refusedVirtualKeyboard = {"zwp_virtual_keyboard_manager_v1", 1, 0, nullptr, 0, nullptr};

void bindRefused(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, static_cast<const wl_interface*>(data), int(version), id);
    if (resource)
        wl_resource_post_error(resource, 0, "this compositor refuses the protocol");
}

void bindOutput(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource_create(client, &wl_output_interface, int(version), id);
}

const struct wl_seat_interface seatRequests = {
    [](wl_client*, wl_resource*, uint32_t) {}, [](wl_client*, wl_resource*, uint32_t) {},
    [](wl_client*, wl_resource*, uint32_t) {},
    [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }};

void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
    if (!resource)
        return;
    wl_resource_set_implementation(resource, &seatRequests, nullptr, nullptr);
    wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_KEYBOARD);
    if (version >= 2)
        wl_seat_send_name(resource, "seat0");
}

// A Wayland display on its own thread with a seat, an output and, when asked, the two protocols the
// tools need in a form that refuses every client. Its socket lies under this process's runtime folder.
class TinyCompositor {
public:
    explicit TinyCompositor(bool refusing) {
        _display = wl_display_create();
        _name = wl_display_add_socket_auto(_display);
        wl_global_create(_display, &wl_output_interface, 3, nullptr, bindOutput);
        wl_global_create(_display, &wl_seat_interface, 5, nullptr, bindSeat);
        if (refusing) {
            wl_global_create(_display, &refusedDataControl, 1, const_cast<wl_interface*>(&refusedDataControl),
                             bindRefused);
            wl_global_create(_display, &refusedVirtualKeyboard, 1,
                             const_cast<wl_interface*>(&refusedVirtualKeyboard), bindRefused);
        }
        _thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(_display);
            while (!_stop) {
                wl_event_loop_dispatch(loop, 50);
                wl_display_flush_clients(_display);
            }
        });
    }
    ~TinyCompositor() {
        _stop = true;
        _thread.join();
        wl_display_destroy_clients(_display);
        wl_display_destroy(_display);
    }
    TinyCompositor(const TinyCompositor&) = delete;
    TinyCompositor& operator=(const TinyCompositor&) = delete;

    QString name() const { return _name ? QString::fromUtf8(_name) : QString(); }

private:
    wl_display* _display = nullptr;
    const char* _name = nullptr;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// ---- A remote-desktop portal of our own ----

class FakePortalSession final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    bool closed = false;
public Q_SLOTS:
    void Close() { closed = true; }
};

// org.freedesktop.portal.RemoteDesktop as the desktop offers it: every request answers through the
// Response signal of its request object; Start asks the user (a "dialog") unless the restore token
// offered is one it handed out.
class FakeRemoteDesktopPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)
    Q_PROPERTY(uint version READ version)
public:
    struct Key {
        int keysym = 0;
        uint state = 0;
        bool operator==(const Key&) const = default;
    };

    bool consent = true; // what the user answers
    int dialogs = 0;     // how often the user was asked
    int sessionsCreated = 0;
    QVariantMap lastSelect; // the options of the last SelectDevices
    QList<Key> keys;
    QStringList issuedTokens;

    FakeRemoteDesktopPortal()
        : _connection(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tidewick-fake-rd-portal"_s)) {}
    ~FakeRemoteDesktopPortal() override {
        _connection.unregisterService(RemoteDesktopPortal::serviceName);
        _connection.unregisterObject(RemoteDesktopPortal::objectPath);
        for (const QString& path : _sessions.keys())
            _connection.unregisterObject(path);
        qDeleteAll(_sessions);
        QDBusConnection::disconnectFromBus(u"tidewick-fake-rd-portal"_s);
    }
    bool start() {
        // Takes the name from the placeholder (holdPortalName), which gets it back when this ends.
        return _connection.isConnected() &&
               _connection.registerObject(RemoteDesktopPortal::objectPath, this,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllProperties) &&
               _connection.interface()
                       ->registerService(RemoteDesktopPortal::serviceName,
                                         QDBusConnectionInterface::ReplaceExistingService,
                                         QDBusConnectionInterface::DontAllowReplacement)
                       .value() == QDBusConnectionInterface::ServiceRegistered;
    }
    uint availableDeviceTypes() const { return 1 | 2; }
    uint version() const { return 2; }
    bool sessionClosed(const QString& path) const {
        return _sessions.contains(path) && _sessions[path]->closed;
    }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        ++sessionsCreated;
        const QString session = u"/org/freedesktop/portal/desktop/session/"_s + senderPart() + u'/' +
                                options.value(u"session_handle_token"_s).toString();
        auto* object = new FakePortalSession;
        _sessions.insert(session, object);
        _connection.registerObject(session, object, QDBusConnection::ExportAllSlots);
        return respond(options, 0, {{u"session_handle"_s, session}});
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options) {
        lastSelect = options;
        return respond(options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options) {
        const bool restored = issuedTokens.contains(lastSelect.value(u"restore_token"_s).toString());
        if (!restored)
            ++dialogs;
        if (!restored && !consent)
            return respond(options, 1, {});
        QVariantMap results{{u"devices"_s, QVariant::fromValue(uint(1))}};
        if (lastSelect.value(u"persist_mode"_s).toUInt() == 2) {
            issuedTokens.append(u"restore-%1"_s.arg(issuedTokens.size() + 1));
            results.insert(u"restore_token"_s, issuedTokens.last());
        }
        return respond(options, 0, results);
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&, int keysym, uint state) {
        if (!_sessions.contains(session.path()) || _sessions[session.path()]->closed) {
            sendErrorReply(QDBusError::AccessDenied, u"no such session"_s);
            return;
        }
        keys.append({keysym, state});
    }

private:
    QString senderPart() const {
        QString sender = message().service().mid(1);
        return sender.replace(u'.', u'_');
    }
    // The request object's path, and its Response once the call has returned.
    QDBusObjectPath respond(const QVariantMap& options, uint code, const QVariantMap& results) {
        const QString request = u"/org/freedesktop/portal/desktop/request/"_s + senderPart() + u'/' +
                                options.value(u"handle_token"_s).toString();
        QTimer::singleShot(0, this, [this, request, code, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
            signal << code << results;
            _connection.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection _connection;
    QMap<QString, FakePortalSession*> _sessions;
};

// Owns the portal's name on the private bus with nothing behind it, so that asking for the portal
// finds none instead of starting the desktop's real one (which would then hold the name that the
// portal of our own needs); a FakeRemoteDesktopPortal takes the name over while it runs.
void holdPortalName() {
    static QDBusConnection placeholder =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tidewick-portal-placeholder"_s);
    static const bool held =
        placeholder.interface()
            ->registerService(RemoteDesktopPortal::serviceName, QDBusConnectionInterface::QueueService,
                              QDBusConnectionInterface::AllowReplacement)
            .isValid();
    (void)held;
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

// PATH holds only the named tools (links to where they are installed) while this lives.
class ToolsOnlyPath {
public:
    explicit ToolsOnlyPath(const QStringList& tools) : _old(qgetenv("PATH")) {
        for (const QString& tool : tools) {
            const QString found = QStandardPaths::findExecutable(tool);
            if (!found.isEmpty())
                QFile::link(found, _dir.filePath(tool));
        }
        qputenv("PATH", QFile::encodeName(_dir.path()));
    }
    ~ToolsOnlyPath() { qputenv("PATH", _old); }
    ToolsOnlyPath(const ToolsOnlyPath&) = delete;
    ToolsOnlyPath& operator=(const ToolsOnlyPath&) = delete;

private:
    QByteArray _old;
    QTemporaryDir _dir;
};

// Keysyms the portal sees.
constexpr int kControl = 0xffe3, kShift = 0xffe1, kV = 0x76, kReturn = 0xff0d;

} // namespace

// ---- Compositors of our own and the portal ----

class WaylandWithoutSway : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under scripts/with-dbus";
        holdPortalName();
        // wl_display_add_socket_auto needs a runtime folder; a private one for the whole program when the
        // caller has none.
        static QTemporaryDir runtime;
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            ASSERT_TRUE(runtime.isValid());
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
        ASSERT_FALSE(QGuiApplication::platformName().isEmpty());
        // These compositors have no clipboard for wl-paste to read; without the tools the X
        // clipboard (the test runs on xcb, as on XWayland) is what the processor trusts.
        _path.emplace(QStringList());
    }
    std::optional<ToolsOnlyPath> _path;
    WaylandDeliveryProcessor::Settings settingsFor(const TinyCompositor& compositor) {
        WaylandDeliveryProcessor::Settings settings;
        settings.waylandDisplay = compositor.name();
        settings.portalTokenPath = _state.filePath(u"remote-desktop-token"_s);
        settings.delays = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        return settings;
    }
    QTemporaryDir _state;
};

TEST_F(WaylandWithoutSway, NoUsablePathCopiesAndSaysWhy) {
    TinyCompositor compositor(false);
    ASSERT_FALSE(compositor.name().isEmpty());
    WaylandDeliveryProcessor processor(settingsFor(compositor));
    const WaylandDeliveryPlan plan = runTask(processor.plan());
    EXPECT_EQ(plan.keys, WaylandKeyPath::None);
    EXPECT_EQ(plan.reason, u"合成器不提供虚拟键盘协议，桌面也没有可用的远程桌面门户"_s);

    const QString text = u"无法粘贴时\n仍然复制"_s;
    const DeliveryResult result = runTask(processor.process(text, 1, DeliveryOptions{}));
    EXPECT_EQ(result, (DeliveryResult{true, true, false, plan.reason}));
    EXPECT_EQ(clipboardText(), text);
    // Through Qt's clipboard the text carries the hint that keeps it out of clipboard managers,
    // unless the user wants it kept; typing has no path either.
    const auto hinted = [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return data && data->hasFormat(u"x-kde-passwordManagerHint"_s);
    };
    EXPECT_TRUE(QTest::qWaitFor(hinted, kPatienceMs));
    DeliveryOptions kept;
    kept.keepOutOfClipboardHistory = false;
    kept.typeText = true;
    EXPECT_EQ(runTask(processor.process(u"留在历史里"_s, 2, kept)),
              (DeliveryResult{true, true, false, plan.reason}));
    EXPECT_EQ(clipboardText(), u"留在历史里"_s);
    EXPECT_FALSE(hinted());

    // The start-up lines name the session type and the path.
    QProcessEnvironment environment;
    environment.insert(u"WAYLAND_DISPLAY"_s, compositor.name());
    environment.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    DesktopDeliveryProcessor desktop(DesktopEnvironment::fromEnvironment(environment));
    EXPECT_EQ(
        runTask(desktop.startupReport()),
        (QStringList{
            u"会话类型: wayland"_s,
            u"投递方式: 仅复制到剪贴板并提醒手动粘贴（合成器不提供虚拟键盘协议，桌面也没有可用的远程桌面门户）"_s,
            noAccessibilityBus}));
}

TEST_F(WaylandWithoutSway, CompositorThatRefusesTheProtocolFailsClearlyAndKeepsTheText) {
    _path.reset();
    if (QStandardPaths::findExecutable(u"wl-copy"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"wtype"_s).isEmpty())
        GTEST_SKIP() << "wl-clipboard and wtype are not installed (scripts/install-deps installs them)";
    TinyCompositor compositor(true);
    WaylandDeliveryProcessor processor(settingsFor(compositor));
    const WaylandDeliveryPlan plan = runTask(processor.plan());
    EXPECT_EQ(plan.keys, WaylandKeyPath::VirtualKeyboard);
    EXPECT_TRUE(plan.dataControl);

    const QString text = u"被拒绝的协议"_s;
    try {
        runTask(processor.process(text, 2, DeliveryOptions{}));
        ADD_FAILURE() << "a refused protocol must fail the delivery";
    } catch (const DeliveryException& e) {
        // wl-copy leaves the work to a process of its own; its read-back meets the refusal.
        EXPECT_TRUE(e.message().startsWith(u"写入剪贴板失败：wl-"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"this compositor refuses the protocol"_s))
            << e.message().toStdString();
    }
    EXPECT_EQ(clipboardText(), text); // still there to paste by hand
}

TEST_F(WaylandWithoutSway, QtClipboardIsNotClaimedWhenTheReaderCannotReadIt) {
    _path.reset();
    if (QStandardPaths::findExecutable(u"wl-paste"_s).isEmpty())
        GTEST_SKIP() << "wl-clipboard is not installed (scripts/install-deps installs it)";
    _path.emplace(QStringList{u"wl-paste"_s});
    TinyCompositor compositor(false);
    WaylandDeliveryProcessor processor(settingsFor(compositor));
    try {
        runTask(processor.process(u"读不回来"_s, 8, DeliveryOptions{}));
        ADD_FAILURE() << "a clipboard that cannot be read back must fail the delivery";
    } catch (const DeliveryException& e) {
        EXPECT_TRUE(e.message().startsWith(u"写入剪贴板失败：无法读回剪贴板：wl-paste 失败"_s))
            << e.message().toStdString();
    }
}

TEST_F(WaylandWithoutSway, PortalAsksOnceSendsTheChordAndKeepsItsPermission) {
    FakeRemoteDesktopPortal portal;
    ASSERT_TRUE(portal.start());
    TinyCompositor compositor(false);
    const QString tokenPath = _state.filePath(u"remote-desktop-token"_s);
    {
        WaylandDeliveryProcessor processor(settingsFor(compositor));
        const WaylandDeliveryPlan plan = runTask(processor.plan());
        ASSERT_EQ(plan.keys, WaylandKeyPath::RemoteDesktopPortal);
        EXPECT_EQ(plan.portalVersion, 2u);

        DeliveryOptions options;
        options.pasteShortcut = u"ctrl_v"_s;
        options.autoEnter = true;
        const QString text = u"门户\n第二行"_s;
        EXPECT_EQ(runTask(processor.process(text, 3, options)),
                  withNote({true, false, true, kFocusUnknown},
                           u"按终端设置使用 Ctrl+V（Wayland 无法识别前台程序）"_s));
        EXPECT_EQ(clipboardText(), text);
        using Key = FakeRemoteDesktopPortal::Key;
        EXPECT_EQ(portal.keys,
                  (QList<Key>{{kControl, 1}, {kV, 1}, {kV, 0}, {kControl, 0}, {kReturn, 1}, {kReturn, 0}}));
        EXPECT_EQ(portal.dialogs, 1);
        EXPECT_EQ(portal.lastSelect.value(u"types"_s).toUInt(), 1u);
        EXPECT_EQ(portal.lastSelect.value(u"persist_mode"_s).toUInt(), 2u);

        // The open session serves the next delivery without asking again.
        portal.keys.clear();
        runTask(processor.process(u"再一次"_s, 4, DeliveryOptions{}));
        EXPECT_EQ(portal.keys,
                  (QList<Key>{{kControl, 1}, {kShift, 1}, {kV, 1}, {kV, 0}, {kShift, 0}, {kControl, 0}}));
        EXPECT_EQ(portal.sessionsCreated, 1);
        EXPECT_EQ(portal.dialogs, 1);
    }
    // The permission is kept for the owner only and offered after a restart: no second question.
    QFile token(tokenPath);
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    EXPECT_EQ(token.readAll(), QByteArray("restore-1"));
    EXPECT_EQ(token.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    token.close();

    WaylandDeliveryProcessor restarted(settingsFor(compositor));
    runTask(restarted.process(u"重启以后"_s, 5, DeliveryOptions{}));
    EXPECT_EQ(portal.lastSelect.value(u"restore_token"_s).toString(), u"restore-1"_s);
    EXPECT_EQ(portal.dialogs, 1);
    EXPECT_EQ(portal.sessionsCreated, 2);
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    EXPECT_EQ(token.readAll(), QByteArray("restore-2")); // each grant hands out a new token
}

TEST_F(WaylandWithoutSway, DeclinedPortalDialogFailsClearlyAndKeepsTheText) {
    FakeRemoteDesktopPortal portal;
    ASSERT_TRUE(portal.start());
    portal.consent = false;
    TinyCompositor compositor(false);
    WaylandDeliveryProcessor processor(settingsFor(compositor));
    const QString text = u"不要粘贴"_s;
    const auto deliver = [&] {
        try {
            runTask(processor.process(text, 6, DeliveryOptions{}));
        } catch (const DeliveryException& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(deliver(), u"用户拒绝了远程桌面授权，无法自动粘贴；内容已复制到剪贴板，请手动粘贴"_s);
    EXPECT_TRUE(portal.keys.isEmpty());
    EXPECT_EQ(clipboardText(), text);
    EXPECT_FALSE(QFile::exists(_state.filePath(u"remote-desktop-token"_s)));

    // The user may change their mind: the next delivery asks again.
    portal.consent = true;
    EXPECT_EQ(deliver(), QString());
    EXPECT_EQ(portal.dialogs, 2);
    EXPECT_EQ(portal.keys.size(), 6);
}

TEST_F(WaylandWithoutSway, PortalDoesNotTypeAndSaysSo) {
    FakeRemoteDesktopPortal portal;
    ASSERT_TRUE(portal.start());
    TinyCompositor compositor(false);
    WaylandDeliveryProcessor processor(settingsFor(compositor));
    DeliveryOptions options;
    options.typeText = true;
    const QString text = u"键入不了"_s;
    try {
        runTask(processor.process(text, 7, options));
        ADD_FAILURE() << "typing through the portal must fail the delivery";
    } catch (const DeliveryException& e) {
        EXPECT_EQ(e.message(), u"此桌面不支持模拟键入；文本已在剪贴板，请手动粘贴"_s);
        EXPECT_EQ(e.manualPasteReason(), u"此桌面不支持模拟键入。"_s);
    }
    EXPECT_TRUE(portal.keys.isEmpty());
    EXPECT_EQ(clipboardText(), text);
}

// ---- Headless sway with a Wayland-native target ----

class SwayDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = qEnvironmentVariable("TIDEWICK_SWAY_UNAVAILABLE"); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        for (const char* tool : {"foot", "wtype", "wl-copy", "wl-paste", "swaymsg"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(_dir.isValid());
        holdPortalName();
    }
    void TearDown() override {
        if (_foot.state() != QProcess::NotRunning) {
            _foot.kill();
            _foot.waitForFinished(kPatienceMs);
        }
    }

    // foot with a shell that writes what it is typed to a file, focused on sway's only output.
    bool startTarget() {
        _foot.setProgram(u"foot"_s);
        _foot.setArguments({u"--app-id"_s, u"tidewick-target"_s, u"sh"_s, u"-c"_s,
                            u"stty -echo; exec cat > \"$0\""_s, output()});
        _foot.setProcessEnvironment(isolatedEnvironment(_dir.filePath(u"foot-home"_s)));
        _foot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _foot.setStandardOutputFile(QProcess::nullDevice());
        _foot.start();
        return waitForFocus("tidewick-target");
    }
    // Until sway reports the focus on a view with this app id. (A headless sway has no keyboard, so
    // the client hears of its focus only when our virtual keyboard types.)
    static bool waitForFocus(const QByteArray& appId) {
        return QTest::qWaitFor(
            [&] {
                QProcess tree;
                tree.start(u"swaymsg"_s, {u"-t"_s, u"get_tree"_s});
                tree.waitForFinished(kPatienceMs);
                const QByteArray json = tree.readAllStandardOutput();
                const qsizetype at = json.indexOf("\"app_id\": \"" + appId + '"');
                if (at < 0)
                    return false;
                const qsizetype nodeStart = json.lastIndexOf("\"id\":", at);
                return json.mid(nodeStart, at - nodeStart).contains("\"focused\": true");
            },
            kPatienceMs);
    }
    QString output() const { return _dir.filePath(u"typed.txt"_s); }
    QString typed() const {
        QFile file(output());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static WaylandDeliveryProcessor::Settings settings() {
        WaylandDeliveryProcessor::Settings s;
        s.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
        return s;
    }

    QTemporaryDir _dir;
    QProcess _foot;
};

TEST_F(SwayDelivery, ChineseTextWithLineBreakArrivesInAWaylandNativeTerminal) {
    ASSERT_TRUE(startTarget());
    WaylandDeliveryProcessor processor(settings());
    const WaylandDeliveryPlan plan = runTask(processor.plan());
    ASSERT_EQ(plan.keys, WaylandKeyPath::VirtualKeyboard) << plan.reason.toStdString();
    EXPECT_TRUE(plan.dataControl);
    EXPECT_EQ(plan.description(), u"虚拟键盘协议 (wtype) + 剪贴板控制协议 (wl-copy)"_s);

    // Manual copy first: nothing may arrive from it, which the next delivery shows.
    DeliveryOptions manual;
    manual.manualCopy = true;
    EXPECT_EQ(runTask(processor.process(u"只复制"_s, 10, manual)),
              (DeliveryResult{true, true, false, u"手动粘贴模式"_s}));

    DeliveryOptions options; // Ctrl+Shift+V, the terminal's paste chord
    options.autoEnter = true;
    const QString text = u"潮汐灯芯：第一行\n第二行 ✓"_s;
    EXPECT_EQ(runTask(processor.process(text, 11, options)),
              withNote({true, false, true, kFocusUnknown},
                       u"按终端设置使用 Ctrl+Shift+V（Wayland 无法识别前台程序）"_s));
    const QString expected = text + u'\n';
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == expected; }, kPatienceMs)) << typed().toStdString();

    QProcess paste;
    paste.start(u"wl-paste"_s, {u"--no-newline"_s});
    ASSERT_TRUE(paste.waitForFinished(kPatienceMs));
    EXPECT_EQ(QString::fromUtf8(paste.readAllStandardOutput()), text);

    // The receiver's own start-up lines on this session.
    QProcessEnvironment environment;
    environment.insert(u"WAYLAND_DISPLAY"_s, qEnvironmentVariable("WAYLAND_DISPLAY"));
    DesktopDeliveryProcessor desktop(DesktopEnvironment::fromEnvironment(environment));
    EXPECT_EQ(
        runTask(desktop.startupReport()),
        (QStringList{u"会话类型: wayland"_s, u"投递方式: 虚拟键盘协议 (wtype) + 剪贴板控制协议 (wl-copy)"_s,
                     u"不留剪贴板历史: 此桌面无法实现（"_s + kHintLimit + u"）"_s, noAccessibilityBus}));
    // The menu entry hears the same from the writer.
    EXPECT_EQ(desktop.clipboardHistoryHintLimit(), kHintLimit);
}

TEST_F(SwayDelivery, QtClipboardTheCompositorDoesNotHoldFailsTheDeliveryAndSendsNoKeys) {
    ASSERT_TRUE(startTarget());
    // What the user copied last, on the compositor's clipboard.
    QProcess copy;
    copy.start(QStandardPaths::findExecutable(u"wl-copy"_s), {u"旧的剪贴板内容"_s});
    ASSERT_TRUE(copy.waitForFinished(kPatienceMs));
    const auto compositorClipboard = [wlPaste = QStandardPaths::findExecutable(u"wl-paste"_s)] {
        QProcess paste;
        paste.start(wlPaste, {u"--no-newline"_s, u"--type"_s, u"text/plain;charset=utf-8"_s});
        paste.waitForFinished(kPatienceMs);
        return QString::fromUtf8(paste.readAllStandardOutput());
    };
    ASSERT_EQ(compositorClipboard(), u"旧的剪贴板内容"_s);

    // Without wl-copy the text goes through Qt's clipboard, which this client believes it holds while
    // the compositor never took it (this client has no focus on it).
    ToolsOnlyPath path({u"wl-paste"_s, u"wtype"_s, u"swaymsg"_s});
    WaylandDeliveryProcessor processor(settings());
    const QString refused =
        u"写入剪贴板失败：剪贴板中不是收到的文本，合成器没有接受本程序的剪贴板内容（本程序窗口没有焦点时常见）"_s;
    const auto deliver = [&](const DeliveryOptions& options) {
        try {
            runTask(processor.process(u"新的文本"_s, 30, options));
        } catch (const DeliveryException& e) {
            return e.message();
        }
        return QString();
    };
    // Copy only (no key path): never "copied" while the clipboard holds something else.
    ASSERT_EQ(runTask(processor.plan()).keys, WaylandKeyPath::None);
    EXPECT_EQ(deliver(DeliveryOptions{}), refused);

    // With the portal as key path: no chord, which would paste the old content.
    FakeRemoteDesktopPortal portal;
    ASSERT_TRUE(portal.start());
    ASSERT_EQ(runTask(processor.plan()).keys, WaylandKeyPath::RemoteDesktopPortal);
    DeliveryOptions options;
    options.autoEnter = true;
    EXPECT_EQ(deliver(options), refused);
    EXPECT_TRUE(portal.keys.isEmpty());
    EXPECT_EQ(portal.dialogs, 0);
    EXPECT_EQ(typed(), QString());
}

// A GTK text view as a Wayland-native client (app id "gtk_type_target.py"): it reports
// "TEXT <base64>" on each change (the target of the X11 typing tests too). A terminal would not do here: it
// reads Shift+Enter, the typed line break, as an escape sequence.
class GtkWaylandTarget {
public:
    GtkWaylandTarget() {
        // A home of its own, with the runtime folder that GTK's Wayland backend needs to start.
        QProcessEnvironment environment = isolatedEnvironment(_home.path());
        environment.insert(u"GDK_BACKEND"_s, u"wayland"_s);
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine())
                _lines.append(QString::fromUtf8(_process.readLine()).trimmed());
        });
        _process.start(QStringLiteral(TIDEWICK_GTK_TARGET), QStringList());
    }
    ~GtkWaylandTarget() {
        _process.kill();
        _process.waitForFinished(kPatienceMs);
    }
    QString waitForText(const QString& expected) {
        (void)QTest::qWaitFor([&] { return text() == expected; }, kPatienceMs);
        return text();
    }
    QString text() const {
        for (auto it = _lines.crbegin(); it != _lines.crend(); ++it) {
            if (it->startsWith(u"TEXT "_s))
                return QString::fromUtf8(QByteArray::fromBase64(it->mid(5).toLatin1()));
        }
        return {};
    }

private:
    QTemporaryDir _home;
    QProcess _process;
    QStringList _lines;
};

TEST_F(SwayDelivery, TypingModeTypesEveryCharacterAndStopsForANewMessage) {
    GtkWaylandTarget target;
    ASSERT_TRUE(waitForFocus("gtk_type_target.py"));
    WaylandDeliveryProcessor processor(settings());
    ASSERT_EQ(runTask(processor.plan()).keys, WaylandKeyPath::VirtualKeyboard);

    // A line longer than one run of wtype, characters outside the basic plane, a tab and both kinds
    // of line break; Enter at the end.
    const QString longLine = QString(u"潮汐"_s).repeated(150);
    const QString text = u"第一行 😀𝄞\tend\r\n"_s + longLine + u"\n\n最后"_s;
    DeliveryOptions options;
    options.typeText = true;
    options.autoEnter = true;
    EXPECT_EQ(runTask(processor.process(text, 20, options)),
              withNote({true, false, true, kFocusUnknown}, u"按本地粘贴模式模拟键入"_s));
    const QString expected = u"第一行 😀𝄞\tend\n"_s + longLine + u"\n\n最后\n"_s;
    EXPECT_EQ(target.waitForText(expected), expected);

    // A newer message stops the typing between runs; what was typed is said, the text is on the clipboard.
    int asked = 0;
    options.autoEnter = false;
    options.interrupted = [&] { return ++asked > 1 ? TypingStop::NewMessage : TypingStop::NotStopped; };
    try {
        runTask(processor.process(longLine, 21, options));
        ADD_FAILURE() << "an interrupted typing must fail the delivery";
    } catch (const DeliveryException& e) {
        EXPECT_EQ(e.message(), u"模拟键入被新消息打断，已输入 256/300 个字符；全文已在剪贴板"_s);
    }
    EXPECT_EQ(target.waitForText(expected + longLine.left(256)), expected + longLine.left(256));
    QProcess paste;
    paste.start(u"wl-paste"_s, {u"--no-newline"_s});
    ASSERT_TRUE(paste.waitForFinished(kPatienceMs));
    EXPECT_EQ(QString::fromUtf8(paste.readAllStandardOutput()), longLine);
}

#include "wayland_delivery_test.moc"
