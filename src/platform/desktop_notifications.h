#pragma once

#include "core/notification_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class QSystemTrayIcon;

namespace tidewick {

// One notification as the system facility shows it.
struct SystemNotification {
    QString id; // fresh version-4 UUID
    QString title;
    QString body;
    bool silent = false;
};

// A failure of the system notification facility; its text is the facility's own error.
class NotificationException : public std::runtime_error {
public:
    explicit NotificationException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }
    QString toString() const { return _message; }

private:
    QString _message;
};

// The platform's system notification facility: set-up, show, and a click event naming the notification.
class NotificationFacility {
public:
    virtual ~NotificationFacility() = default;
    // Prepares the facility; false when it cannot show notifications, after which every show fails
    // with the facility's own error.
    virtual QCoro::Task<bool> setup(QString appName, QString shortcutPolicy) = 0;
    // Completes when the facility accepted the notification; throws NotificationException.
    virtual QCoro::Task<void> show(SystemNotification notification) = 0;

    void setClickHandler(std::function<void(const QString& id)> handler) {
        _clickHandler = std::move(handler);
    }

protected:
    void reportClick(const QString& id) {
        if (_clickHandler)
            _clickHandler(id);
    }

private:
    std::function<void(const QString&)> _clickHandler;
};

// The process-wide facility of this platform: freedesktop notifications over D-Bus on Linux, balloons
// of the program's own notification-area icon on Windows. Created on first use (needs the Qt
// application).
std::shared_ptr<NotificationFacility> platformNotificationFacility();

// The program's notification-area icon (the shell's tray), or nullptr when it goes away. On Windows
// the hints are shown as its balloons, so that no second icon appears; elsewhere it is not used.
void setNotificationTrayIcon(QSystemTrayIcon* tray);

// The receiver's manual-paste hint.
class DesktopReceiverNotificationService final : public ReceiverNotificationService {
public:
    static const QString appName;        // "潮汐灯芯接收端"
    static const QString title;          // "内容已复制"
    static const QString shortcutPolicy; // "requireCreate"

    // Once at start-up: on Windows removes the stale Start-menu shortcut under APPDATA (errors ignored),
    // then sets up the facility. A failure of the facility's set-up request is not caught here.
    static QCoro::Task<void> setup();
    static QCoro::Task<void> setup(std::shared_ptr<NotificationFacility> facility);
    // Whether the last set-up reported success.
    static bool setupSucceeded();

    // onActivate runs when the user clicks one of this service's notifications (brings the window up).
    explicit DesktopReceiverNotificationService(std::function<void()> onActivate,
                                                std::shared_ptr<NotificationFacility> facility = {});
    ~DesktopReceiverNotificationService() override;
    DesktopReceiverNotificationService(const DesktopReceiverNotificationService&) = delete;
    DesktopReceiverNotificationService& operator=(const DesktopReceiverNotificationService&) = delete;

    // Completes once the facility accepted the hint; throws NotificationException when it failed.
    QCoro::Task<void> showManualPasteHint(QString text) override;
    QCoro::Task<void> showManualPasteHintWithReason(QString text, QString reason) override;

    // The body of the hint for a received text, opened with the reason when one is given.
    static QString manualPasteHintBody(const QString& text, const QString& reason = {});

    // The shortcut file under the APPDATA value, or "" when that value is blank.
    static QString staleShortcutPath(const QString& appData);
    // Deletes the shortcut if it exists; any error leaves it alone and is not reported.
    static void removeStaleShortcut(const QString& appData);

private:
    void onClick(const QString& id);

    std::function<void()> _onActivate;
    std::shared_ptr<NotificationFacility> _facility;
    QStringList _shownIds; // newest last; bounded
};

} // namespace tidewick
