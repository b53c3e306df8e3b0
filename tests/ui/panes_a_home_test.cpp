// The home pane and the terminal configuration card, against fixtures and the stand-in service.

#if TIDEWICK_IN_PROCESS_SERVICE
#include "dev_service.h"
#endif
#include "controller_test_access.h"
#include "core/util/text_preview.h"
#include "home_pane_parts.h"
#include "panes_a_support.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/home/home_pane.h"
#include "ui/panes/terminal_config/terminal_config_card.h"

#include <QClipboard>
#include <QLabel>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::panes;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

struct HomeScreen {
    FilledController filled;
    ReceiverController& c = filled.c;
    PaneHost host;
    HomePane* pane = nullptr;
    // The pane the cards asked for.
    Pane shown = Pane::Home;

    explicit HomeScreen(const QList<MessageEntry>& messages = {}, const QList<LogEntry>& logs = {})
        : filled(messages, logs) {
        useTheme(ThemeBrightness::Light);
        pane = host.hold(new HomePane(c, [this](Pane p) { shown = p; }));
    }
    QString value(const QString& label) const {
        for (int i = 0; i < test::statusPanel(pane)->count(); ++i) {
            if (test::statusPanel(pane)->card(i)->label() == label) {
                return test::statusPanel(pane)->card(i)->shownValue();
            }
        }
        return u"<no card>"_s;
    }
};

TwTerminalConfig terminalConfig(const QString& name, const QString& caseMode, bool ai,
                                bool semantic = false) {
    TwTerminalConfig f;
    f.displayName = name;
    f.textCaseMode = caseMode;
    f.pasteShortcut = u"ctrl_v"_s;
    f.autoEnter = false;
    f.aiOptimizeEnabled = ai;
    f.aiSemanticFriendly = semantic;
    return f;
}

// How much of the state colour the pulse indicator shows at a distance from its centre.
int greenAt(const QImage& image, QPoint centre, int dx) {
    // Green minus red gives the tint a sign: the connected colour 059669 yields 150 - 5 = 145, the
    // disconnected DC2626 yields 38 - 220 = -182, and a neutral grey or white yields 0. A
    // translucent halo gives a smaller value of the same sign.
    const QColor pixel = image.pixelColor(centre + QPoint(dx, 0));
    return pixel.green() - pixel.red();
}

} // namespace

TEST(HomePane, BannerFollowsTheConnectionWithThePulsingHalo) {
    HomeScreen s;
    ConnectionBanner* banner = test::banner(s.pane);
    EXPECT_EQ(banner->title(), u"未连接"_s);
    EXPECT_EQ(banner->stateColor(), QColor::fromRgba(0xFFDC2626));
    // No halo is drawn while not connected: nothing to animate.
    EXPECT_FALSE(banner->pulsing());

    ReceiverControllerTestAccess::setStatus(s.c, u"已连接到服务端"_s,
                                            {.wsConnected = true, .stage = SessionStage::Connected});
    EXPECT_EQ(banner->title(), u"已连接"_s);
    EXPECT_EQ(banner->stateColor(), QColor::fromRgba(0xFF059669));
    EXPECT_EQ(banner->stageText(), u"已连接"_s);
    EXPECT_EQ(banner->eventText(), u"已连接到服务端"_s);

    // The halo reaches past the 14-px dot while t is in the middle of its swing.
    auto* pulse = banner->findChild<QWidget*>(u"connectionPulse"_s);
    ASSERT_NE(pulse, nullptr);
    const QPoint centre = pulse->mapTo(banner, QPoint(13, 13));
    ASSERT_TRUE(waitUntil([&] { return banner->pulse() > 0.35 && banner->pulse() < 0.65; },
                          tidewick::test::kPatienceMs));
    EXPECT_GT(greenAt(renderWidget(banner), centre, 9), 8);
    // The halo breathes: its size follows t between 14 and 26 px, its opacity the other way.
    EXPECT_DOUBLE_EQ(ConnectionBanner::haloDiameter(1), 26);
    EXPECT_DOUBLE_EQ(ConnectionBanner::haloOpacity(1), 0);

    ReceiverControllerTestAccess::setStatus(s.c, u"连接已断开"_s,
                                            {.wsConnected = false, .stage = SessionStage::Reconnecting});
    EXPECT_EQ(banner->title(), u"未连接"_s);
    EXPECT_EQ(banner->stageText(), u"重连中"_s);
    EXPECT_FALSE(banner->pulsing());
    const QImage red = renderWidget(banner);
    EXPECT_LE(greenAt(red, centre, 9), 0);
    // Only the red dot.
    EXPECT_GT(red.pixelColor(centre).red(), 180);

    ReceiverControllerTestAccess::setStatus(s.c, QString(), {.stage = SessionStage::Unbound});
    EXPECT_EQ(banner->eventText(), u"—"_s);
    EXPECT_EQ(banner->stageText(), u"unbound"_s);
}

