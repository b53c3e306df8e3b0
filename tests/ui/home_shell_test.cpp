// The home shell: navigation across the 900 px breakpoint, what panes keep across a pane change,
// shortcuts, header actions and their enabled states, the delivery-mode menu, the re-pairing dialog,
// the tips row's links, screenshots.

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "controller_test_access.h"
#include "core/clipboard_writer.h"
#include "core/delivery_processor.h"
#include "core/desktop_store.h"
#include "core/errors.h"
#include "home_shell_test_support.h"
#include "list_pane_parts.h"
#include "screenshot.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/external_url.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/press_target.h"
#include "ui/panes/logs/logs_pane.h"
#include "ui/panes/messages/messages_pane.h"
#include "ui/shell/app_header_tips.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/home_panes.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/message_detail_page.h"
#include "ui/shell/pane_selection.h"
#include "ui_seams.h"
#include "wait_until.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace tidewick;
using namespace tidewick::test;

namespace {

class HomeShellTest : public PagesTest {
protected:
    HomeShell& makeShell(QSize size = QSize(1180, 760), ThemeMode mode = ThemeMode::Light,
                         std::shared_ptr<PaneSelection> panes = {}) {
        shell = std::make_unique<HomeShell>(
            *f.controller, HomeShellOptions{.themeMode = mode,
                                            .cycleThemeMode = [this] { ++themeCycles; },
                                            .seams = &seams,
                                            .openUrl = [this](const QString& url) { openedUrls.append(url); },
                                            .panes = std::move(panes)});
        shell->resize(size);
        shell->show();
        shell->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell.get()));
        return *shell;
    }

    void TearDown() override {
        // The shell holds a pointer to seams and works on the controller, so it goes before the
        // base class tears down.
        shell.reset();
        PagesTest::TearDown();
    }

    // Looks an entry up by the stored mode value it carries as data, such as "auto_paste", not by
    // its label or position. The result is null for a value that no entry carries.
    QAction* modeAction(const QString& value) {
        for (QAction* a : shell->deliveryModeMenu()->actions()) {
            if (a->data().toString() == value) {
                return a;
            }
        }
        return nullptr;
    }

    // Goes through the controller and not the shell, so what the header shows afterwards is its
    // reaction to a change made elsewhere. The pairing stays as it was. The ASSERT below leaves
    // this helper, not the test that called it.
    void setError() {
        // A validation failure of a user action leaves its text in errorMessage.
        EXPECT_THROW(runTask(f.controller->enroll(QString(), serviceUrl())), ReceiverException);
        ASSERT_EQ(f.controller->errorMessage(), QStringLiteral("匹配码不能为空"));
    }

    std::unique_ptr<HomeShell> shell;
    int themeCycles = 0;
    QStringList openedUrls;
};

} // namespace

TEST_F(HomeShellTest, RailAndBottomBarSwapAt900PxKeepingThePane) {
    loadPaired();
    auto& home = makeShell(QSize(1180, 760));
    EXPECT_TRUE(home.isWideLayout());
    EXPECT_TRUE(home.navigationRail()->isVisible());
    EXPECT_FALSE(home.bottomNavigationBar()->isVisible());
    QTest::mouseClick(home.navigationRail()->button(3), Qt::LeftButton);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 3);
    EXPECT_EQ(home.paneIndex(), 3);
    QWidget* pane = home.pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(home.navigationRail()->button(3)->isSelected());

    home.resize(899, 760);
    EXPECT_FALSE(home.isWideLayout());
    EXPECT_FALSE(home.navigationRail()->isVisible());
    EXPECT_TRUE(home.bottomNavigationBar()->isVisible());
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 3);
    EXPECT_EQ(home.pane(), pane); // the same pane, not a new one
    EXPECT_TRUE(home.bottomNavigationBar()->button(3)->isSelected());
    QTest::mouseClick(home.bottomNavigationBar()->button(5), Qt::LeftButton);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 5);
    EXPECT_EQ(home.paneIndex(), 5);

    home.resize(900, 760);
    EXPECT_TRUE(home.isWideLayout());
    EXPECT_TRUE(home.navigationRail()->isVisible());
    EXPECT_TRUE(home.navigationRail()->button(5)->isSelected());
    EXPECT_EQ(home.paneIndex(), 5);
}

TEST_F(HomeShellTest, AShellAfterRePairingShowsThePaneChosenBefore) {
    loadPaired();
    auto panes = std::make_shared<PaneSelection>();
    QSignalSpy changes(panes.get(), &PaneSelection::currentChanged);
    QSignalSpy choices(panes.get(), &PaneSelection::chosen);
    {
        auto& home = makeShell(QSize(1180, 760), ThemeMode::Light, panes);
        EXPECT_EQ(home.paneIndex(), 0);
        QTest::mouseClick(home.navigationRail()->button(3), Qt::LeftButton);
        // Chosen again: the loads start again, but the same pane stays.
        QWidget* logs = home.pane();
        QTest::mouseClick(home.navigationRail()->button(3), Qt::LeftButton);
        EXPECT_EQ(home.pane(), logs);
        shell.reset();
    }
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(choices.count(), 2);
    auto& again = makeShell(QSize(1180, 760), ThemeMode::Light, panes);
    EXPECT_EQ(again.paneIndex(), 3);
    EXPECT_NE(qobject_cast<tidewick::panes::LogsPane*>(again.pane()), nullptr);
    EXPECT_TRUE(again.navigationRail()->button(3)->isSelected());
    EXPECT_FALSE(again.navigationRail()->button(0)->isSelected());
}

