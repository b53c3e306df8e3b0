/*
 * Passes on logind's PrepareForSleep signal as resumed() once the machine is awake again. The
 * constructor subscribes first and then asks the bus whether logind is there; that answer comes
 * back through the event loop and leads to unavailable() when it is an error or a no.
 */
#include "platform/linux/logind_sleep_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

const QString kLogind = u"org.freedesktop.login1"_s;
const QString kLogindPath = u"/org/freedesktop/login1"_s;
const QString kManager = u"org.freedesktop.login1.Manager"_s;
// How long the question whether logind is there may take.
constexpr int kAskLimitMs = 5000;

QString unavailableLine(const QString& why) {
    return u"无法得知系统何时从睡眠中唤醒（"_s + why + u"），唤醒后将按心跳与重连计时发现连接问题"_s;
}

} // namespace

LogindSleepWatch::LogindSleepWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent), _bus(std::move(bus)) {
    if (!_bus.isConnected()) {
        const QString why = _bus.lastError().isValid() ? _bus.lastError().message() : u"无法连接系统总线"_s;
        // Queued because nobody can have connected to unavailable() while the constructor still
        // runs; emitted directly, the line would be lost.
        QMetaObject::invokeMethod(
            this, [this, why] { Q_EMIT unavailable(unavailableLine(why)); }, Qt::QueuedConnection);
        return;
    }
    _bus.connect(kLogind, kLogindPath, kManager, u"PrepareForSleep"_s, this, SLOT(_prepareForSleep(bool)));
    // The question goes to the bus itself, which answers false for a name without an owner. The
    // subscription above stays in place whatever the answer is.
    QDBusMessage ask = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                      u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    ask << kLogind;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(ask, kAskLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (reply.isError()) {
            Q_EMIT unavailable(unavailableLine(reply.error().message()));
        } else if (!reply.value()) {
            Q_EMIT unavailable(unavailableLine(u"系统总线上没有 logind"_s));
        }
    });
}

void LogindSleepWatch::_prepareForSleep(bool sleeping) {
    // The signal carries true before sleep, which is ignored here.
    if (!sleeping) {
        Q_EMIT resumed();
    }
}

} // namespace tidewick