// The pulse costs nothing while nobody can see it: it pauses when the window is hidden (closed to
// the tray) or minimised, when another pane covers the home pane, and while not connected, and it
// goes on from where it was when the banner is back in sight.
TEST(HomePane, ThePulseRunsOnlyWhileTheHaloCanBeSeen) {
    HomeScreen s;
    ConnectionBanner* banner = test::banner(s.pane);
    ReceiverControllerTestAccess::setStatus(s.c, u"已连接到服务端"_s,
                                            {.wsConnected = true, .stage = SessionStage::Connected});
    ASSERT_TRUE(banner->pulsing());
    const struct {
        const char* what;
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"window hidden", [&] { s.host.window.hide(); }, [&] { s.host.window.show(); }},
        {"window minimised", [&] { s.host.window.showMinimized(); }, [&] { s.host.window.showNormal(); }},
        {"pane not shown", [&] { s.pane->hide(); }, [&] { s.pane->show(); }},
        {"not connected",
         [&] {
             ReceiverControllerTestAccess::setStatus(
                 s.c, u"连接已断开"_s, {.wsConnected = false, .stage = SessionStage::Reconnecting});
         },
         [&] {
             ReceiverControllerTestAccess::setStatus(s.c, u"已连接到服务端"_s,
                                                     {.wsConnected = true, .stage = SessionStage::Connected});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitUntil([&] { return banner->pulse() > 0.1; }, tidewick::test::kPatienceMs));
        c.away();
        // (The screens hear of a status change a display frame later.)
        EXPECT_TRUE(waitUntil([&] { return !banner->pulsing(); }, tidewick::test::kPatienceMs));
        const double paused = banner->pulse();
        QTest::qWait(3 * ConnectionBanner::kPulseFrameMs);
        EXPECT_EQ(banner->pulse(), paused);
        c.back();
        EXPECT_TRUE(waitUntil([&] { return banner->pulsing(); }, tidewick::test::kPatienceMs));
        EXPECT_TRUE(waitUntil([&] { return banner->pulse() != paused; }, tidewick::test::kPatienceMs));
    }
}

