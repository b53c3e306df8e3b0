// The editable verdict from the accessibility bus, on a private session bus and an Xvfb: GTK windows
// whose focus is an entry, a read-only entry or a button, Chromium pages whose focus is a textarea or a
// button, a session without the accessibility bus, and one whose bus never answers.
#include "accessibility_bus_fixture.h"
#include "platform/linux/accessibility_focus.h"
#include "platform/linux/x11_delivery_processor.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace tidewick;
using namespace Qt::StringLiterals;
using Kind = AccessibleFocusVerdict::Kind;

namespace {

// The GTK focus target (gtk_focus_target.py) as a child process and the lines it reported.
struct FocusTarget : test::ReportingChild {
    explicit FocusTarget(const QString& mode)
        : ReportingChild(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {mode}) {}
    bool waitReady() { return waitFor(u"READY"_s); }
};

// Chromium showing one local page, its tree published on the accessibility bus. The browser and every
// process it starts (zygotes, renderers, utilities) run in a process group of their own, which is
// ended with it.
class ChromiumPage {
public:
    ChromiumPage(const QString& program, const QByteArray& html) {
        const QString page = _dir.filePath(u"page.html"_s);
        _ready = test::writeFile(page, html);
        _process.setProgram(program);
        _process.setArguments({u"--force-renderer-accessibility"_s, u"--no-sandbox"_s,
                               u"--user-data-dir="_s + _dir.filePath(u"profile"_s), u"--no-first-run"_s,
                               u"--disable-gpu"_s, u"--password-store=basic"_s,
                               QUrl::fromLocalFile(page).toString()});
        QProcessEnvironment environment = test::isolatedEnvironment(_dir.filePath(u"home"_s));
        // Chromium joins the accessibility bus only when assistive technology is said to be on (a
        // screen reader sets the bus's IsEnabled; this says the same to this process alone).
        environment.insert(u"ACCESSIBILITY_ENABLED"_s, u"1"_s);
        _process.setProcessEnvironment(environment);
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.setStandardErrorFile(_dir.filePath(u"chromium.log"_s));
        _process.setChildProcessModifier([] { ::setsid(); });
        _process.start();
        _ready = _ready && _process.waitForStarted(test::kPatienceMs);
    }
    ~ChromiumPage() {
        const qint64 group = _process.processId();
        if (group <= 0) {
            return;
        }
        ::kill(static_cast<pid_t>(-group), SIGTERM);
        if (!_process.waitForFinished(test::kPatienceMs)) {
            _process.kill();
            _process.waitForFinished(test::kPatienceMs);
        }
        // Whatever of the browser's own processes outlived it.
        ::kill(static_cast<pid_t>(-group), SIGKILL);
    }
    ChromiumPage(const ChromiumPage&) = delete;
    ChromiumPage& operator=(const ChromiumPage&) = delete;

    bool started() const { return _ready; }
    qint64 processId() const { return _process.processId(); }
    QString log() const { return QString::fromUtf8(test::readFile(_dir.filePath(u"chromium.log"_s))); }

private:
    QTemporaryDir _dir;
    QProcess _process;
    bool _ready = false;
};

DeliveryOptions ctrlV() {
    DeliveryOptions o;
    o.pasteShortcut = u"ctrl_v"_s;
    return o;
}

// A stand-in of the session's accessibility-bus service that takes the question for the bus's address
// and never answers it, as a hung service does.
class SilentBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    explicit SilentBusService(QDBusConnection bus) : _bus(std::move(bus)) {
        _bus.registerObject(u"/org/a11y/bus"_s, this, QDBusConnection::ExportAllSlots);
        _registered = _bus.registerService(u"org.a11y.Bus"_s);
    }
    ~SilentBusService() override {
        _bus.unregisterService(u"org.a11y.Bus"_s);
        _bus.unregisterObject(u"/org/a11y/bus"_s);
    }
    bool registered() const { return _registered; }
    int asked = 0;

public Q_SLOTS:
    QString GetAddress(const QDBusMessage& message) {
        ++asked;
        message.setDelayedReply(true); // and no reply ever follows
        return {};
    }

private:
    QDBusConnection _bus;
    bool _registered = false;
};

} // namespace

