// The D-Bus notification backend against our fake notification server on a private session bus.
#include "fake_notification_server.h"
#include "platform/linux/dbus_notification_facility.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDBusServiceWatcher>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tidewick;

namespace {

// Each test gets a fresh server and facility, so the recorded calls start empty and the ids at 1.
// The server is started before the facility is set up, and a failed assertion in SetUp skips the
// test body.
class DBusNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under scripts/with-dbus";
        ASSERT_TRUE(server.start());
        test::runTask(facility->setup(DesktopReceiverNotificationService::appName,
                                      DesktopReceiverNotificationService::shortcutPolicy));
    }
    test::FakeNotificationServer server;
    std::shared_ptr<DBusNotificationFacility> facility = std::make_shared<DBusNotificationFacility>();
};

} // namespace

TEST_F(DBusNotifications, NotifyCarriesTheHintWithADefaultAction) {
    DesktopReceiverNotificationService service([] {}, facility);
    // The text has a tab, while the body expected below is built from the same text with a space:
    // the hint must turn one into the other.
    test::runTask(service.showManualPasteHint(QStringLiteral("你好\t世界")));
    ASSERT_EQ(server.calls().size(), 1);
    const auto& call = server.calls().first();
    EXPECT_EQ(call.appName, QStringLiteral("潮汐灯芯接收端"));
    // In the notification protocol 0 asks for a new notification instead of replacing one, and the
    // timeout of -1 below leaves the duration to the server.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("内容已复制"));
    EXPECT_EQ(call.body,
              DesktopReceiverNotificationService::manualPasteHintBody(QStringLiteral("你好 世界")));
    // Actions come as a flat list of key and label in turn, so one action takes two entries.
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), QStringLiteral("default"));
    EXPECT_FALSE(call.hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(DBusNotifications, BodyIsEscapedOnlyForServersThatReadMarkup) {
    DesktopReceiverNotificationService service([] {}, facility);
    const QString text =
        QStringLiteral("<b>粗体</b> & <a href=\"https://x.example\">链接</a><img src=\"y\">");
    const QString plainBody = DesktopReceiverNotificationService::manualPasteHintBody(text);

    test::runTask(service.showManualPasteHint(text)); // "actions", "body": shown as it is
    server.setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup"),
                            QStringLiteral("body-hyperlinks"), QStringLiteral("body-images")});
    // The same server is asked again after an answer without markup, otherwise this body would
    // stay plain. An answer with markup is kept, as MarkupAnswerHoldsUntilAnotherServerTakesOver
    // expects.
    test::runTask(service.showManualPasteHint(text));
    ASSERT_EQ(server.calls().size(), 2);
    EXPECT_EQ(server.calls()[0].body, plainBody);
    const QString escaped = server.calls()[1].body;
    EXPECT_FALSE(escaped.contains(u'<')) << escaped.toStdString();
    EXPECT_TRUE(escaped.contains(QStringLiteral("&lt;b&gt;粗体&lt;/b&gt; &amp; &lt;a href=")));
    // Unescaping gives back exactly the plain body: nothing of the text is lost.
    QString back = escaped;
    // The ampersand is undone last. A text holding "&lt;" itself is escaped to "&amp;lt;": this
    // order gives "&lt;" back, while undoing the ampersand first would go on to "<".
    back.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Only three entities are undone above, so a body in which double quotes were escaped too
    // would not match.
    EXPECT_EQ(back, plainBody);
    EXPECT_EQ(server.calls()[1].summary, QStringLiteral("内容已复制"));
}

