// The wake-up from logind's PrepareForSleep(false), with a logind of the test's own on a private bus
// (scripts/with-dbus) standing in for the system bus.

#include "platform/linux/logind_sleep_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;

namespace {

const QString kLogind = u"org.freedesktop.login1"_s;

// A connection of its own on the private bus: a logind when it takes logind's name, else any peer.
struct Peer {
    QString name;
    QDBusConnection bus;
    explicit Peer(const QString& connectionName)
        : name(connectionName),
          bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}
    ~Peer() { QDBusConnection::disconnectFromBus(name); }
    void prepareForSleep(bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(
            u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        signal << sleeping;
        ASSERT_TRUE(bus.send(signal));
    }
};

} // namespace

TEST(LogindSleepWatch, OnlyLogindsWakeUpCounts) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under scripts/with-dbus";
    Peer logind(u"fake-logind"_s);
    ASSERT_TRUE(logind.bus.isConnected());
    ASSERT_TRUE(logind.bus.interface()->registerService(kLogind).isValid());
    Peer stranger(u"stranger"_s);

    LogindSleepWatch watch(QDBusConnection::sessionBus());
    QSignalSpy resumed(&watch, &LogindSleepWatch::resumed);
    QSignalSpy unavailable(&watch, &LogindSleepWatch::unavailable);
    // The match is in place once the question whether logind is there has been answered.
    QTest::qWait(300);

    logind.prepareForSleep(true); // going to sleep: nothing yet
    // The same signal from a peer that is not logind is not believed.
    stranger.prepareForSleep(false);
    QTest::qWait(300);
    EXPECT_EQ(resumed.count(), 0);

    logind.prepareForSleep(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resumed.count() == 1; }, 3000));
    EXPECT_EQ(unavailable.count(), 0);
}

TEST(LogindSleepWatch, ABusWithoutLogindOrNoBusIsTold) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under scripts/with-dbus";
    {
        LogindSleepWatch watch(QDBusConnection::sessionBus());
        QSignalSpy unavailable(&watch, &LogindSleepWatch::unavailable);
        ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 6000));
        EXPECT_TRUE(unavailable.first().first().toString().contains(u"系统总线上没有 logind"_s));
    }
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"none"_s);
        LogindSleepWatch watch(none);
        QSignalSpy unavailable(&watch, &LogindSleepWatch::unavailable);
        ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 3000));
        EXPECT_TRUE(unavailable.first().first().toString().startsWith(u"无法得知系统何时从睡眠中唤醒"_s));
        QDBusConnection::disconnectFromBus(u"none"_s);
    }
}
