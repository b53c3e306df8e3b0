#include "platform/system_events.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace tidewick {

using namespace Qt::StringLiterals;

std::unique_ptr<SystemEvents> createSystemEvents() {
    auto events = std::make_unique<SystemEvents>();
    watchNetworkChanges(*events);
    watchPowerEvents(*events);
    return events;
}

void watchNetworkChanges(SystemEvents& events) {
    SystemEvents* target = &events;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        // Told from the event loop, once whoever logs the line is listening.
        QMetaObject::invokeMethod(
            target,
            [target] {
                Q_EMIT target->unavailable(
                    u"系统未提供网络状态后端，网络变化后将按心跳与重连计时发现连接问题"_s);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    // Only a change from a state already known counts (the backend tells its first state too).
    auto reachability = std::make_shared<QNetworkInformation::Reachability>(info->reachability());
    auto medium = std::make_shared<QNetworkInformation::TransportMedium>(info->transportMedium());
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, target,
                     [target, reachability](QNetworkInformation::Reachability now) {
                         if (std::exchange(*reachability, now) != now) {
                             Q_EMIT target->networkChanged();
                         }
                     });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, target,
                     [target, medium](QNetworkInformation::TransportMedium now) {
                         if (std::exchange(*medium, now) != now) {
                             Q_EMIT target->networkChanged();
                         }
                     });
}

} // namespace tidewick
