// The download pane against the stand-in service.

#include "panes_b_support.h"

#include "download_pane_parts.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tidewick::test {
namespace {

using panes::DownloadPane;

// Drives the download pane through its buttons and actions, and compares snack bars, labels and
// opened addresses with the expected texts. A test with a view first builds a Receiver on a server
// address, then the view, whose host holds the pane. Where builds are compared, a fixed version
// text is put into the controller before the view exists, so the outcome does not depend on the
// test executable. The scripted release server must have its answer set before the check button is
// clicked, and a later answer sets up the next check.
class FixedVersion final : public ExecutableVersionReader {
public:
    explicit FixedVersion(QString text) : _text(std::move(text)) {}
    std::optional<QString> productVersion() override { return _text; }

private:
    QString _text;
};

// Members are destroyed in reverse order, so the host goes before the seams its pane was built
// with. Keep seams declared first.
struct DownloadView {
    TestUiSeams seams;
    PaneHost host;
    DownloadPane* pane = nullptr;
    explicit DownloadView(ReceiverController& c) { pane = host.hold(new DownloadPane(c, seams)); }
    QString lastSnack() const {
        // An empty text stands for "nothing shown yet", so waits can poll this before the first
        // message; last() on an empty list is not allowed.
        return seams.snackBars().isEmpty() ? QString() : seams.snackBars().last().text;
    }
};

// The release feed in the service's form. (The stand-in service writes "released_at" as a number,
// which the receiver rightly refuses, so the feed comes from a scripted server here.)
QByteArray feedJson(const QString& version, qint64 build, const QString& url) {
    // Each arg() fills the lowest marker left, so the order must be version, build, address. The
    // address goes in last, so a percent sign in it is not taken for a marker.
    const QString release =
        QStringLiteral(R"({"app":"receiver","platform":"windows","version":"%1","build_number":%2,)"
                       R"("title":"","notes":["修复粘贴","更快的上传"],"download_url":"%3",)"
                       R"("released_at":"2025-03-07T09:00:00Z","force_update":false})")
            .arg(version)
            .arg(build)
            .arg(url);
    // One arg() replaces both %1 markers, so the latest release and the single list item are the
    // same object.
    return QStringLiteral(R"({"latest":%1,"items":[%1]})").arg(release).toUtf8();
}

struct ReleaseServer {
    ScriptedServer server;
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    ReleaseServer() { EXPECT_NE(server.start(), 0); }
    void answer(const QByteArray& json, int status = 200) {
        server.answerJson("GET", QStringLiteral("/api/app/releases"), status, json);
    }
    QString url() const { return server.baseUrl(); }
};

TEST(DownloadPane, LinksFollowTheServerAddressWithoutDoubledSlashes) {
    const QStringList paths = {u"/"_s, u"/downloads.html"_s, u"/downloads/tidewick-sender-android.apk"_s,
                               u"/guide.html"_s};
    for (const QString& server : {u"https://relay.example.test"_s, u"  https://relay.example.test/ "_s}) {
        const QList<panes::DownloadLink> links = panes::downloadLinks(server);
        ASSERT_EQ(links.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(links[i].address, u"https://relay.example.test"_s + paths[i]) << server.toStdString();
        }
    }
    EXPECT_EQ(panes::downloadLinks(QString()).at(0).label, u"产品介绍与官网"_s);
    EXPECT_EQ(panes::downloadLinks(QString()).at(2).label, u"Android 发送端 APK（直链）"_s);
}

TEST(DownloadPane, RelativeLinksOfAnEmptyAddressOpenNothingButCopy) {
    // (A stored empty address is read back as the default address, so the relative links are
    // driven through the pane's actions directly.)
    QStringList addresses;
    for (const panes::DownloadLink& l : panes::downloadLinks(u"  "_s)) {
        addresses.append(l.address);
    }
    EXPECT_EQ(addresses, QStringList({u"/"_s, u"/downloads.html"_s,
                                      u"/downloads/tidewick-sender-android.apk"_s, u"/guide.html"_s}));
    // Nothing listens on this address: the check gets no feed.
    Receiver r(u"http://127.0.0.1:9"_s);
    UrlRecorder urls;
    DownloadView v(r.c);
    ASSERT_EQ(v.pane->links().size(), 4);
    EXPECT_EQ(v.pane->links().at(3).address, u"http://127.0.0.1:9/guide.html"_s);
    // The address has no scheme or host, so it must end in the hint to copy it, with nothing
    // handed to the recorder.
    runTask(v.pane->openAddress(u"/downloads.html"_s));
    EXPECT_EQ(v.lastSnack(), u"无法打开浏览器，请使用复制链接"_s);
    EXPECT_TRUE(urls.opened.isEmpty());
    runTask(v.pane->copyAddress(u"/downloads.html"_s));
    EXPECT_EQ(v.lastSnack(), u"已复制：/downloads.html"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/downloads.html"_s);

    // The buttons of a row open and copy its address.
    click(test::openButton(v.pane, 3));
    // Exactly one entry also shows that the refused relative address above added none.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first(), QUrl(u"http://127.0.0.1:9/guide.html"_s));
    click(test::copyButton(v.pane, 0));
    // The wait is for the full text, because the message of the earlier copy is still the last one
    // and a check for "not empty" would pass at once.
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"已复制：http://127.0.0.1:9/"_s; }));

    click(test::checkButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"暂时无法获取版本信息，请稍后重试"_s; }));
    EXPECT_TRUE(v.pane->latestText().isEmpty());
    EXPECT_FALSE(test::downloadButton(v.pane)->isVisible());
}