TEST_F(DBusNotifications, MarkupAnswerHoldsUntilAnotherServerTakesOver) {
    DesktopReceiverNotificationService service([] {}, facility);
    const QString text = QStringLiteral("<i>x</i>");
    const QString plainBody = DesktopReceiverNotificationService::manualPasteHintBody(text);
    server.setCapabilities(
        {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    test::runTask(service.showManualPasteHint(text));
    // The same server: its answer is kept, the body is escaped again without asking.
    server.setCapabilities({QStringLiteral("actions"), QStringLiteral("body")});
    test::runTask(service.showManualPasteHint(text));
    // Another server takes over the name (here: the same one registering anew): asked again.
    QDBusServiceWatcher watcher(DBusNotificationFacility::serviceName, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    // The watcher and the spy exist before the server is stopped and started, so the registration
    // signal cannot be missed. Waiting for it makes sure the change of owner has reached the
    // test's bus connection before the third hint.
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
    server.stop();
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(registered.wait(test::kPatienceMs));
    test::runTask(service.showManualPasteHint(text));
    ASSERT_EQ(server.calls().size(), 3);
    EXPECT_NE(server.calls()[0].body, plainBody);
    // The server no longer named markup at the second hint, so an escaped body here proves that
    // the first answer was used again. The plain third body proves that the new registration led
    // to a new question.
    EXPECT_NE(server.calls()[1].body, plainBody);
    EXPECT_EQ(server.calls()[2].body, plainBody);
}

TEST_F(DBusNotifications, ClickOnOurNotificationActivatesOnceAndOthersDoNothing) {
    int activations = 0;
    DesktopReceiverNotificationService service([&] { ++activations; }, facility);
    test::runTask(service.showManualPasteHint(QStringLiteral("one")));
    test::runTask(service.showManualPasteHint(QStringLiteral("two")));
    ASSERT_EQ(server.calls().size(), 2);

    // The server numbers its notifications from 1, so the two hints have the ids 1 and 2 and this
    // one belongs to neither.
    server.invokeAction(9999, QStringLiteral("default")); // not ours
    server.close(server.calls()[0].id, 1);                // closing changes nothing
    server.invokeAction(server.calls()[0].id, QStringLiteral("default"));
    // The click travels over the bus as a signal, so the count changes only while events are
    // processed. Since the first notification was closed before, this also shows that closing does
    // not make the service forget its id.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, tidewick::test::kPatienceMs));
    server.invokeAction(server.calls()[1].id, QStringLiteral("default"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 2; }, tidewick::test::kPatienceMs));
    // qWaitFor returns as soon as the count is reached. The extra time lets a second activation
    // from the same click arrive and fail the check below.
    QTest::qWait(100);
    EXPECT_EQ(activations, 2);
}

TEST_F(DBusNotifications, MissingNotificationServiceFailsTheHint) {
    // SetUp has already set up the facility with the server running, so only the name disappears
    // here while the bus stays reachable. The message must then begin with the name of the D-Bus
    // error.
    server.stop();
    DesktopReceiverNotificationService service([] {}, facility);
    try {
        test::runTask(service.showManualPasteHint(QStringLiteral("x")));
        FAIL() << "no exception";
    } catch (const NotificationException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")))
            << e.message().toStdString();
    }
}

// Stands outside the fixture because it needs neither a bus nor a server: the socket path leads
// nowhere, so the connection is never established. setup() must report this by returning false,
// not by throwing.
TEST(DBusNotificationsWithoutBus, SetupReportsFailureAndEveryShowFails) {
    auto facility = std::make_shared<DBusNotificationFacility>(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/tidewick-bus"), QStringLiteral("none")));
    EXPECT_FALSE(
        test::runTask(facility->setup(QStringLiteral("潮汐灯芯接收端"), QStringLiteral("requireCreate"))));
    DesktopReceiverNotificationService service([] {}, facility);
    // The second round makes sure that a failed show leaves nothing behind that lets the next one
    // pass or fail differently.
    for (int i = 0; i < 2; ++i) {
        try {
            test::runTask(service.showManualPasteHint(QStringLiteral("x")));
            FAIL() << "no exception";
        } catch (const NotificationException& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("D-Bus 会话总线不可用")))
                << e.message().toStdString();
        }
    }
}
