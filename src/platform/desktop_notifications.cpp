#include "platform/desktop_notifications.h"

#include <QFile>
#include <QUuid>

namespace tidewick {

namespace {

constexpr qsizetype maxRememberedNotifications = 200;

bool lastSetupSucceeded = false;

} // namespace

const QString DesktopReceiverNotificationService::appName = QStringLiteral("潮汐灯芯接收端");
const QString DesktopReceiverNotificationService::title = QStringLiteral("内容已复制");
const QString DesktopReceiverNotificationService::shortcutPolicy = QStringLiteral("requireCreate");

QCoro::Task<void> DesktopReceiverNotificationService::setup() {
    co_await setup(platformNotificationFacility());
}

QCoro::Task<void> DesktopReceiverNotificationService::setup(std::shared_ptr<NotificationFacility> facility) {
#ifdef Q_OS_WIN
    removeStaleShortcut(qEnvironmentVariable("APPDATA"));
#endif
    lastSetupSucceeded = co_await facility->setup(appName, shortcutPolicy);
}

bool DesktopReceiverNotificationService::setupSucceeded() {
    return lastSetupSucceeded;
}

#ifndef Q_OS_WIN
void setNotificationTrayIcon(QSystemTrayIcon*) {
    // The freedesktop notifications need no icon of the program.
}
#endif

QString DesktopReceiverNotificationService::staleShortcutPath(const QString& appData) {
    const QString base = appData.trimmed();
    if (base.isEmpty())
        return {};
#ifdef Q_OS_WIN
    return base + QStringLiteral("\\Microsoft\\Windows\\Start Menu\\Programs\\") + appName +
           QStringLiteral(".lnk");
#else
    return base + QStringLiteral("/Microsoft/Windows/Start Menu/Programs/") + appName +
           QStringLiteral(".lnk");
#endif
}

void DesktopReceiverNotificationService::removeStaleShortcut(const QString& appData) {
    const QString path = staleShortcutPath(appData);
    if (path.isEmpty())
        return;
    // Removing is tried directly: to Qt a .lnk file is a link, so exists() and isFile() would judge
    // its target, which for a stale shortcut is gone. A folder, a read-only or a locked file stays.
    QFile::remove(path);
}

DesktopReceiverNotificationService::DesktopReceiverNotificationService(
    std::function<void()> onActivate, std::shared_ptr<NotificationFacility> facility)
    : _onActivate(std::move(onActivate)),
      _facility(facility ? std::move(facility) : platformNotificationFacility()) {
    _facility->setClickHandler([this](const QString& id) { onClick(id); });
}

DesktopReceiverNotificationService::~DesktopReceiverNotificationService() {
    _facility->setClickHandler({});
}

QString DesktopReceiverNotificationService::manualPasteHintBody(const QString& text, const QString& reason) {
    const QString hint =
        reason.trimmed().isEmpty()
            ? QStringLiteral("如果没有粘贴成功，请点击目标输入框后按 Ctrl+V，必要时再按回车。")
            : reason.trimmed() + QStringLiteral("请点击目标输入框后按 Ctrl+V，必要时再按回车。");
    const QString preview = messagePreview(text);
    if (preview.isEmpty())
        return hint;
    return hint + QStringLiteral("\n内容：") + preview;
}

QCoro::Task<void> DesktopReceiverNotificationService::showManualPasteHint(QString text) {
    co_await showManualPasteHintWithReason(std::move(text), QString());
}

QCoro::Task<void> DesktopReceiverNotificationService::showManualPasteHintWithReason(QString text,
                                                                                    QString reason) {
    SystemNotification notification;
    notification.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    notification.title = title;
    notification.body = manualPasteHintBody(text, reason);
    notification.silent = false;
    _shownIds.append(notification.id);
    if (_shownIds.size() > maxRememberedNotifications)
        _shownIds.removeFirst();
    co_await _facility->show(notification);
}

void DesktopReceiverNotificationService::onClick(const QString& id) {
    if (_shownIds.contains(id) && _onActivate)
        _onActivate();
}

} // namespace tidewick