// Each frame of the pulse repaints only the square the halo covers: the banner around it, its
// texts and the rest of the window are not painted again.
TEST(HomePane, ThePulseRepaintsOnlyTheHalo) {
    HomeScreen s;
    ConnectionBanner* banner = test::banner(s.pane);
    auto* pulse = banner->findChild<QWidget*>(u"connectionPulse"_s);
    ASSERT_NE(pulse, nullptr);
    ReceiverControllerTestAccess::setStatus(s.c, u"已连接到服务端"_s,
                                            {.wsConnected = true, .stage = SessionStage::Connected});
    PaneHost::settle();
    QTest::qWait(2 * ConnectionBanner::kPulseFrameMs);
    struct PaintLog final : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                rects.append(static_cast<QPaintEvent*>(event)->rect());
            }
            return false;
        }
    } log;
    banner->installEventFilter(&log);
    ASSERT_TRUE(waitUntil([&] { return log.rects.size() >= 4; }, tidewick::test::kPatienceMs));
    banner->removeEventFilter(&log);
    const QRect halo = pulse->geometry();
    for (const QRect& r : log.rects) {
        EXPECT_TRUE(halo.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // The halo's square follows its size: small at the start of a breath, the whole indicator at
    // its widest.
    EXPECT_EQ(ConnectionBanner::haloRect(0), QRect(5, 5, 16, 16));
    EXPECT_EQ(ConnectionBanner::haloRect(1), QRect(0, 0, 26, 26));
}

TEST(HomePane, CardsBeforeTheHomeContextLoads) {
    HomeScreen s(messagesOnDay(u"2025-03-07"_s, 3, 1), logLines(7));
    EXPECT_EQ(s.value(u"终端"_s), u"—"_s);
    EXPECT_EQ(s.value(u"会员等级"_s), u"—"_s);
    EXPECT_EQ(s.value(u"发送端"_s), u"—\n—"_s);
    EXPECT_EQ(s.value(u"终端 ID"_s), u"-"_s);
    EXPECT_EQ(s.value(u"消息总数"_s), u"3"_s);
    EXPECT_EQ(s.value(u"日志总数"_s), u"7"_s);
    auto* sender = test::statusPanel(s.pane)->card(2)->findChild<ui::PaneText*>(u"statusCardValue"_s);
    EXPECT_EQ(sender->shownLines(), QStringList({u"—"_s, u"—"_s}));

    s.c.log(LogLevel::Info, u"一条新日志"_s);
    EXPECT_EQ(s.value(u"日志总数"_s), u"8"_s);
    EXPECT_EQ(s.value(u"最后事件"_s), u"一条新日志"_s);
    EXPECT_EQ(test::banner(s.pane)->eventText(), u"一条新日志"_s);
}

TEST(HomePane, StatusPanelGridAndCardTaps) {
    HomeScreen s;
    StatusPanel* panel = test::statusPanel(s.pane);
    ASSERT_EQ(panel->count(), 8);
    EXPECT_EQ(panel->columns(), 4);
    const QRect first = panel->hoverable(0)->geometry();
    EXPECT_NEAR(double(first.width()) / first.height(), 2.6, 0.05);
    EXPECT_EQ(panel->hoverable(1)->geometry().left() - first.right() - 1, 8);
    EXPECT_EQ(panel->hoverable(4)->geometry().top(), first.bottom() + 1 + 8);

    // Narrow: two per row.
    s.host.window.resize(700, 760);
    PaneHost::settle();
    EXPECT_EQ(panel->columns(), 2);
    EXPECT_EQ(panel->hoverable(2)->geometry().top(), panel->hoverable(0)->geometry().bottom() + 1 + 8);

    const struct {
        int card;
        int tab;
    } taps[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {6, 0}, {4, 1}, {5, 3}, {7, 7}};
    for (const auto& tap : taps) {
        s.shown = Pane::Home;
        ui::Hoverable* item = panel->hoverable(tap.card);
        EXPECT_EQ(item->clickable(), tap.tab != 0) << tap.card;
        EXPECT_EQ(item->cursor().shape(), tap.tab != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor)
            << tap.card;
        clickWidget(item);
        EXPECT_EQ(paneIndex(s.shown), tap.tab) << tap.card;
    }
}

TEST(HomePane, LastMessageCard) {
    HomeScreen empty;
    EXPECT_TRUE(test::noMessageLabel(empty.pane)->isVisible());
    EXPECT_FALSE(test::copyBodyButton(empty.pane)->isVisible());
    EXPECT_FALSE(test::lastMessageBody(empty.pane)->isVisible());

    MessageEntry::Fields f;
    f.id = 4;
    f.receivedAt = u"2025-03-07T09:05:03.123"_s;
    f.day = u"2025-03-07"_s;
    HomeScreen blank({MessageEntry(f)});
    EXPECT_FALSE(test::noMessageLabel(blank.pane)->isVisible());
    EXPECT_FALSE(test::copyBodyButton(blank.pane)->isVisible());
    EXPECT_TRUE(test::lastMessageBody(blank.pane)->isVisible());
    EXPECT_EQ(test::lastMessageBody(blank.pane)->text(), QString());
    EXPECT_EQ(test::lastMessageTime(blank.pane)->text(), u"03-07 09:05:03"_s);

    HomeScreen full(messagesOnDay(u"2025-03-07"_s, 2, 1));
    EXPECT_TRUE(test::copyBodyButton(full.pane)->isVisible());
    EXPECT_EQ(test::copyBodyButton(full.pane)->caption(), u"复制正文"_s);
    EXPECT_EQ(test::lastMessageBody(full.pane)->text(), u"body 2"_s);
    EXPECT_TRUE(test::lastMessageBody(full.pane)->textInteractionFlags() & Qt::TextSelectableByMouse);
    clickWidget(test::copyBodyButton(full.pane));
    EXPECT_TRUE(waitUntil([&] { return test::copyBodyButton(full.pane)->copied(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"body 2"_s);

    // A selection in the body survives redraws that do not change it.
    test::lastMessageBody(full.pane)->setSelection(0, 4);
    full.c.log(LogLevel::Info, u"x"_s);
    EXPECT_EQ(test::lastMessageBody(full.pane)->selectedText(), u"body"_s);

    // A message that arrives shows in the card and the count once the moment is settled.
    full.c.messageBookFeature().addReceived(9001, u"新的正文"_s, u"text"_s, QString(), QString(), 0, 0);
    full.c.log(LogLevel::Info, u"收到"_s);
    EXPECT_EQ(test::lastMessageBody(full.pane)->text(), u"新的正文"_s);
    EXPECT_EQ(full.value(u"消息总数"_s), u"3"_s);
}

TEST(TerminalConfigCard, RowsByConfiguration) {
    useTheme(ThemeBrightness::Light);
    PaneHost host;
    auto* card = host.hold(new TerminalConfigCard);
    QSignalSpy reload(card, &TerminalConfigCard::reloadRequested);

    EXPECT_TRUE(card->showsNotLoaded());
    EXPECT_TRUE(card->rows().isEmpty());
    EXPECT_TRUE(card->refreshButton()->isVisible());
    EXPECT_EQ(card->refreshButton()->toolTip(), u"刷新配置"_s);
    clickWidget(card->refreshButton());
    EXPECT_EQ(reload.size(), 1);

    card->setState(std::nullopt, true);
    EXPECT_FALSE(card->showsNotLoaded());
    EXPECT_FALSE(card->refreshButton()->isVisible());
    auto* busy = card->findChild<QWidget*>(u"terminalConfigBusy"_s);
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->size(), QSize(18, 18));

    using Rows = QList<std::pair<QString, QString>>;
    // AI off: five rows, no divider; a blank name and a case mode "Title" spelt with a capital.
    card->setState(terminalConfig(u"   "_s, u"Title"_s, false), false);
    EXPECT_EQ(card->rows(), Rows({{u"显示名称"_s, u"未命名接收端"_s},
                                  {u"粘贴快捷键"_s, u"Ctrl + V"_s},
                                  {u"自动回车"_s, u"否"_s},
                                  {u"去除首尾空格"_s, u"是"_s},
                                  {u"大小写转换"_s, u"默认"_s}}));
    EXPECT_FALSE(card->showsDivider());
    EXPECT_FALSE(card->showsNotLoaded());

    card->setState(terminalConfig(u"  办公室电脑 "_s, u"title"_s, true, true), false);
    EXPECT_EQ(card->rows(), Rows({{u"显示名称"_s, u"办公室电脑"_s},
                                  {u"粘贴快捷键"_s, u"Ctrl + V"_s},
                                  {u"自动回车"_s, u"否"_s},
                                  {u"去除首尾空格"_s, u"是"_s},
                                  {u"大小写转换"_s, u"首字母大写"_s},
                                  {u"AI 文字优化校正"_s, u"已启用"_s},
                                  {u"AI 语义友好"_s, u"是"_s}}));
    EXPECT_TRUE(card->showsDivider());

    // The same configuration again builds nothing new.
    const auto rowsBefore = card->findChildren<QWidget*>(u"terminalConfigRow"_s);
    card->setState(terminalConfig(u"  办公室电脑 "_s, u"title"_s, true, true), true);
    PaneHost::settle();
    EXPECT_EQ(card->findChildren<QWidget*>(u"terminalConfigRow"_s), rowsBefore);
}

#if TIDEWICK_IN_PROCESS_SERVICE
TEST(HomePane, WithTheServiceContextAndConfiguration) {
    devservice::DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    f.load();
    // The pairing's own configuration load fails, so the pane finds none when it is created.
    service.failNext(u"/api/agent/terminal-config"_s, 1, 500);
    runTask(c.enroll(service.createPairingCode(), service.baseUrl().toString()));
    devservice::TerminalSettings settings;
    settings.displayName = QString();
    settings.textCaseMode = u"upper"_s;
    service.setTerminalSettings(c.config().terminalId, settings);
    ASSERT_TRUE(waitUntil([&] {
        return c.terminalConfigFeature().homeContext().has_value() &&
               !c.terminalConfigFeature().terminalConfigBusy();
    }));
    ASSERT_FALSE(c.terminalConfigFeature().terminalConfig().has_value());

    useTheme(ThemeBrightness::Light);
    PaneHost host;
    auto* pane = host.hold(new HomePane(c, {}));
    ASSERT_TRUE(waitUntil([&] {
        return c.terminalConfigFeature().terminalConfig().has_value() &&
               !c.terminalConfigFeature().terminalConfigBusy();
    }));
    PaneHost::settle();
    const auto rows = test::configCard(pane)->rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].second, u"未命名接收端"_s);
    EXPECT_EQ(rows[4].second, u"自动大写"_s);
    EXPECT_FALSE(test::configCard(pane)->showsDivider());

    StatusPanel* panel = test::statusPanel(pane);
    EXPECT_EQ(panel->card(0)->shownValue(), service.baseUrl().toString());
    EXPECT_EQ(panel->card(3)->shownValue(), c.config().terminalId);
    EXPECT_EQ(panel->card(7)->shownValue(), c.terminalConfigFeature().homeContext()->membershipName);
    EXPECT_FALSE(panel->card(7)->shownValue().isEmpty());
    EXPECT_EQ(panel->card(2)->shownValue(), c.terminalConfigFeature().homeContext()->senderSummary());
    // The service has no name for the terminal: the card shows the dash.
    EXPECT_EQ(panel->card(1)->shownValue(), u"—"_s);
    // A later context reaches the card as soon as it is loaded.
    settings.displayName = u"书房电脑"_s;
    service.setTerminalSettings(c.config().terminalId, settings);
    runTask(c.terminalConfigFeature().loadHomeContext());
    EXPECT_EQ(panel->card(1)->shownValue(), u"书房电脑"_s);
    ASSERT_TRUE(waitUntil([&] { return c.status().wsConnected; }));
    EXPECT_EQ(test::banner(pane)->title(), u"已连接"_s);

    // The refresh button loads again.
    const auto configRequests = [&] {
        int n = 0;
        for (const auto& r : service.requests()) {
            n += r.path == u"/api/agent/terminal-config"_s && r.method == "GET";
        }
        return n;
    };
    const int before = configRequests();
    clickWidget(test::configCard(pane)->refreshButton());
    EXPECT_TRUE(waitUntil(
        [&] { return configRequests() == before + 1 && !c.terminalConfigFeature().terminalConfigBusy(); }));
}
#endif

// A history with a 2,000,000-character and a 16 MiB text (as after a restart): the pane shows a
// bounded beginning of the newest with its full length, copies it whole, and keeps answering when
// more long texts and then a short one arrive.
TEST(HomePane, LongTextsShowABoundedBeginningAndTheWindowKeepsAnswering) {
    const QString twoMillion = longText(2'000'000);
    const QString sixteenMiB(16 * 1024 * 1024, u'长');
    HomeScreen s({textMessage(2, twoMillion), textMessage(1, sixteenMiB)});
    ASSERT_TRUE(eventLoopAnswers());
    EXPECT_LE(longestShownText(&s.host.window), kPreviewChars + 32);
    const QString shown = test::lastMessageBody(s.pane)->text();
    EXPECT_TRUE(shown.startsWith(twoMillion.left(100)));
    EXPECT_TRUE(shown.endsWith(u"…（全文 2000000 字）"_s)) << shown.right(40).toStdString();

    clickWidget(test::copyBodyButton(s.pane));
    EXPECT_TRUE(waitUntil([&] { return test::copyBodyButton(s.pane)->copied(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), twoMillion);

    // A 16 MiB text on one line arrives, then a short one. Over the history's budget on its own, it is
    // kept only at its beginning, and the pane says so.
    // (The screens redraw once the changes of a moment have settled; a few seconds prove "not minutes".)
    s.c.messageBookFeature().addReceived(90, sixteenMiB, u"text"_s, QString(), QString(), 0);
    ReceiverControllerTestAccess::notifyChanged(s.c);
    EXPECT_TRUE(waitUntil(
        [&] {
            return test::lastMessageBody(s.pane)->text().endsWith(u"…（全文 16777216 字，仅保留开头）"_s);
        },
        10000))
        << test::lastMessageBody(s.pane)->text().right(40).toStdString();
    ASSERT_TRUE(eventLoopAnswers());
    EXPECT_LE(longestShownText(&s.host.window), kPreviewChars + 32);
    // The last-event card and the banner show what the log says of it, bounded as well.
    s.c.log(LogLevel::Info, u"收到 "_s + sixteenMiB);
    EXPECT_TRUE(waitUntil([&] { return test::banner(s.pane)->eventText().size() > kPreviewChars; }, 10000));
    ASSERT_TRUE(eventLoopAnswers());
    EXPECT_LE(longestShownText(&s.host.window), kPreviewChars + 32);

    s.c.messageBookFeature().addReceived(91, u"下一条"_s, u"text"_s, QString(), QString(), 0);
    ReceiverControllerTestAccess::notifyChanged(s.c);
    EXPECT_TRUE(waitUntil([&] { return test::lastMessageBody(s.pane)->text() == u"下一条"_s; }, 10000));
}
