// The manual-paste hint: preview, body, identifiers, clicks, facility failures, the stale shortcut.
#include "platform/desktop_notifications.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tidewick;

namespace {

// A facility that records what it is asked and can fail.
class RecordingFacility final : public NotificationFacility {
public:
    QCoro::Task<bool> setup(QString appName, QString policy) override {
        setups.append(appName + QLatin1Char('|') + policy);
        co_return setupResult;
    }
    QCoro::Task<void> show(SystemNotification notification) override {
        if (!showError.isEmpty())
            throw NotificationException(showError);
        shown.append(notification);
        co_return;
    }
    void click(const QString& id) { reportClick(id); }

    QStringList setups;
    bool setupResult = true;
    QString showError;
    QList<SystemNotification> shown;
};

const QString hint = QStringLiteral("如果没有粘贴成功，请点击目标输入框后按 Ctrl+V，必要时再按回车。");

} // namespace

TEST(MessagePreview, FoldsWhiteSpaceAndCutsAtFortyTwoCodePoints) {
    const QString emoji = QStringLiteral("😀");
    const QString fortyTwo = QString(41, QLatin1Char('a')) + emoji;
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\r\n\u3000 "), QString()},
        {QStringLiteral("  第一行\n\n第二行\t\t末尾  "), QStringLiteral("第一行 第二行 末尾")},
        {QStringLiteral("a\u00a0\u2028b"), QStringLiteral("a b")},
        {QString(42, QLatin1Char('x')), QString(42, QLatin1Char('x'))},
        {QString(43, QLatin1Char('x')), QString(42, QLatin1Char('x')) + QStringLiteral("...")},
        // An emoji counts as one character and is never cut in half.
        {fortyTwo, fortyTwo},
        {fortyTwo + QStringLiteral("b"), fortyTwo + QStringLiteral("...")},
        {QString(41, QLatin1Char('a')) + emoji + emoji,
         QString(41, QLatin1Char('a')) + emoji + QStringLiteral("...")},
        {QString(42, QChar(0x6C49)) + QStringLiteral("字"),
         QString(42, QChar(0x6C49)) + QStringLiteral("...")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messagePreview(c.text), c.expected) << c.text.toStdString();
}

TEST(ManualPasteHint, BodyCarriesThePreviewOrTheHintAlone) {
    EXPECT_EQ(DesktopReceiverNotificationService::manualPasteHintBody(QStringLiteral("你好\n世界")),
              hint + QStringLiteral("\n内容：你好 世界"));
    EXPECT_EQ(DesktopReceiverNotificationService::manualPasteHintBody(QStringLiteral(" \n ")), hint);
    // A delivery that could not reach its target says why first.
    EXPECT_EQ(DesktopReceiverNotificationService::manualPasteHintBody(
                  QStringLiteral("给管理员"), QStringLiteral("目标窗口以管理员身份运行，无法自动粘贴。")),
              QStringLiteral("目标窗口以管理员身份运行，无法自动粘贴。请点击目标输入框后按 "
                             "Ctrl+V，必要时再按回车。\n内容：给管理员"));
}

TEST(ManualPasteHint, AReasonLeadsTheBodyWhenKeysCouldNotBeSent) {
    const QString reason = QStringLiteral("无法自动粘贴：合成器不提供虚拟键盘协议。");
    const QString lead = QStringLiteral(
        "无法自动粘贴：合成器不提供虚拟键盘协议。请点击目标输入框后按 Ctrl+V，必要时再按回车。");
    EXPECT_EQ(DesktopReceiverNotificationService::manualPasteHintBody(QStringLiteral("你好"), reason),
              lead + QStringLiteral("\n内容：你好"));
    EXPECT_EQ(DesktopReceiverNotificationService::manualPasteHintBody(QStringLiteral(" "), reason), lead);
    EXPECT_EQ(
        DesktopReceiverNotificationService::manualPasteHintBody(QStringLiteral("你好"), QStringLiteral("  ")),
        hint + QStringLiteral("\n内容：你好"));
}