TEST_F(HomeShellTest, TheLogsLevelFilterStaysThroughAPaneChange) {
    loadPaired();
    auto& home = makeShell();
    QTest::mouseClick(home.navigationRail()->button(3), Qt::LeftButton);
    auto* logs = qobject_cast<tidewick::panes::LogsPane*>(home.pane());
    ASSERT_NE(logs, nullptr);
    EXPECT_EQ(test::filters(logs)->selectedValue(), QStringLiteral("all"));
    QTest::mouseClick(test::filters(logs)->segmentFor(QStringLiteral("warn")), Qt::LeftButton);
    EXPECT_EQ(test::filters(logs)->selectedValue(), QStringLiteral("warn"));

    QTest::mouseClick(home.navigationRail()->button(5), Qt::LeftButton);
    ASSERT_EQ(home.paneIndex(), 5);
    QTest::mouseClick(home.navigationRail()->button(3), Qt::LeftButton);
    auto* again = qobject_cast<tidewick::panes::LogsPane*>(home.pane());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::filters(again)->selectedValue(), QStringLiteral("warn"));
    EXPECT_EQ(again->viewState().levelFilter(), QStringLiteral("warn"));
}

TEST_F(HomeShellTest, TheMessagesViewStaysThroughAPaneChangeAndFollowsMessagesMeanwhile) {
    loadPaired();
    ASSERT_TRUE(f.controller->messages().isEmpty());
    auto& home = makeShell();
    QTest::mouseClick(home.navigationRail()->button(5), Qt::LeftButton);
    ASSERT_EQ(home.paneIndex(), 5);
    // The first messages arrive while another pane is shown: the messages pane opens on their day,
    // not on the day of a newer one received after them.
    f.controller->messageBookFeature().takeSyncedMessages(
        {message(7, QStringLiteral("2025-03-06T10:00:00.000"))}, 8);
    ReceiverControllerTestAccess::pushMessage(*f.controller, 1, QStringLiteral("第二条"),
                                              QStringLiteral("text"), {}, {}, 0);
    QTest::mouseClick(home.navigationRail()->button(1), Qt::LeftButton);
    auto* messages = qobject_cast<tidewick::panes::MessagesPane*>(home.pane());
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->viewState().selectedDay(), QStringLiteral("2025-03-06"));
    ASSERT_EQ(messages->shownMessages().size(), 1);
    QTest::mouseClick(test::filters(messages)->segmentFor(QStringLiteral("failed")), Qt::LeftButton);
    EXPECT_TRUE(messages->shownMessages().isEmpty());

    QTest::mouseClick(home.navigationRail()->button(5), Qt::LeftButton);
    ASSERT_EQ(home.paneIndex(), 5);
    QTest::mouseClick(home.navigationRail()->button(1), Qt::LeftButton);
    auto* again = qobject_cast<tidewick::panes::MessagesPane*>(home.pane());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::filters(again)->selectedValue(), QStringLiteral("failed"));
    EXPECT_EQ(again->viewState().statusFilter(), QStringLiteral("failed"));
    EXPECT_EQ(again->viewState().selectedDay(), QStringLiteral("2025-03-06"));
}

TEST_F(HomeShellTest, TheProgramsShellStartsWithTheWindowsLayout) {
    loadPaired();
    // One width on each side of the 900 px breakpoint.
    for (const int width : {800, 1180}) {
        MainWindow window;
        window.prepare(u"潮汐灯芯接收端"_qs);
        // The size is set before the app exists, so that the shell it creates can choose its
        // layout from the window's width.
        window.resize(width, 700);
        ReceiverDesktopApp::Options options;
        options.themeAnimationMs = 0;
        options.endProcess = [] {};
        auto app =
            std::make_unique<ReceiverDesktopApp>(*f.controller, f.store, ThemeMode::Light, window, options);
        auto* home = qobject_cast<HomeShell*>(window.content());
        ASSERT_NE(home, nullptr);
        // Made for the window's width before it is shown or laid out.
        EXPECT_EQ(home->isWideLayout(), width >= 900) << width;
        window.show();
        // The shell gets its real size from the window's layout once events run. The layout must
        // be the same before and after that.
        EXPECT_TRUE(waitUntil([&] { return home->width() == width; }));
        EXPECT_EQ(home->isWideLayout(), width >= 900) << width;
        EXPECT_EQ(home->navigationRail()->isVisible(), width >= 900) << width;
        EXPECT_EQ(home->bottomNavigationBar()->isVisible(), width < 900) << width;
        // The same order as in the fixtures: first the app, then the content it left in the
        // window, then the window itself.
        app.reset();
        window.setContent(nullptr);
    }
}