TEST(AccessibleVerdict, FollowsTheRoleAndTheStates) {
    constexpr quint32 focused = 1u << 12, editable = 1u << 7;
    constexpr quint32 readOnlyHigh = 1u << (43 - 32);
    struct Case {
        const char* name;
        QString role;
        quint32 low, high;
        Kind kind;
        QString reason;
    };
    const Case cases[] = {
        {"focused entry", u"text"_s, focused | editable, 0, Kind::Editable, u"焦点控件可编辑 role=text"_s},
        {"entry without the focus", u"text"_s, editable, 0, Kind::Unknown, QString()},
        {"read-only yet editable", u"text"_s, focused | editable, readOnlyHigh, Kind::NotEditable,
         u"焦点控件只读 role=text"_s},
        {"button", u"push button"_s, focused, 0, Kind::NotEditable, u"焦点控件不可编辑 role=push button"_s},
        {"terminal", u"terminal"_s, focused, 0, Kind::Editable, u"焦点控件为终端 role=terminal"_s},
        {"a window that publishes only itself", u"frame"_s, focused, 0, Kind::Unknown, QString()},
        {"a canvas drawn by the program", u"drawing area"_s, focused, 0, Kind::Unknown, QString()},
        {"no role", QString(), focused, 0, Kind::Unknown, QString()},
    };
    for (const Case& c : cases) {
        const AccessibleFocusVerdict verdict = AccessibilityFocus::verdictFor(c.role, c.low, c.high);
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
    }
}

// Before the accessibility bus is started: none on the session bus, no session bus, a hung service.
TEST(WithoutAccessibilityBus, TheVerdictStaysUncertainAndSaysWhy) {
    AccessibilityFocus nowhere(QDBusConnection(u"tidewick-no-such-connection"_s));
    EXPECT_FALSE(test::runTask(nowhere.connectBus()));
    EXPECT_EQ(nowhere.failure(), u"没有会话总线"_s);
    EXPECT_EQ(test::runTask(nowhere.query()).kind, Kind::Unknown);

    auto absent = std::make_shared<AccessibilityFocus>();
    EXPECT_FALSE(test::runTask(absent->connectBus()));
    EXPECT_EQ(absent->failure(), u"会话总线上没有无障碍总线"_s);

    // A delivery into a GTK entry is then uncertain, as it always was, and the text arrives.
    FocusTarget target(u"entry"_s);
    ASSERT_TRUE(target.waitReady());
    X11DeliveryProcessor processor({}, {}, absent);
    const DeliveryResult result = test::runTask(processor.process(u"无总线"_s, 1, ctrlV()));
    EXPECT_TRUE(result.focusUncertain);
    EXPECT_FALSE(result.focusNotEditable);
    EXPECT_EQ(result.detail, u"当前焦点控件不可确认可编辑 class=tidewick-focus-target"_s);
    EXPECT_EQ(target.waitForText(u"无总线"_s), u"无总线"_s);
}

TEST(WithoutAccessibilityBus, AServiceThatNeverAnswersEndsTheQueryAtItsLimit) {
    QDBusConnection second =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tidewick-silent-a11y"_s);
    {
        SilentBusService silent(second);
        ASSERT_TRUE(silent.registered());
        AccessibilityFocus focus;
        EXPECT_EQ(test::runTask(focus.query()), AccessibleFocusVerdict{});
        EXPECT_EQ(silent.asked, 1);
        // The question is still open: the query ended at its own limit, not at the call's.
        EXPECT_EQ(focus.failure(), u"无障碍总线未在时限内连接"_s);
        EXPECT_FALSE(focus.reachable());
    }
    QDBusConnection::disconnectFromBus(u"tidewick-silent-a11y"_s);
}

// With the accessibility bus of the session (at-spi2-core's launcher and registry).
class AccessibilityBus : public test::AccessibilityBusTest {};