TEST(ManualPasteHint, EachNotificationHasItsOwnIdAndAClickActivatesOnlyForOurs) {
    auto facility = std::make_shared<RecordingFacility>();
    int activations = 0;
    DesktopReceiverNotificationService service([&] { ++activations; }, facility);
    test::runTask(service.showManualPasteHint(QStringLiteral("第一条")));
    test::runTask(service.showManualPasteHint(QStringLiteral("第二条")));
    ASSERT_EQ(facility->shown.size(), 2);
    for (const SystemNotification& n : facility->shown) {
        const QUuid id(n.id);
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(n.title, QStringLiteral("内容已复制"));
        EXPECT_FALSE(n.silent);
    }
    EXPECT_NE(facility->shown[0].id, facility->shown[1].id);
    EXPECT_EQ(facility->shown[1].body, hint + QStringLiteral("\n内容：第二条"));

    facility->click(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_EQ(activations, 0);
    facility->click(facility->shown[0].id);
    facility->click(facility->shown[1].id);
    EXPECT_EQ(activations, 2);
}

TEST(ManualPasteHint, FacilityFailureReachesTheCaller) {
    auto facility = std::make_shared<RecordingFacility>();
    facility->showError = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown: no server");
    DesktopReceiverNotificationService service([] {}, facility);
    try {
        test::runTask(service.showManualPasteHint(QStringLiteral("x")));
        FAIL() << "no exception";
    } catch (const NotificationException& e) {
        EXPECT_EQ(e.message(), facility->showError);
        EXPECT_STREQ(e.what(), facility->showError.toStdString().c_str());
    }
}

TEST(NotificationSetup, AsksTheFacilityWithTheAppNameAndRemembersTheAnswer) {
    auto facility = std::make_shared<RecordingFacility>();
    test::runTask(DesktopReceiverNotificationService::setup(facility));
    EXPECT_EQ(facility->setups, QStringList{QStringLiteral("潮汐灯芯接收端|requireCreate")});
    EXPECT_TRUE(DesktopReceiverNotificationService::setupSucceeded());
    facility->setupResult = false;
    test::runTask(DesktopReceiverNotificationService::setup(facility));
    EXPECT_FALSE(DesktopReceiverNotificationService::setupSucceeded());
}

TEST(StaleShortcut, RemovedWhenPresentAndLeftAloneOtherwise) {
    QTemporaryDir appData;
    ASSERT_TRUE(appData.isValid());
    const QString path = DesktopReceiverNotificationService::staleShortcutPath(
        QStringLiteral("  ") + appData.path() + QStringLiteral(" \n"));
#ifdef Q_OS_WIN
    EXPECT_EQ(path, appData.path() +
                        QStringLiteral("\\Microsoft\\Windows\\Start Menu\\Programs\\潮汐灯芯接收端.lnk"));
#else
    EXPECT_EQ(path,
              appData.path() + QStringLiteral("/Microsoft/Windows/Start Menu/Programs/潮汐灯芯接收端.lnk"));
#endif
    EXPECT_EQ(DesktopReceiverNotificationService::staleShortcutPath(QStringLiteral(" \t")), QString());

    ASSERT_TRUE(test::writeFile(path, "shortcut"));
    DesktopReceiverNotificationService::removeStaleShortcut(appData.path());
    EXPECT_FALSE(QFile::exists(path));
    DesktopReceiverNotificationService::removeStaleShortcut(appData.path()); // already gone: nothing happens
    DesktopReceiverNotificationService::removeStaleShortcut(QString());

    // Something that cannot be removed as a file stays, without an error.
    ASSERT_TRUE(QDir().mkpath(QDir::fromNativeSeparators(path) + QStringLiteral("/inside")));
    DesktopReceiverNotificationService::removeStaleShortcut(appData.path());
    EXPECT_TRUE(QFileInfo(path).isDir());
}