TEST_F(HomeShellTest, DestinationsInTheirOrderAndColours) {
    const auto& items = shell::navItems();
    const QStringList labels = {u"首页"_qs, u"消息"_qs, u"下发"_qs, u"日志"_qs,
                                u"反馈"_qs, u"帮助"_qs, u"下载"_qs, u"会员"_qs};
    const QList<quint32> colours = {0xFF2563EB, 0xFF059669, 0xFFD97706, 0xFF7C3AED,
                                    0xFFDB2777, 0xFF0891B2, 0xFFEA580C, 0xFF9333EA};
    ASSERT_EQ(items.size(), kPaneCount);
    for (int i = 0; i < kPaneCount; ++i) {
        EXPECT_EQ(items[i].label, labels[i]);
        EXPECT_EQ(items[i].color.resolve(TidewickTokens::light()).rgba(), colours[i]) << i;
    }
    for (int i = 0; i < kPaneCount; ++i) {
        // Each pane goes again before the controller it shows.
        const std::unique_ptr<QWidget> pane(createHomePane(*paneAt(i), *f.controller, {.seams = seams}));
        EXPECT_NE(pane, nullptr) << i;
    }
    EXPECT_EQ(paneAt(8), std::nullopt);
    EXPECT_EQ(paneAt(-1), std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HomeShellTest, ShortcutsSelectPanesAndRefresh) {
    loadPaired();
    auto& home = makeShell();
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &home; }));
    QTest::keyClick(&home, Qt::Key_8, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 7);
    EXPECT_EQ(home.paneIndex(), 7);
    EXPECT_EQ(home.pane()->property("homePaneIndex").toInt(), 7);
    QTest::keyClick(&home, Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 7);
    EXPECT_EQ(home.paneIndex(), 7);
    QTest::keyClick(&home, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 0);
    QTest::keyClick(&home, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 3);
    // Also while the focus is on a control inside the shell.
    home.navigationRail()->button(5)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), home.navigationRail()->button(5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 5);

    // F5 reloads the shown pane: on the membership pane, the membership.
    QTest::keyClick(&home, Qt::Key_8, Qt::ControlModifier);
    // Let the loads of the two selections of the membership pane settle first.
    ASSERT_TRUE(waitUntil([&] {
        return requestsTo(u"/api/agent/membership"_qs) >= 2 && !f.controller->membershipFeature().loading() &&
               !f.controller->membershipFeature().usageLoading();
    }));
    QTest::qWait(50);
    const int before = requestsTo(u"/api/agent/membership"_qs);
    QTest::keyClick(&home, Qt::Key_F5);
    EXPECT_TRUE(waitUntil([&] { return requestsTo(u"/api/agent/membership"_qs) > before; }))
        << before << " " << requestsTo(u"/api/agent/membership"_qs) << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

TEST_F(HomeShellTest, MessageDetailPageTakesTheKeysUntilItCloses) {
    const MessageEntry received =
        message(1, QStringLiteral("2025-03-07T09:00:00"), QStringLiteral("done"), 1001);
    f.writeState(ReceiverPersistedState{{received}, {}, {}});
    loadPaired();
    auto& home = makeShell();
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &home; }));
    // On the membership pane, where F5 starts a membership load at once.
    QTest::keyClick(&home, Qt::Key_8, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return !f.controller->membershipFeature().loading() &&
               !f.controller->membershipFeature().usageLoading();
    }));
    auto* page = MessageDetailPage::push(&home, received, seams);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.pushedPage(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), home.rect());
    EXPECT_FALSE(home.navigationRail()->isVisible());
    EXPECT_FALSE(home.pane()->isVisible());
    EXPECT_FALSE(home.refreshButton()->isVisible());
    const auto onPage = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus == page || page->isAncestorOf(focus);
    };
    ASSERT_TRUE(onPage());

    // The hidden screen's shortcuts rest, and Tab stays on the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 7);
    EXPECT_FALSE(f.controller->membershipFeature().loading());
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Tab : Qt::Key_Backtab);
        ASSERT_TRUE(onPage()) << i << " "
                              << (QApplication::focusWidget()
                                      ? QApplication::focusWidget()->metaObject()->className()
                                      : "none");
    }
    saveScreenshot(&home, QStringLiteral("home_message_detail_light"));

    // Escape closes it: the screen, its keys and the focus come back.
    QPointer<MessageDetailPage> guard(page);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(home.pushedPage(), nullptr);
    EXPECT_TRUE(home.navigationRail()->isVisible());
    EXPECT_TRUE(home.pane()->isVisible());
    EXPECT_TRUE(home.isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == &home);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 2);

    // Opened from a message card, in the dark theme: the back button closes it.
    applyTestTheme(ThemeBrightness::Dark);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(home.paneIndex(), 1);
    auto* messages = qobject_cast<tidewick::panes::MessagesPane*>(home.pane());
    ASSERT_NE(messages, nullptr);
    page = messages->openDetail(received);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.pushedPage(), page);
    EXPECT_FALSE(home.pane()->isVisible());
    saveScreenshot(&home, QStringLiteral("home_message_detail_dark"));
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(home.pushedPage(), nullptr);
    EXPECT_TRUE(home.pane()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 0);
    applyTestTheme(ThemeBrightness::Light);
}