TEST_F(AccessibilityBus, GtkControlsGetTheirVerdictAndTheTextArrivesWhereItCan) {
    auto focus = std::make_shared<AccessibilityFocus>();
    ASSERT_TRUE(test::runTask(focus->connectBus())) << focus->failure().toStdString();
    struct Case {
        const char* mode;
        bool uncertain, notEditable;
        QString detail;
        bool arrives;
    };
    const Case cases[] = {
        {"entry", false, false, u"焦点控件可编辑 role=text"_s, true},
        {"readonly", true, true, u"焦点控件不可编辑 role=text"_s, false},
        {"button", true, true, u"焦点控件不可编辑 role=push button"_s, false},
    };
    for (const Case& c : cases) {
        FocusTarget target(QString::fromLatin1(c.mode));
        ASSERT_TRUE(target.waitReady()) << c.mode;
        // The window came up a moment ago: the toolkit publishes it once its bridge is on the bus.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return test::runTask(focus->query(target.processId())).kind != Kind::Unknown; },
            test::kPatienceMs))
            << c.mode;
        X11DeliveryProcessor processor({}, {}, focus);
        const QString text = u"无障碍 "_s + QString::fromLatin1(c.mode);
        const DeliveryResult result = test::runTask(processor.process(text, 1, ctrlV()));
        EXPECT_EQ(result.focusUncertain, c.uncertain) << c.mode;
        EXPECT_EQ(result.focusNotEditable, c.notEditable) << c.mode;
        EXPECT_EQ(result.detail, c.detail) << c.mode;
        if (c.arrives) {
            EXPECT_EQ(target.waitForText(text), text) << c.mode;
        }
    }
}

TEST_F(AccessibilityBus, AnotherProcessesFocusIsNeverTakenForTheFocusWindows) {
    auto focus = std::make_shared<AccessibilityFocus>();
    ASSERT_TRUE(test::runTask(focus->connectBus()));
    FocusTarget target(u"entry"_s);
    ASSERT_TRUE(target.waitReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::runTask(focus->query()).kind == Kind::Editable; },
                                test::kPatienceMs));
    EXPECT_EQ(test::runTask(focus->query(target.processId())).kind, Kind::Editable);
    EXPECT_EQ(test::runTask(focus->query(target.processId() + 100000)).kind, Kind::Unknown);
}

TEST_F(AccessibilityBus, ChromiumTextareaIsEditableAndAFocusedButtonIsNot) {
    const QString chromium = QStandardPaths::findExecutable(u"chromium"_s);
    if (chromium.isEmpty()) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }
    auto focus = std::make_shared<AccessibilityFocus>();
    ASSERT_TRUE(test::runTask(focus->connectBus())) << focus->failure().toStdString();
    struct Case {
        const char* name;
        QByteArray body;
        QString role;
        Kind kind;
        QString reason;
    };
    const Case cases[] = {
        {"textarea", "<textarea autofocus></textarea><button>发送</button>", u"entry"_s, Kind::Editable,
         u"焦点控件可编辑 role=entry"_s},
        {"button", "<p>说明</p><button autofocus>发送</button>", u"push button"_s, Kind::NotEditable,
         u"焦点控件不可编辑 role=push button"_s},
    };
    for (const Case& c : cases) {
        ChromiumPage page(chromium, "<!doctype html><html><head><meta charset=\"utf-8\"><title>焦点</title>"
                                    "</head><body>" +
                                        c.body + "</body></html>");
        ASSERT_TRUE(page.started()) << c.name;
        // The browser publishes its window first, then the page's document (focused before the
        // autofocus control is): the verdict is read once the focus is on the control.
        AccessibleFocusVerdict verdict;
        const bool reached = QTest::qWaitFor(
            [&] {
                verdict = test::runTask(focus->query(page.processId()));
                return verdict.role == c.role;
            },
            test::kPatienceMs);
        ASSERT_TRUE(reached) << c.name << ": the focus stayed on role '" << verdict.role.toStdString()
                             << "'\n"
                             << page.log().right(2000).toStdString();
        EXPECT_EQ(verdict.kind, c.kind) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
    }
}

#include "accessibility_focus_test.moc"
