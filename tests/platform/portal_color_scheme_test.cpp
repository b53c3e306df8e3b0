// The desktop's colour scheme from a portal of our own on a private session bus (scripts/with-dbus).
#include "platform/linux/portal_color_scheme_watcher.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tidewick;

namespace {

const QString kPortalConnection = QStringLiteral("tidewick-fake-portal");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// org.freedesktop.portal.Settings with one setting, answered the way the portal's Read does (the
// value wrapped in one more variant); SettingChanged on demand.
class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortal()
        : _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kPortalConnection)) {}
    ~FakePortal() override {
        stop();
        QDBusConnection::disconnectFromBus(kPortalConnection);
    }
    bool start() {
        return _connection.isConnected() &&
               _connection.registerObject(PortalColorSchemeWatcher::objectPath, this,
                                          QDBusConnection::ExportAllSlots) &&
               _connection.registerService(PortalColorSchemeWatcher::serviceName);
    }
    void stop() {
        _connection.unregisterService(PortalColorSchemeWatcher::serviceName);
        _connection.unregisterObject(PortalColorSchemeWatcher::objectPath);
    }
    void change(const QString& nameSpace, const QString& key, uint value) {
        _scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(PortalColorSchemeWatcher::objectPath,
                                                         PortalColorSchemeWatcher::interfaceName,
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        _connection.send(signal);
    }

    uint _scheme = 0;
    bool _hasSetting = true;
    int reads = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        ++reads;
        if (!_hasSetting || nameSpace != kAppearance || key != kColorScheme) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(_scheme)));
    }

private:
    QDBusConnection _connection;
};

class PortalColorScheme : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under scripts/with-dbus";
    }
};

} // namespace

TEST_F(PortalColorScheme, ReadsTheSchemeThenFollowsItsChanges) {
    FakePortal portal;
    portal._scheme = 1;
    ASSERT_TRUE(portal.start());
    PortalColorSchemeWatcher watcher;
    QSignalSpy changes(&watcher, &ColorSchemeWatcher::preferenceChanged);
    watcher.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.preference() == ColorSchemePreference::Dark; }, 10000));
    EXPECT_EQ(changes.count(), 1);

    // Settings of another namespace or key are not ours; the next change of ours arrives after them.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), kColorScheme, 2);
    portal.change(kAppearance, QStringLiteral("accent-color"), 2);
    portal.change(kAppearance, kColorScheme, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.preference() == ColorSchemePreference::Light; }, 10000));
    EXPECT_EQ(changes.count(), 2);

    // "No preference" hands the choice back to the program's own guess.
    portal.change(kAppearance, kColorScheme, 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return watcher.preference() == ColorSchemePreference::Unknown; }, 10000));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(portal.reads, 1);
}

TEST_F(PortalColorScheme, WithoutAPortalOrItsSettingThePreferenceStaysUnknownUntilOneSpeaks) {
    // No portal on the bus: the read fails, nothing is reported.
    PortalColorSchemeWatcher watcher;
    QSignalSpy changes(&watcher, &ColorSchemeWatcher::preferenceChanged);
    watcher.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.readAnswered(); }, 10000));
    EXPECT_EQ(watcher.preference(), ColorSchemePreference::Unknown);

    // A portal without the setting answers the read with an error: the same.
    FakePortal portal;
    portal._hasSetting = false;
    ASSERT_TRUE(portal.start());
    PortalColorSchemeWatcher second;
    second.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.readAnswered(); }, 10000));
    EXPECT_EQ(portal.reads, 1);
    EXPECT_EQ(second.preference(), ColorSchemePreference::Unknown);
    EXPECT_EQ(changes.count(), 0);

    // Both hear the portal once it speaks, also the one started before the portal was there.
    portal.change(kAppearance, kColorScheme, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return watcher.preference() == ColorSchemePreference::Dark &&
                   second.preference() == ColorSchemePreference::Dark;
        },
        10000));
    EXPECT_EQ(changes.count(), 1);
}

TEST(PortalColorSchemeValue, OnlyNumbersOneAndTwoSayAnything) {
    const auto wrapped = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    const struct {
        QVariant value;
        ColorSchemePreference expected;
    } cases[] = {
        {QVariant(1u), ColorSchemePreference::Dark},
        {QVariant(2u), ColorSchemePreference::Light},
        {QVariant(0u), ColorSchemePreference::Unknown},
        {QVariant(7u), ColorSchemePreference::Unknown},
        {wrapped(wrapped(QVariant(1u))), ColorSchemePreference::Dark},
        {wrapped(QVariant(2)), ColorSchemePreference::Light},
        {QVariant(QStringLiteral("1")), ColorSchemePreference::Unknown},
        {QVariant(true), ColorSchemePreference::Unknown},
        {QVariant(), ColorSchemePreference::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortalColorSchemeWatcher::preferenceOf(c.value), c.expected) << c.value.typeName();
    }
}

#include "portal_color_scheme_test.moc"