TEST_F(HomeShellTest, HeaderActionsHaveTheirTooltipsAndOrder) {
    loadPaired();
    auto& home = makeShell();
    const QList<std::pair<QToolButton*, QString>> expected = {
        {home.themeButton(), u"主题：浅色（点击切换深色）"_qs},
        {home.refreshButton(), u"刷新当前视图"_qs},
        {home.terminalMenuButton(), u"终端与绑定"_qs},
        {home.deliveryModeButton(), u"本地粘贴模式"_qs},
        {home.clearErrorButton(), u"清除错误提示"_qs},
    };
    // Starts below zero so that a first button at x = 0 still passes. x() is relative to the
    // parent, so the comparison relies on the buttons sharing one.
    int previousX = -1;
    for (const auto& [button, tooltip] : expected) {
        EXPECT_EQ(button->toolTip(), tooltip);
        EXPECT_GT(button->x(), previousX) << tooltip.toStdString();
        previousX = button->x();
    }
    EXPECT_EQ(home.terminalMenuButton()->menu(), home.terminalMenu());
    ASSERT_EQ(home.terminalMenu()->actions().size(), 1);
    EXPECT_EQ(home.terminalMenu()->actions()[0]->text(), u"重新绑定终端"_qs);
    EXPECT_EQ(home.terminalMenu()->actions()[0]->data().toString(), u"rebind"_qs);
    EXPECT_EQ(home.headerTitle()->titleLabel()->text(), u"潮汐灯芯 - 一部手机语音输入 多台电脑同时处理"_qs);
    EXPECT_EQ(home.headerTitle()->tips()->plainText(),
              u"强烈推荐 在手机端输入时使用微信输入法 或 豆包输入法 ｜ 手机发送端 App "
              u"请到各大应用商店下载，或者到官网下载 ｜ "
              u"会员如有功能扩展需求 请联系客服"_qs);
    EXPECT_EQ(home.height() >= HomeShell::kHeaderHeight, true);

    // The theme button follows the mode it is given and runs the cycle action.
    const std::pair<ThemeMode, QString> modes[] = {
        {ThemeMode::Dark, u"主题：深色（点击切换跟随系统）"_qs},
        {ThemeMode::System, u"主题：跟随系统（点击切换浅色）"_qs},
        {ThemeMode::Light, u"主题：浅色（点击切换深色）"_qs},
    };
    // The tooltip names the current mode and the one a click leads to: light to dark, dark to
    // system, system to light.
    for (const auto& [mode, tooltip] : modes) {
        home.setThemeMode(mode);
        EXPECT_EQ(home.themeButton()->toolTip(), tooltip);
    }
    // The press runs the callback it was given. A count of exactly one also shows that the three
    // setThemeMode() calls above did not run it.
    QTest::mouseClick(home.themeButton(), Qt::LeftButton);
    EXPECT_EQ(themeCycles, 1);
}

TEST_F(HomeShellTest, ClearErrorButtonAndBannerFollowTheError) {
    loadPaired();
    auto& home = makeShell();
    EXPECT_FALSE(home.clearErrorButton()->isEnabled());
    EXPECT_FALSE(home.errorBanner()->isVisible());
    // Nothing is told to the shell directly; the button and the banner have to notice the
    // controller's change.
    setError();
    EXPECT_TRUE(home.clearErrorButton()->isEnabled());
    EXPECT_TRUE(home.errorBanner()->isVisible());
    EXPECT_EQ(home.errorBanner()->text(), u"匹配码不能为空"_qs);
    // The click clears the controller's error, and the banner and the button then follow it back
    // to their first state.
    QTest::mouseClick(home.clearErrorButton(), Qt::LeftButton);
    EXPECT_TRUE(f.controller->errorMessage().isEmpty());
    EXPECT_FALSE(home.errorBanner()->isVisible());
    EXPECT_FALSE(home.clearErrorButton()->isEnabled());
}

