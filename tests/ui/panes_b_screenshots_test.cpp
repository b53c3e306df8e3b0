// Screenshots of the downlink, membership, download and feedback panes in light and dark, filled
// from the stand-in service, written to the screenshots folder.

#include "panes_b_support.h"

#include "downlink_parts.h"
#include "feedback_pane_parts.h"
#include "membership_parts.h"
#include "ui/kit/toggle_switch.h"
#include "ui/panes/download/download_pane.h"

#include <QPlainTextEdit>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tidewick::test {
namespace {

class FixedVersion final : public ExecutableVersionReader {
public:
    // Version 1.0.12 with build 15 is just below the 1.0.13 with build 16 in the scripted feed, so
    // an update is on offer.
    std::optional<QString> productVersion() override { return u"1.0.12+15"_s; }
};

struct Filled {
    Service s;
    // Held by pointer because the receiver is to be created only after the inbox has been seeded.
    // Declared after the service, it is also destroyed before it, so the controller never outlives
    // its server.
    std::unique_ptr<Receiver> r;
    Filled() {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        devservice::InboxItem text;
        text.terminalId = kTerminal;
        text.body = u"会议纪要：周三下午三点在二楼会议室，记得带上投影转接头。"_s;
        text.createdAt = now - 3600;
        s.service.addInboxItem(text);
        // The copy keeps the terminal id; the body is emptied and the type and file fields are set
        // to make it a file entry.
        devservice::InboxItem file = text;
        file.body.clear();
        file.contentType = u"file"_s;
        file.fileName = u"季度报告-终稿.pdf"_s;
        // 1572864 bytes are exactly 1.5 * 1024 * 1024.
        file.fileSize = 1572864;
        file.downloadUrl = s.url() + u"/oss/files/demo/report.pdf"_s;
        file.createdAt = now - 600;
        s.service.addInboxItem(file);
        r = std::make_unique<Receiver>(s.url());
        runTask(
            r->c.feedbackFeature().submitFeedback(u"138****8000"_s, u"希望托盘菜单里能直接切换粘贴模式。"_s));
        runTask(r->c.feedbackFeature().submitFeedback(QString(), u"历史记录能否按关键字搜索？"_s));
        // Only one of the two entries gets a reply, and it does so before loadFeedback(), so the
        // history shows an answered and an unanswered entry.
        s.service.replyFeedback(s.service.feedback().first().id, u"感谢建议，已排入下个版本。"_s);
        runTask(r->c.feedbackFeature().loadFeedback());
        runTask(r->c.membershipFeature().load());
        runTask(r->c.membershipFeature().loadUsage());
        runTask(r->c.downlinkFeature().loadDownlinks());
    }
    ReceiverController& c() { return r->c; }
};

class PanesScreenshots : public ::testing::TestWithParam<ThemeBrightness> {
protected:
    void SetUp() override { useTheme(GetParam()); }
    // The theme outlives the test, and PaneHost sets one only when there is none yet, so a dark
    // theme left behind would colour later tests.
    void TearDown() override { useTheme(ThemeBrightness::Light); }
    QString suffix() const { return GetParam() == ThemeBrightness::Dark ? u"dark"_s : u"light"_s; }
};

TEST_P(PanesScreenshots, Downlink) {
    Filled f;
    TestUiSeams seams;
    PaneHost host(1000, 1250);
    auto* pane = host.hold(new panes::DownlinkPane(f.c(), seams));
    // Two tiles stand for the two seeded inbox items. The AI state must have loaded before the
    // switch is clicked.
    ASSERT_TRUE(waitUntil([&] { return aiLoaded(pane) && tiles(pane).size() == 2; }));
    aiSwitch(pane)->toggle()->click();
    textField(pane)->setPlainText(u"今晚八点提醒我给妈妈打电话"_s);
    shoot(&host.window, u"panes_b_downlink_"_s + suffix());
}

TEST_P(PanesScreenshots, DownlinkNotRegistered) {
    Service s;
    Receiver r(s.url(), false);
    TestUiSeams seams;
    PaneHost host(1000, 560);
    host.hold(new panes::DownlinkPane(r.c, seams));
    shoot(&host.window, u"panes_b_downlink_unpaired_"_s + suffix());
}

TEST_P(PanesScreenshots, Membership) {
    Filled f;
    PaneHost host(1100, 1250);
    auto* pane = host.hold(new panes::MembershipPane(f.c(), [] {}));
    // Filled has already loaded the data, but a new pane may start loads of its own, and a picture
    // taken during one would show progress instead of cards.
    ASSERT_TRUE(waitUntil(
        [&] { return !f.c().membershipFeature().loading() && !f.c().membershipFeature().usageLoading(); }));
    settle();
    ASSERT_NE(currentCard(pane), nullptr);
    shoot(&host.window, u"panes_b_membership_"_s + suffix());
}

TEST_P(PanesScreenshots, MembershipNarrow) {
    Filled f;
    // At most 760 - 24 = 736 pixels remain inside the host's margins, below the 860 at which the
    // summary cards stand side by side, so this picture shows them stacked.
    PaneHost host(760, 1500);
    host.hold(new panes::MembershipPane(f.c(), [] {}));
    ASSERT_TRUE(waitUntil(
        [&] { return !f.c().membershipFeature().loading() && !f.c().membershipFeature().usageLoading(); }));
    shoot(&host.window, u"panes_b_membership_narrow_"_s + suffix());
}

TEST_P(PanesScreenshots, Download) {
    // The release feed from a scripted server (the stand-in writes "released_at" as a number).
    ScriptedServer server;
    ASSERT_NE(server.start(), 0);
    server.answerJson(
        "GET", u"/api/app/releases"_s, 200,
        R"({"latest":{"version":"1.0.13","build_number":16,"notes":["修复粘贴偶发失败","上传更快"],)"
        R"("download_url":"https://example.test/receiver.deb","released_at":"2025-03-07"},"items":[]})");
    Receiver r(server.baseUrl());
    // The reader must be in place before the version info is loaded, and the installed version
    // must be known before the update check compares it with the feed.
    r.c.releasesFeature().setVersionReader(std::make_shared<FixedVersion>());
    runTask(r.c.releasesFeature().loadDesktopVersionInfo());
    runTask(r.c.releasesFeature().checkDesktopUpdate());
    // Without an update the picture would still be written but show the wrong state, so the test
    // stops here.
    ASSERT_TRUE(r.c.releasesFeature().desktopUpdateAvailable());
    TestUiSeams seams;
    PaneHost host(1000, 900);
    host.hold(new panes::DownloadPane(r.c, seams));
    shoot(&host.window, u"panes_b_download_"_s + suffix());
}

TEST_P(PanesScreenshots, Feedback) {
    Filled f;
    TestUiSeams seams;
    PaneHost host(1000, 640);
    auto* pane = host.hold(panes::bindFeedbackPane(f.c(), seams));
    test::contentField(pane)->setPlainText(u"希望支持多个手机同时发送。"_s);
    shoot(&host.window, u"panes_b_feedback_form_"_s + suffix());
    // Index 1 is the history tab; the same pane gives both pictures, and shoot() lets the switch
    // settle first.
    test::tabBar(pane)->setCurrentIndex(1);
    shoot(&host.window, u"panes_b_feedback_history_"_s + suffix());
}

INSTANTIATE_TEST_SUITE_P(Themes, PanesScreenshots,
                         ::testing::Values(ThemeBrightness::Light, ThemeBrightness::Dark),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             return info.param == ThemeBrightness::Dark ? std::string("Dark")
                                                                        : std::string("Light");
                         });

} // namespace
} // namespace tidewick::test
