// Windows: the manual-paste hints are balloons of the program's own tray icon. A click on the icon's
// balloon reaches the hint's service; without a shown icon a hint fails with the facility's error.
#include "platform/desktop_notifications.h"
#include "test_support.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QSystemTrayIcon> shownTray() {
    auto tray = std::make_unique<QSystemTrayIcon>(qApp->style()->standardIcon(QStyle::SP_ComputerIcon));
    tray->setToolTip(u"潮汐灯芯接收端"_s);
    tray->show();
    return tray;
}

} // namespace

TEST(TrayNotifications, HintsAreBalloonsOfTheProgramsIconAndClicksComeBack) {
    test::runTask(DesktopReceiverNotificationService::setup());
    EXPECT_TRUE(DesktopReceiverNotificationService::setupSucceeded());
    const auto tray = shownTray();
    setNotificationTrayIcon(tray.get());
    int activated = 0;
    DesktopReceiverNotificationService service([&] { ++activated; });

    // A burst of hints: each is taken, and the icon stays shown under them.
    for (int i = 0; i < 3; ++i) {
        test::runTask(service.showManualPasteHint(u"第 %1 条 😀"_s.arg(i)));
    }
    EXPECT_TRUE(tray->isVisible());

    emit tray->messageClicked();
    EXPECT_EQ(activated, 1);
    emit tray->messageClicked();
    EXPECT_EQ(activated, 2);
    setNotificationTrayIcon(nullptr);
}

TEST(TrayNotifications, WithoutAShownIconAHintFailsWithTheFacilitysError) {
    int activated = 0;
    DesktopReceiverNotificationService service([&] { ++activated; });
    setNotificationTrayIcon(nullptr);
    EXPECT_THROW(test::runTask(service.showManualPasteHint(u"text"_s)), NotificationException);

    // An icon that is not shown (no tray host) does not take hints either.
    QSystemTrayIcon hidden(qApp->style()->standardIcon(QStyle::SP_ComputerIcon));
    setNotificationTrayIcon(&hidden);
    try {
        test::runTask(service.showManualPasteHint(u"text"_s));
        FAIL() << "no exception";
    } catch (const NotificationException& e) {
        EXPECT_EQ(e.message(), u"通知区域中没有本程序的图标，无法显示通知"_s);
    }
    // Its click, with no hint shown on it, activates nothing.
    emit hidden.messageClicked();
    EXPECT_EQ(activated, 0);
    setNotificationTrayIcon(nullptr);
}

TEST(TrayNotifications, AnIconThatGoesAwayIsForgotten) {
    DesktopReceiverNotificationService service([] {});
    {
        const auto tray = shownTray();
        setNotificationTrayIcon(tray.get());
        test::runTask(service.showManualPasteHint(u"text"_s));
    }
    // The shell's icon was deleted without being unset: a hint fails instead of crashing.
    EXPECT_THROW(test::runTask(service.showManualPasteHint(u"text"_s)), NotificationException);
}