TEST_F(HomeShellTest, ChoosingTheActiveDeliveryModeSavesAndLogsNothing) {
    loadPaired();
    auto& home = makeShell();
    ASSERT_TRUE(waitUntil([&] { return f.controller->status().stage == SessionStage::Connected; }));
    QTest::qWait(50);
    const QString agentPath = QFileInfo(f.store->themePath()).dir().filePath(u"agent.json"_qs);
    const QByteArray savedBefore = readFile(agentPath);
    const QDateTime modifiedBefore = QFileInfo(agentPath).lastModified();
    ASSERT_FALSE(savedBefore.isEmpty());
    const qsizetype logsBefore = f.controller->logs().size();
    QSignalSpy notifications(f.controller.get(), &ReceiverController::changesSettled);

    EXPECT_TRUE(modeAction(u"auto_paste"_qs)->isChecked());
    EXPECT_FALSE(modeAction(u"manual_copy"_qs)->isChecked());
    modeAction(u"auto_paste"_qs)->trigger();
    EXPECT_EQ(notifications.count(), 0); // nothing changed, so nothing is announced
    QTest::qWait(100);                   // a save or a log line of the switch would have come by now
    // The fresh session's background loads may still log meanwhile: look only for the switch.
    const auto modeLines = [&] {
        return std::count_if(f.controller->logs().begin(), f.controller->logs().end(),
                             [](const LogEntry& e) { return e.message().startsWith(u"本地处理模式"_qs); });
    };
    EXPECT_EQ(modeLines(), 0) << "of " << f.controller->logs().size() - logsBefore << " new lines";
    EXPECT_EQ(readFile(agentPath), savedBefore);
    EXPECT_EQ(QFileInfo(agentPath).lastModified(), modifiedBefore);
    EXPECT_TRUE(modeAction(u"auto_paste"_qs)->isChecked());
    EXPECT_EQ(home.deliveryModeButton()->property("deliveryModeIcon").toString(), u"auto_paste"_qs);

    // The other mode is saved, logged and shown.
    modeAction(u"manual_copy"_qs)->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(f.controller->logs().begin(), f.controller->logs().end(), [](const LogEntry& e) {
            return e.message() == u"本地处理模式已切换为：仅复制并提示"_qs;
        });
    }));
    EXPECT_TRUE(f.controller->manualCopyMode());
    EXPECT_TRUE(waitUntil([&] { return readFile(agentPath).contains("manual_copy"); }));
    EXPECT_TRUE(modeAction(u"manual_copy"_qs)->isChecked());
    EXPECT_FALSE(modeAction(u"auto_paste"_qs)->isChecked());
    EXPECT_EQ(home.deliveryModeButton()->property("deliveryModeIcon").toString(), u"manual_copy"_qs);

    // The typing mode, the third entry.
    EXPECT_EQ(modeAction(u"type_text"_qs)->text(), u"模拟键入"_qs);
    modeAction(u"type_text"_qs)->trigger();
    EXPECT_TRUE(waitUntil([&] { return readFile(agentPath).contains("type_text"); }));
    EXPECT_TRUE(f.controller->typingMode());
    EXPECT_TRUE(modeAction(u"type_text"_qs)->isChecked());
    EXPECT_FALSE(modeAction(u"manual_copy"_qs)->isChecked());
    EXPECT_EQ(home.deliveryModeButton()->property("deliveryModeIcon").toString(), u"type_text"_qs);
}

TEST_F(HomeShellTest, PasteRulesEntryOpensItsDialogOnTheControllersRules) {
    loadPaired();
    auto& home = makeShell();
    QAction* entry = home.deliveryModeMenu()->findChild<QAction*>(u"pasteRules"_qs);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), u"粘贴规则…"_qs);
    EXPECT_FALSE(entry->isCheckable());
    entry->trigger();
    auto* dialog = home.findChild<QDialog*>(u"pasteRulesDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // A second trigger shows the same dialog again.
    entry->trigger();
    EXPECT_EQ(home.findChildren<QDialog*>(u"pasteRulesDialog"_qs).size(), 1);
    dialog->close();
}

TEST_F(HomeShellTest, ClipboardHistorySwitchIsOnByDefaultAndStoredWhenTurnedOff) {
    loadPaired();
    auto& home = makeShell();
    QAction* keepOut = nullptr;
    for (QAction* a : home.deliveryModeMenu()->actions()) {
        if (a->objectName() == u"keepOutOfClipboardHistory"_qs)
            keepOut = a;
    }
    ASSERT_NE(keepOut, nullptr);
    EXPECT_EQ(keepOut->text(), u"不留剪贴板历史"_qs);
    EXPECT_TRUE(keepOut->isCheckable());
    EXPECT_TRUE(keepOut->isChecked());
    const QString agentPath = QFileInfo(f.store->themePath()).dir().filePath(u"agent.json"_qs);

    keepOut->trigger(); // off: texts may stay in the history
    EXPECT_TRUE(waitUntil([&] { return f.controller->config().keepInClipboardHistory; }));
    EXPECT_TRUE(
        waitUntil([&] { return readFile(agentPath).contains("\"keep_in_clipboard_history\": true"); }));
    EXPECT_FALSE(keepOut->isChecked());
    EXPECT_TRUE(modeAction(u"auto_paste"_qs)->isChecked()); // the mode is untouched

    keepOut->trigger();
    EXPECT_TRUE(waitUntil([&] { return !f.controller->config().keepInClipboardHistory; }));
    EXPECT_TRUE(keepOut->isChecked());
    // (The save lands before the store goes with the fixture.)
    EXPECT_TRUE(waitUntil([&] { return !readFile(agentPath).contains("keep_in_clipboard_history"); }));
}

TEST_F(HomeShellTest, RestoreClipboardSwitchIsOffByDefaultAndStoredWhenTurnedOn) {
    loadPaired();
    auto& home = makeShell();
    QAction* restore = nullptr;
    for (QAction* a : home.deliveryModeMenu()->actions()) {
        if (a->objectName() == u"restoreClipboardAfterPaste"_qs)
            restore = a;
    }
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), u"粘贴后恢复剪贴板"_qs);
    EXPECT_TRUE(restore->isCheckable());
    EXPECT_FALSE(restore->isChecked());
    const QString agentPath = QFileInfo(f.store->themePath()).dir().filePath(u"agent.json"_qs);

    restore->trigger();
    EXPECT_TRUE(waitUntil([&] { return f.controller->config().restoreClipboardAfterPaste; }));
    EXPECT_TRUE(
        waitUntil([&] { return readFile(agentPath).contains("\"restore_clipboard_after_paste\": true"); }));
    EXPECT_TRUE(restore->isChecked());
    EXPECT_TRUE(modeAction(u"auto_paste"_qs)->isChecked()); // the mode stays checked beside it
    EXPECT_FALSE(f.controller->config().keepInClipboardHistory);

    restore->trigger();
    EXPECT_TRUE(waitUntil([&] { return !f.controller->config().restoreClipboardAfterPaste; }));
    EXPECT_FALSE(restore->isChecked());
    EXPECT_TRUE(waitUntil([&] { return !readFile(agentPath).contains("restore_clipboard_after_paste"); }));
}

