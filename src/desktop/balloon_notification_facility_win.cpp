#include "desktop/desktop_notifications.h"

#include "desktop/win32/balloon_notifier.h"

namespace tidewick {

namespace {

// Notifications as balloons of a notification-area icon: no Start-menu shortcut or app registration
// is needed, and Windows 10 and later show them as toasts. The click arrives on the UI thread through
// Qt's message loop.
class BalloonNotificationFacility final : public NotificationFacility {
public:
    BalloonNotificationFacility() {
        _notifier.setClickHandler(
            [this](const std::wstring& id) { reportClick(QString::fromStdWString(id)); });
    }

    QCoro::Task<bool> setup(QString appName, QString shortcutPolicy) override {
        Q_UNUSED(shortcutPolicy); // a balloon needs no shortcut
        _setUp = true;
        co_return _notifier.setup(appName.toStdWString());
    }

    QCoro::Task<void> show(SystemNotification notification) override {
        if (!_setUp) {
            _setUp = true;
            _notifier.setup(DesktopReceiverNotificationService::appName.toStdWString());
        }
        try {
            _notifier.show(notification.id.toStdWString(), notification.title.toStdWString(),
                           notification.body.toStdWString(), notification.silent);
        } catch (const win32::NotificationError& error) {
            throw NotificationException(QString::fromUtf8(error.what()));
        }
        co_return;
    }

private:
    win32::BalloonNotifier _notifier;
    bool _setUp = false;
};

} // namespace

std::shared_ptr<NotificationFacility> platformNotificationFacility() {
    static std::shared_ptr<NotificationFacility> facility = std::make_shared<BalloonNotificationFacility>();
    return facility;
}

} // namespace tidewick
