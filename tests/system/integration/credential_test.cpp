// A credential that its keyring cannot give or take for now (locked, failing, not answering), end
// to end against the stand-in service: the receiver stays paired, agent.json keeps the protected
// value, the run log and the banner say so once, nothing is sent with an empty credential, and the
// keyring is asked again while the session loop waits and at refresh.

#include "controller_fixture.h"
#include "dev_service.h"
#include "ui/panes/pane_loads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;
using tidewick::devservice::DevService;

namespace {

const QString unreadableBanner =
    u"暂时无法从系统密钥环读取终端凭据（系统密钥环已锁定），已保留绑定，将自动重试"_s;
const QString unsavedBanner = u"终端凭据暂时无法保存到系统密钥环（系统密钥环已锁定），将自动重试"_s;
const QString lockedReason = u"系统密钥环已锁定"_s;
const QString terminalId = u"t-keyring"_s;
const QString secret = u"cred-keyring-0001"_s;

// What the pairing told of its credential: why it cannot be read, whether it is unsaved, and the
// banner, as they were at the telling.
struct CredentialTold {
    QString unreadable;
    bool unsaved = false;
    QString banner;
    bool operator==(const CredentialTold&) const = default;
};

struct Locked {
    DevService service{{.port = 0}};
    std::shared_ptr<ReversingProtector> protector = std::make_shared<ReversingProtector>();
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    QList<CredentialTold> told;

    explicit Locked(std::chrono::milliseconds credentialRetry) : f(timings(credentialRetry), protector) {
        EXPECT_NE(service.start(), 0);
        service.registerTerminal(terminalId, secret);
        PairingFeature& pairing = c.pairingFeature();
        QObject::connect(&pairing, &PairingFeature::credentialChanged, &pairing, [this, &pairing] {
            told.append({pairing.credentialUnreadable(), pairing.credentialUnsaved(), c.errorMessage()});
        });
    }
    static ControllerTimings timings(std::chrono::milliseconds credentialRetry) {
        ControllerTimings t = ControllerFixture::fastTimings();
        t.reconnectDelay = std::chrono::milliseconds(300);
        t.credentialRetry = credentialRetry;
        return t;
    }
    // A paired configuration whose credential is in the (fake) keyring, which then locks.
    // Returns agent.json as it was written.
    QByteArray loadPairedWhileLocked() {
        f.writeConfig(
            AgentConfig{service.baseUrl().toString(), terminalId, secret, true, DeliveryMode::ManualCopy});
        const QByteArray written = readFile(f.store->configPath());
        protector->unavailable = true;
        f.load();
        return written;
    }
    QJsonObject file() const { return QJsonDocument::fromJson(readFile(f.store->configPath())).object(); }
    // Requests that reached the service's agent endpoints or its session handshake.
    qsizetype agentRequests() const {
        qsizetype n = 0;
        for (const auto& r : service.requests()) {
            n += r.path.startsWith(u"/api/agent/") ? 1 : 0;
        }
        return n;
    }
};

// The text of the ReceiverException the task fails with.
QString failureOf(QCoro::Task<void> task) {
    try {
        runTask(std::move(task));
    } catch (const ReceiverException& e) {
        return e.message();
    }
    return u"(no ReceiverException)"_s;
}

} // namespace