TEST_F(HomeShellTest, RestoreClipboardSwitchSaysSoWhereTheDesktopCannotRestore) {
    loadPaired();
    runTask(f.controller->setRestoreClipboardAfterPaste(true)); // from an earlier session elsewhere
    f.delivery->restoreLimit = u"此桌面上无法得知目标何时读取了文本，文本留在剪贴板"_qs;
    auto& home = makeShell();
    QAction* restore = home.deliveryModeMenu()->findChild<QAction*>(u"restoreClipboardAfterPaste"_qs);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), u"粘贴后恢复剪贴板（此桌面无法实现）"_qs);
    EXPECT_EQ(restore->toolTip(), f.delivery->restoreLimit);
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(restore->isChecked()); // never shown as working where it cannot
}

namespace {

// Records every write; fails with `failure` when it is set; reports `limit` as what the desktop
// cannot carry.
class RecordingClipboardWriter final : public ClipboardWriter {
public:
    QList<std::pair<QString, bool>> writes;
    QString failure;
    QString limit;
    QCoro::Task<void> writeClipboard(QString text, bool keepOutOfHistory) override {
        writes.append({text, keepOutOfHistory});
        if (!failure.isEmpty())
            throw DeliveryException(failure);
        co_return;
    }
    QString clipboardHistoryHintLimit() const override { return limit; }
};

} // namespace

TEST_F(HomeShellTest, EveryCopyGoesThroughTheInstalledWriterWithTheHistorySetting) {
    loadPaired();
    auto writer = std::make_shared<RecordingClipboardWriter>();
    ReceiverController* controller = f.controller.get();
    installClipboardWriter(writer, [controller] { return !controller->config().keepInClipboardHistory; });
    TestUiSeams seams;
    installUiSeams(&seams);
    {
        auto& home = makeShell();
        QAction* keepOut = home.deliveryModeMenu()->findChild<QAction*>(u"keepOutOfClipboardHistory"_qs);
        ASSERT_NE(keepOut, nullptr);
        EXPECT_TRUE(keepOut->isEnabled());

        // A copy button and the detail page's link copy, with the setting as it is at each copy.
        ui::CopyButton button(u"正文"_qs, u"复制正文"_qs, false, &home);
        button.click();
        EXPECT_TRUE(waitUntil([&] { return button.copied(); }));
        keepOut->trigger();
        EXPECT_TRUE(waitUntil([&] { return controller->config().keepInClipboardHistory; }));
        tidewick::detail::copyMessageAttachment(&home, seams, u"[文件] a.pdf"_qs,
                                                u"https://files.example.test/a.pdf"_qs);
        EXPECT_TRUE(waitUntil([&] { return writer->writes.size() == 2; }));
        EXPECT_EQ(writer->writes, (QList<std::pair<QString, bool>>{
                                      {u"正文"_qs, true}, {u"https://files.example.test/a.pdf"_qs, false}}));
        EXPECT_TRUE(waitUntil([&] { return seams.snackBarTexts().contains(u"下载链接已复制"_qs); }));
        keepOut->trigger();
        EXPECT_TRUE(waitUntil([&] { return !controller->config().keepInClipboardHistory; }));

        // A clipboard that cannot be written is said, and nothing claims the copy.
        writer->failure = u"打开剪贴板失败"_qs;
        ui::CopyButton failing(u"x"_qs, u"复制"_qs, true, &home);
        failing.click();
        EXPECT_TRUE(
            waitUntil([&] { return seams.snackBarTexts().contains(u"复制失败：打开剪贴板失败"_qs); }));
        EXPECT_FALSE(failing.copied());
    }
    // A desktop whose clipboard path cannot carry the mark: the entry says so and is not ticked.
    writer->limit = u"剪贴板经 wl-copy 写入"_qs;
    {
        auto& home = makeShell();
        QAction* keepOut = home.deliveryModeMenu()->findChild<QAction*>(u"keepOutOfClipboardHistory"_qs);
        ASSERT_NE(keepOut, nullptr);
        EXPECT_EQ(keepOut->text(), u"不留剪贴板历史（此桌面无法实现）"_qs);
        EXPECT_EQ(keepOut->toolTip(), writer->limit);
        EXPECT_FALSE(keepOut->isEnabled());
        EXPECT_FALSE(keepOut->isChecked());
    }
    installUiSeams(nullptr);
    installClipboardWriter(nullptr, {});
}

