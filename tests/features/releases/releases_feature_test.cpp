// The update check alone: the running program's version, the published feed, and a check that
// cannot be answered.

#include "fake_context.h"
#include "features/releases/releases_feature.h"
#include "scripted_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

const QString releasesPath = u"/api/app/releases"_s;
#ifdef Q_OS_WIN
const QString ownPlatform = u"windows"_s;
#else
const QString ownPlatform = u"linux"_s;
#endif

class FixedVersion final : public ExecutableVersionReader {
public:
    explicit FixedVersion(std::optional<QString> text) : _text(std::move(text)) {}
    std::optional<QString> productVersion() override { return _text; }

private:
    std::optional<QString> _text;
};

struct Releases {
    FakeReceiverContext ctx;
    ScriptedServer server;
    ReleasesFeature* releases = new ReleasesFeature(ctx);

    Releases() {
        server.start();
        // The feed is public: an unpaired receiver checks it too.
        ctx.configValue = AgentConfig{server.baseUrl(), {}, {}, false, DeliveryMode::AutoPaste};
        releases->setVersionReader(std::make_shared<FixedVersion>(u"1.0.12+15"_s));
    }
};

} // namespace

TEST(ReleasesFeature, ANewerBuildInTheFeedIsAnUpdate) {
    Releases r;
    QSignalSpy changed(r.releases, &ReleasesFeature::releasesChanged);
    runTask(r.releases->loadDesktopVersionInfo());
    EXPECT_TRUE(r.releases->versionInfoLoaded());
    EXPECT_EQ(r.releases->desktopVersion(), u"1.0.12");
    EXPECT_EQ(r.releases->desktopBuildNumber(), 15);

    r.server.answerJson("GET", releasesPath, 200, R"({"latest":{"version":"1.0.13","build_number":16}})");
    runTask(r.releases->checkDesktopUpdate());
    ASSERT_EQ(r.server.requestsTo(releasesPath).size(), 1);
    EXPECT_EQ(r.server.requestsTo(releasesPath).first().query, u"app=receiver&platform="_s + ownPlatform);
    EXPECT_FALSE(r.releases->updateCheckFailed());
    EXPECT_TRUE(r.releases->desktopUpdateAvailable());
    EXPECT_EQ(r.releases->releaseFeed()->latest.version, u"1.0.13");
    EXPECT_GE(changed.count(), 2);

    r.server.answerJson("GET", releasesPath, 200, R"({"latest":{"version":"1.0.12","build_number":15}})");
    runTask(r.releases->checkDesktopUpdate());
    EXPECT_FALSE(r.releases->desktopUpdateAvailable());
}

TEST(ReleasesFeature, AnUnansweredCheckFailsWithoutAnErrorBanner) {
    struct Case {
        const char* what;
        int status;
        QByteArray body;
    };
    for (const Case& c : {Case{"refused", 500, ""}, Case{"not JSON", 200, "<html>"}}) {
        Releases r;
        r.server.answerJson("GET", releasesPath, c.status, c.body);
        EXPECT_NO_THROW(runTask(r.releases->checkDesktopUpdate())) << c.what;
        EXPECT_TRUE(r.releases->updateCheckFailed()) << c.what;
        EXPECT_FALSE(r.releases->desktopUpdateAvailable()) << c.what;
        EXPECT_FALSE(r.releases->appReleaseBusy()) << c.what;
        EXPECT_TRUE(r.ctx.errors().isEmpty()) << c.what;
    }
    // No address: nothing is asked, and the check counts as failed.
    Releases none;
    none.ctx.configValue = AgentConfig::empty();
    runTask(none.releases->checkDesktopUpdate());
    EXPECT_TRUE(none.releases->updateCheckFailed());
    EXPECT_TRUE(none.server.requests().isEmpty());
    // Unreadable version information changes nothing.
    none.releases->setVersionReader(std::make_shared<FixedVersion>(std::nullopt));
    runTask(none.releases->loadDesktopVersionInfo());
    EXPECT_FALSE(none.releases->versionInfoLoaded());
}

// Each program is offered its own package: a Linux program never a Windows installer, also when the
// service answers with one (it knows no Linux release, or ignores the platform).
TEST(ReleasesFeature, ALinuxProgramIsNeverOfferedAWindowsInstaller) {
    struct Case {
        QString platform;
        QByteArray url;
        bool offered;
    };
    const Case cases[] = {
        {u"linux"_s, "https://h/downloads/tidewick-desktop_1.0.13_amd64.deb", true},
        {u"linux"_s, "https://h/downloads/tidewick-receiver-1.0.13.exe", false},
        {u"linux"_s, "https://h/downloads/Setup.MSI?x=1", false},
        {u"linux"_s, "", true},
        {u"windows"_s, "https://h/downloads/tidewick-receiver-1.0.13.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform.toStdString() + " " + c.url.toStdString());
        Releases r;
        r.releases->setReleasePlatform(c.platform);
        r.server.answerJson("GET", releasesPath, 200,
                            R"({"latest":{"version":"1.0.13","build_number":16,"download_url":")" + c.url +
                                R"("}})");
        runTask(r.releases->checkDesktopUpdate());
        ASSERT_EQ(r.server.requestsTo(releasesPath).size(), 1);
        EXPECT_EQ(r.server.requestsTo(releasesPath).first().query, u"app=receiver&platform="_s + c.platform);
        EXPECT_EQ(r.releases->releaseFeed().has_value(), c.offered);
        EXPECT_EQ(r.releases->desktopUpdateAvailable(), c.offered);
        EXPECT_EQ(r.releases->updateCheckFailed(), !c.offered);
    }
}
