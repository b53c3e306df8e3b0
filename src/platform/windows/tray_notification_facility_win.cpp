#include "platform/desktop_notifications.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace tidewick {

namespace {

// Notifications as balloons of the program's own notification-area icon (Windows 10 and later show
// them as toasts): no second icon, no Start-menu registration. The icon keeps one balloon at a time,
// a newer one replacing the one shown, and its click (which Windows reports without naming the
// balloon) belongs to the newest one.
class TrayNotificationFacility final : public NotificationFacility {
public:
    QCoro::Task<bool> setup(QString appName, QString shortcutPolicy) override {
        Q_UNUSED(appName);        // the icon's tooltip already names the program
        Q_UNUSED(shortcutPolicy); // a balloon needs no shortcut
        co_return true;
    }

    QCoro::Task<void> show(SystemNotification notification) override {
        if (!_tray || !_tray->isVisible()) {
            throw NotificationException(QStringLiteral("通知区域中没有本程序的图标，无法显示通知"));
        }
        _shownId = notification.id;
        // (Qt offers no silent balloon; the hints are never silent.)
        _tray->showMessage(notification.title, notification.body, _tray->icon(), 10000);
        co_return;
    }

    void attach(QSystemTrayIcon* tray) {
        if (_tray == tray) {
            return;
        }
        if (_tray) {
            QObject::disconnect(_clicks);
        }
        _tray = tray;
        _shownId.clear();
        if (tray) {
            _clicks = QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [this] {
                if (!_shownId.isEmpty()) {
                    reportClick(_shownId);
                }
            });
        }
    }

private:
    QPointer<QSystemTrayIcon> _tray;
    QMetaObject::Connection _clicks;
    QString _shownId;
};

std::shared_ptr<TrayNotificationFacility> trayFacility() {
    static const auto facility = std::make_shared<TrayNotificationFacility>();
    return facility;
}

} // namespace

std::shared_ptr<NotificationFacility> platformNotificationFacility() {
    return trayFacility();
}

void setNotificationTrayIcon(QSystemTrayIcon* tray) {
    trayFacility()->attach(tray);
}

} // namespace tidewick