TEST_F(HomeShellTest, SelectedTextIsCopiedThroughTheInstalledWriter) {
    auto writer = std::make_shared<RecordingClipboardWriter>();
    installClipboardWriter(writer, [] { return true; });
    TestUiSeams seams;
    QWidget host;
    auto* label = new QLabel(u"第一行 label"_qs, &host);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::copySelectionThroughClipboardWriter(label, seams);
    auto* view = new QPlainTextEdit(u"甲\n乙\n丙"_qs, &host);
    view->setReadOnly(true);
    ui::copySelectionThroughClipboardWriter(view, seams);
    host.show();

    label->setSelection(0, 3);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    view->selectAll();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Line breaks of the view's selection come out as line breaks, not paragraph separators.
    EXPECT_TRUE(waitUntil([&] { return writer->writes.size() == 2; }));
    EXPECT_EQ(writer->writes,
              (QList<std::pair<QString, bool>>{{u"第一行"_qs, true}, {u"甲\n乙\n丙"_qs, true}}));
    installClipboardWriter(nullptr, {});
}

TEST_F(HomeShellTest, RePairingIsAskedFirstThroughTheSeams) {
    loadPaired();
    auto& home = makeShell();
    QAction* rebind = home.terminalMenu()->actions()[0];

    seams.queueConfirm(false);
    rebind->trigger();
    QTest::qWait(20);
    ASSERT_EQ(seams.confirmRequests().size(), 1);
    const ConfirmRequest& asked = seams.confirmRequests()[0];
    EXPECT_EQ(asked.title, u"重新绑定终端"_qs);
    EXPECT_EQ(
        asked.text,
        u"将断开当前 WebSocket 并清除本机终端凭证（terminal_id / secret）。服务端上的终端记录不会被删除，"
        u"您可用新的匹配码重新绑定，也可在绑定页修改服务端地址。"_qs);
    EXPECT_EQ(asked.cancelLabel, u"取消"_qs);
    EXPECT_EQ(asked.confirmLabel, u"确认重新绑定"_qs);
    EXPECT_TRUE(f.controller->config().registered);

    // Pending until answered: nothing happens meanwhile.
    rebind->trigger();
    EXPECT_EQ(seams.pendingConfirms(), 1);
    QTest::qWait(20);
    EXPECT_TRUE(f.controller->config().registered);
    EXPECT_TRUE(seams.answerConfirm(true));
    EXPECT_TRUE(waitUntil([&] { return f.controller->status().stage == SessionStage::Unbound; }));
    EXPECT_FALSE(f.controller->config().registered);
    EXPECT_TRUE(f.controller->config().terminalId.isEmpty());
}

TEST_F(HomeShellTest, RePairingDialogCancelledDismissedOrConfirmed) {
    loadPaired();
    installUiSeams(nullptr);
    MainWindow window;
    window.prepare(u"潮汐灯芯接收端"_qs);
    ReceiverDesktopApp::Options options;
    options.themeAnimationMs = 0;
    options.endProcess = [] {};
    auto app =
        std::make_unique<ReceiverDesktopApp>(*f.controller, f.store, ThemeMode::Light, window, options);
    window.show();
    auto* home = qobject_cast<HomeShell*>(window.content());
    ASSERT_NE(home, nullptr);

    const auto openDialog = [&]() -> QDialog* {
        home->terminalMenu()->actions()[0]->trigger();
        QDialog* dialog = nullptr;
        waitUntil([&] {
            dialog = window.findChild<QDialog*>(u"twConfirmDialog"_qs);
            return dialog && dialog->isVisible();
        });
        return dialog;
    };
    const auto closed = [&] {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.findChild<QDialog*>(u"twConfirmDialog"_qs) == nullptr;
        });
    };

    // Cancelled.
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"twConfirmCancel"_qs)->text(), u"取消"_qs);
    EXPECT_EQ(dialog->findChild<QPushButton*>(u"twConfirmOk"_qs)->text(), u"确认重新绑定"_qs);
    saveScreenshot(dialog, u"home_shell_rebind_dialog_light"_qs);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"twConfirmCancel"_qs), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(f.controller->config().registered);

    // Dismissed with Escape, and by closing it.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(closed());
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    ASSERT_TRUE(closed());
    // Enter does not confirm.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_TRUE(f.controller->config().registered);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(f.controller->config().registered);
    EXPECT_EQ(app->currentScreen(), ReceiverDesktopApp::Screen::Home);

    // Confirmed: the pairing is gone and the enrollment page takes the window.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"twConfirmOk"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app->currentScreen() == ReceiverDesktopApp::Screen::Enrollment; }));
    EXPECT_FALSE(f.controller->config().registered);
    EXPECT_EQ(window.content()->objectName(), u"enrollmentPage"_qs);
    app.reset();
    window.setContent(nullptr);
}

