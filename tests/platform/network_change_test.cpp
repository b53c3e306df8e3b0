// Network changes from Qt's network information backend, with a NetworkManager of the test's own:
// the private bus of scripts/with-dbus stands in for the system bus, and the fake manager answers
// from a thread of its own (the backend asks it with blocking calls from this one).

#include "platform/system_events.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QNetworkInformation>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;

namespace {

const QString kManagerName = u"org.freedesktop.NetworkManager"_s;
const QString kManagerPath = u"/org/freedesktop/NetworkManager"_s;
constexpr uint kConnectedGlobal = 70;
constexpr uint kDisconnected = 20;
constexpr uint kConnectivityFull = 4;

class FakeManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)

public:
    uint state() const { return _state; }
    uint connectivity() const { return _state == kConnectedGlobal ? kConnectivityFull : 1; }
    void setState(uint state) { _state = state; }

private:
    std::atomic<uint> _state{kConnectedGlobal};
};

// The manager on a connection and thread of its own.
struct FakeNetworkManager {
    QThread thread;
    FakeManager* manager = new FakeManager;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-nm"_s);

    FakeNetworkManager() {
        manager->moveToThread(&thread);
        thread.start();
        EXPECT_TRUE(bus.registerObject(kManagerPath, manager, QDBusConnection::ExportAllProperties));
        EXPECT_TRUE(bus.interface()->registerService(kManagerName).isValid());
    }
    ~FakeNetworkManager() {
        bus.unregisterObject(kManagerPath);
        QDBusConnection::disconnectFromBus(u"fake-nm"_s);
        thread.quit();
        thread.wait();
        delete manager;
    }
    void changeState(uint state) {
        manager->setState(state);
        QDBusMessage signal = QDBusMessage::createSignal(kManagerPath, u"org.freedesktop.DBus.Properties"_s,
                                                         u"PropertiesChanged"_s);
        signal << kManagerName
               << QVariantMap{{u"State"_s, QVariant::fromValue(state)},
                              {u"Connectivity"_s, QVariant::fromValue(manager->connectivity())}}
               << QStringList();
        ASSERT_TRUE(bus.send(signal));
    }
};

} // namespace

TEST(NetworkChanges, AChangeOfTheManagersStateIsANetworkChange) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty()) << "run under scripts/with-dbus";
    // Before anything opens the system bus: it is the private one here.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    FakeNetworkManager nm;

    SystemEvents events;
    QSignalSpy changed(&events, &SystemEvents::networkChanged);
    QSignalSpy unavailable(&events, &SystemEvents::unavailable);
    watchNetworkChanges(events);
    ASSERT_NE(QNetworkInformation::instance(), nullptr) << "the NetworkManager backend is not installed";
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return QNetworkInformation::instance()->reachability() ==
                   QNetworkInformation::Reachability::Online;
        },
        3000));
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0); // the first state is no change

    nm.changeState(kDisconnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 3000));
    nm.changeState(kConnectedGlobal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 3000));
    EXPECT_EQ(unavailable.count(), 0);
}

#include "network_change_test.moc"