TEST(Credential, UnreadableKeepsThePairingSendsNothingAndIsReadAgainByTheLoop) {
    Locked l(std::chrono::milliseconds(100));
    const QByteArray stored = l.loadPairedWhileLocked();

    EXPECT_TRUE(l.c.config().registered);
    EXPECT_EQ(l.c.config().terminalId, terminalId);
    EXPECT_EQ(l.c.errorMessage(), unreadableBanner);
    EXPECT_EQ(readFile(l.f.store->configPath()), stored);
    EXPECT_EQ(l.told, (QList<CredentialTold>{{lockedReason, false, unreadableBanner}}));

    // The loop asks the keyring again, quietly, and meanwhile knocks at nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.protector->quietReads >= 3; }, 20'000));
    EXPECT_EQ(l.agentRequests(), 0);
    EXPECT_EQ(l.protector->reads, 1) << "only the start may ask the user to unlock";
    EXPECT_EQ(l.c.status().stage, SessionStage::Reconnecting);
    EXPECT_EQ(timesLogged(l.c, unreadableBanner), 1);
    EXPECT_EQ(l.told.size(), 1) << "a read that fails again changes nothing";
    EXPECT_EQ(failureOf(l.c.downlinkFeature().sendMobileInboxText(u"你好"_s)),
              u"终端凭据暂不可用，请解锁系统密钥环后重试");

    // Saving the configuration keeps the protected value as it is.
    runTask(l.c.setDeliveryMode(DeliveryMode::AutoPaste));
    EXPECT_EQ(l.file().value("secret"_L1), QJsonDocument::fromJson(stored).object().value("secret"_L1));
    EXPECT_EQ(l.file().value("delivery_mode"_L1).toString(), u"auto_paste");
    EXPECT_TRUE(l.file().value("registered"_L1).toBool());

    l.protector->unavailable = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.c.status().stage == SessionStage::Connected; }, 20'000));
    EXPECT_EQ(l.c.config().secret, secret);
    EXPECT_EQ(l.c.errorMessage(), u"");
    EXPECT_EQ(timesLogged(l.c, u"已从系统密钥环读取终端凭据"_s), 1);
    EXPECT_EQ(l.service.openSocketCount(terminalId), 1);
    EXPECT_EQ(l.told, (QList<CredentialTold>{{lockedReason, false, unreadableBanner}, {{}, false, {}}}));
}

TEST(Credential, RefreshAsksTheKeyringAgainAtOnce) {
    Locked l(std::chrono::hours(1));
    l.loadPairedWhileLocked();
    runTask(panes::refreshPane(l.c, Pane::Home));
    EXPECT_EQ(l.protector->reads, 2);
    EXPECT_EQ(l.c.errorMessage(), unreadableBanner);
    EXPECT_EQ(timesLogged(l.c, unreadableBanner), 1);

    l.protector->unavailable = false;
    runTask(panes::refreshPane(l.c, Pane::Home));
    EXPECT_EQ(l.c.config().secret, secret);
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.c.status().stage == SessionStage::Connected; }, 20'000));
    EXPECT_EQ(l.c.errorMessage(), u"");
}

TEST(Credential, ResetWhileUnreadableUnpairsForGood) {
    Locked l(std::chrono::hours(1));
    l.loadPairedWhileLocked();
    runTask(l.c.resetEnrollment());
    EXPECT_EQ(l.c.status().stage, SessionStage::Unbound);
    EXPECT_EQ(l.c.errorMessage(), u"");
    EXPECT_FALSE(l.c.sessionLoopRunning());
    EXPECT_FALSE(l.file().value("registered"_L1).toBool());
    EXPECT_EQ(l.file().value("secret"_L1).toString(), u"");
    EXPECT_EQ(l.told, (QList<CredentialTold>{{lockedReason, false, unreadableBanner}, {{}, false, {}}}));
}

TEST(Credential, EnrollmentWhoseCredentialCannotBeSavedYetKeepsWorkingAndSavesAtRefresh) {
    Locked l(std::chrono::hours(1));
    l.f.writeConfig(AgentConfig{l.service.baseUrl().toString(), {}, {}, false, DeliveryMode::AutoPaste});
    l.f.load();
    const QByteArray unpaired = readFile(l.f.store->configPath());
    l.protector->unavailable = true;

    runTask(l.c.enroll(l.service.createPairingCode(), l.service.baseUrl().toString()));
    EXPECT_TRUE(l.c.config().registered);
    EXPECT_EQ(l.c.errorMessage(), unsavedBanner);
    EXPECT_EQ(readFile(l.f.store->configPath()), unpaired) << "nothing of the credential in the file";
    EXPECT_EQ(l.told, (QList<CredentialTold>{{{}, true, unsavedBanner}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.c.status().stage == SessionStage::Connected; }, 20'000));

    l.protector->unavailable = false;
    runTask(panes::refreshPane(l.c, Pane::Home));
    EXPECT_TRUE(l.file().value("registered"_L1).toBool());
    EXPECT_TRUE(l.file().value("secret"_L1).toString().startsWith(u"prot:"));
    EXPECT_EQ(l.c.errorMessage(), u"");
    EXPECT_EQ(timesLogged(l.c, u"终端凭据已保存到系统密钥环"_s), 1);
    EXPECT_EQ(l.told, (QList<CredentialTold>{{{}, true, unsavedBanner}, {{}, false, {}}}));
}