TEST_F(HomeShellTest, TipsLinksOpenPagesOrPanes) {
    loadPaired();
    auto& home = makeShell();
    auto* tips = home.headerTitle()->tips();
    EXPECT_EQ(tips->linkTexts(), (QStringList{u"微信输入法"_qs, u"豆包输入法"_qs, u"官网下载"_qs,
                                              u"会员如有功能扩展需求 请联系客服"_qs}));
    const auto click = [&](const QString& link) {
        const QRect where = tips->linkRect(link);
        ASSERT_FALSE(where.isEmpty()) << link.toStdString();
        QTest::mouseClick(tips, Qt::LeftButton, {}, where.center());
    };
    click(u"官网下载"_qs);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 6);
    EXPECT_EQ(home.paneIndex(), 6);
    EXPECT_TRUE(openedUrls.isEmpty());
    click(u"会员如有功能扩展需求 请联系客服"_qs);
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 7);
    click(u"微信输入法"_qs);
    click(u"豆包输入法"_qs);
    EXPECT_EQ(openedUrls, (QStringList{shell::HeaderTipsRow::wechatInputMethodUrl(),
                                       shell::HeaderTipsRow::doubaoInputMethodUrl()}));
    EXPECT_EQ(paneIndex(home.paneSelection().current()), 7);
    // Text that is not a link does nothing.
    QTest::mouseClick(tips, Qt::LeftButton, {}, QPoint(30, tips->height() / 2));
    EXPECT_EQ(openedUrls.size(), 2);
    // A narrow header cuts the row with an ellipsis; the links that are left still work.
    home.resize(760, 560);
    EXPECT_TRUE(tips->isElided());
    EXPECT_TRUE(tips->linkRect(u"会员如有功能扩展需求 请联系客服"_qs).isEmpty());
    // The keyboard's stop of each link lies over the text left of it; a link cut away is no stop.
    for (const QString& link : tips->linkTexts()) {
        const QRect where = tips->linkRect(link);
        ui::PressTarget* target = tips->linkTarget(link);
        ASSERT_NE(target, nullptr) << link.toStdString();
        EXPECT_EQ(target->isVisibleTo(tips), !where.isEmpty()) << link.toStdString();
        if (!where.isEmpty()) {
            EXPECT_TRUE(target->geometry().contains(where)) << link.toStdString();
        }
    }
    home.resize(1180, 760);
    EXPECT_TRUE(tips->linkTarget(u"会员如有功能扩展需求 请联系客服"_qs)->isVisibleTo(tips));
}

TEST_F(HomeShellTest, Screenshots) {
    loadPaired(DeliveryMode::ManualCopy);
    setError();
    for (const auto brightness : {ThemeBrightness::Light, ThemeBrightness::Dark}) {
        applyTestTheme(brightness);
        const bool light = brightness == ThemeBrightness::Light;
        for (const QSize size : {QSize(1180, 760), QSize(760, 560)}) {
            auto& home = makeShell(size, light ? ThemeMode::Light : ThemeMode::Dark);
            home.paneSelection().select(size.width() >= 900 ? Pane::Messages : Pane::Membership);
            const QString name = u"home_shell_%1_%2"_qs.arg(light ? u"light"_qs : u"dark"_qs,
                                                            size.width() >= 900 ? u"wide"_qs : u"narrow"_qs);
            EXPECT_FALSE(saveScreenshot(&home, name).isEmpty());
            shell.reset();
        }
    }
    applyTestTheme(ThemeBrightness::Light);
}

// Texts from the phone and the service never render as markup: the last message, the error banner
// and the snack bar show them literally, and every label of every pane is plain text but the few
// that format our own (escaped) texts.
TEST_F(HomeShellTest, OutsideTextsShowAsPlainText) {
    const QString markup = u"<b>x</b><img src=\"file:///tmp/tidewick-no-such.png\">"_qs;
    MessageEntry::Fields m;
    m.id = 1;
    m.deliveryId = 31;
    m.body = markup;
    m.receivedAt = u"2025-03-07T09:00:00.000"_qs;
    m.day = u"2025-03-07"_qs;
    m.status = u"done"_qs;
    f.writeState(ReceiverPersistedState{{MessageEntry(std::move(m))}, {}, {}});
    loadPaired();
    auto& home = makeShell();
    f.controller->errors().set(markup);
    QTest::qWait(20);

    auto* body = home.findChild<QLabel*>(u"lastMessageBody"_qs);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    EXPECT_EQ(body->text(), markup);
    auto* banner = home.findChild<QLabel*>(u"errorBannerText"_qs);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(waitUntil([&] { return banner->text() == markup; }));
    EXPECT_EQ(banner->textFormat(), Qt::PlainText);

    QtUiSeams real;
    real.showSnackBar(&home, markup);
    auto* snack = home.findChild<QLabel*>(u"twSnackBarText"_qs);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->textFormat(), Qt::PlainText);
    EXPECT_EQ(snack->text(), markup);

    const QStringList ownMarkup = {u"helpParagraph"_qs, u"helpItemText"_qs, u"emptyStateSubtitle"_qs};
    for (int pane = 0; pane < 8; ++pane) {
        QTest::keyClick(&home, static_cast<Qt::Key>(Qt::Key_1 + pane), Qt::ControlModifier);
        QTest::qWait(50);
        for (const QLabel* label : home.findChildren<QLabel*>()) {
            if (!ownMarkup.contains(label->objectName()) && !label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText)
                    << "pane " << pane << ": " << label->objectName().toStdString() << " \""
                    << label->text().left(60).toStdString() << "\"";
            }
        }
    }
}