TEST(DownloadPane, VersionReadsFirstThenTheCheckFindsANewBuild) {
    // Each program is offered its own platform's package.
#ifdef Q_OS_WIN
    const QString package = u"https://files.example.test/receiver-16.exe"_s;
#else
    const QString package = u"https://files.example.test/tidewick-desktop_16_amd64.deb"_s;
#endif
    ReleaseServer s;
    s.answer(feedJson(u"1.0.13"_s, 16, package));
    Receiver r(s.url());
    // "1.0.12+15" is split at the plus sign: the pane shows "1.0.12 (15)", and build 15 is below
    // the feed's 16, which makes it an update.
    r.c.releasesFeature().setVersionReader(std::make_shared<FixedVersion>(u"1.0.12+15"_s));
    UrlRecorder urls;
    TestUiSeams seams;
    // This pane is read right after construction, before events are processed, to catch the text
    // shown while the version is still unread. It is then deleted, and the next view must work
    // with the same controller.
    auto* early = new DownloadPane(r.c, seams);
    EXPECT_EQ(early->versionText(), u"当前版本：读取中…"_s);
    delete early;
    DownloadView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return r.c.releasesFeature().versionInfoLoaded(); }));
    settle();
    EXPECT_EQ(v.pane->versionText(), u"当前版本：1.0.12 (15)"_s);
    // Knowing the installed version is not enough for the button; it appears once a check has
    // found a newer build.
    EXPECT_FALSE(test::downloadButton(v.pane)->isVisible());

    click(test::checkButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return !v.seams.snackBars().isEmpty(); }));
    EXPECT_EQ(v.lastSnack(), u"发现新版本 1.0.13（build 16）"_s);
    EXPECT_EQ(v.pane->latestText(), u"最新版本：1.0.13（build 16）"_s);
    EXPECT_EQ(v.pane->notesText(), u"修复粘贴 · 更快的上传"_s);
    ASSERT_TRUE(test::downloadButton(v.pane)->isVisible());
    click(test::downloadButton(v.pane));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first(), QUrl(package));

    // A later failing check says it failed; the earlier release stays on the card.
    s.answer(R"({"error":"维护中"})", 500);
    click(test::checkButton(v.pane));
    // The first message is still in the list, so the wait counts to two instead of testing for
    // "not empty".
    ASSERT_TRUE(waitUntil([&] { return v.seams.snackBars().size() == 2; }));
    EXPECT_EQ(v.lastSnack(), u"暂时无法获取版本信息，请稍后重试"_s);
    EXPECT_EQ(v.pane->latestText(), u"最新版本：1.0.13（build 16）"_s);
}

TEST(DownloadPane, LatestBuildZeroIsNoUpdateAndAnEmptyDownloadAddressAsksForACheck) {
    ReleaseServer s;
    // Build 0 is below the installed 15, so the check reports no update, and the card words 1.0.9
    // as the version on record at the server.
    s.answer(feedJson(u"1.0.9"_s, 0, QString()));
    Receiver r(s.url());
    r.c.releasesFeature().setVersionReader(std::make_shared<FixedVersion>(u"1.0.12+15"_s));
    DownloadView v(r.c);
    click(test::checkButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return !v.seams.snackBars().isEmpty(); }));
    EXPECT_EQ(v.lastSnack(), u"当前已是最新版本"_s);
    EXPECT_EQ(v.pane->latestText(), u"服务端记录的最新版本：1.0.9"_s);
    EXPECT_FALSE(test::downloadButton(v.pane)->isVisible());

    // Up to date before, unreachable now: not "当前已是最新版本" from the old answer.
    s.answer("not json");
    click(test::checkButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.seams.snackBars().size() == 2; }));
    EXPECT_EQ(v.lastSnack(), u"暂时无法获取版本信息，请稍后重试"_s);
    EXPECT_EQ(v.pane->latestText(), u"服务端记录的最新版本：1.0.9"_s);

    // Build 99 is above 15, so the button appears although the address is blank. The click must
    // then add a fourth message asking for a check.
    s.answer(feedJson(u"2.0.0"_s, 99, u"   "_s));
    click(test::checkButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.seams.snackBars().size() == 3; }));
    ASSERT_TRUE(test::downloadButton(v.pane)->isVisible());
    click(test::downloadButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return v.seams.snackBars().size() == 4; }));
    EXPECT_EQ(v.lastSnack(), u"请先检测更新以获取下载链接"_s);
}

} // namespace
} // namespace tidewick::test
