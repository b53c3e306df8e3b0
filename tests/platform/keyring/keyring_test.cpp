// The Secret Service protector of the terminal credential, through the store as the program uses it.
// WithKeyring.* runs under tests/platform/keyring/with_keyring (a private session bus with an unlocked
// gnome-keyring-daemon); WithoutKeyring.* runs with a session bus address that leads nowhere.

#include "controller_fixture.h"
#include "core/desktop_store.h"
#include "platform/linux/keyring_secret_protector.h"
#include "test_support.h"
#include "ui/panes/pane_loads.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <thread>
#include <vector>

namespace tidewick {
namespace {

using test::runTask;

// The secret of an entry as an independent client of the keyring reads it ("" when there is none).
QString keyringLookup(const QString& service, const QString& key) {
    // The tool runs as a separate process, so it sees what the keyring really holds and nothing a
    // protector in this process might remember. The entry is matched on both attributes, user and
    // server, which must be the same pair the protector stores.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"), service});
    // This is also false when the tool could not be started, so a machine without secret-tool
    // fails here too. After the kill comes a second wait, because a QProcess should not be
    // destroyed while its process still runs.
    if (!tool.waitForFinished(20'000)) {
        tool.kill();
        tool.waitForFinished();
        ADD_FAILURE() << "secret-tool did not answer";
        return {};
    }
    // The output is taken whole, without trimming, so a comparison with the secret is exact.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The private keyring daemon of with_keyring, driven over the session bus as its user would: locking
// the login collection, unlocking it with the test password, stopping and ending the daemon.
namespace daemon {

const QString name = QStringLiteral("org.freedesktop.secrets");
const QString root = QStringLiteral("/org/freedesktop/secrets");
constexpr int callTimeoutMs = 20'000;

// Each call goes to the service's root object, so only interfaces found there can be used.
// Failures and timeouts come back as a message of another type than ReplyMessage; nothing is
// thrown, and callers look at the type or the arguments.
QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(name, root, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, callTimeoutMs);
}

// The collection is found through the "default" alias anew at each use, so no path is kept across
// a restart of the daemon. value(0) yields an invalid variant for a reply without arguments, and
// the cast turns that into an empty path.
QDBusObjectPath loginCollection() {
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.Secret.Service"),
                                    QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
}

bool lock() {
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                    {QVariant::fromValue(QList<QDBusObjectPath>{loginCollection()})});
    // True means that the daemon answered without an error; the lists in the reply are not read.
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Unlocks the login collection with its password, without a prompt (gnome-keyring's own interface).
bool unlock() {
    // The password travels inside a Secret Service secret, and such a secret must name an open
    // session, so a "plain" one is opened first. Both calls use the shared session bus connection,
    // which keeps that session valid for the second.
    const QDBusMessage opened =
        call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    // The answer to OpenSession is a pair: the algorithm's output, unused for "plain", and at
    // index 1 the path of the session.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        return false;
    }
    // The order and types of the fields are the wire format of a secret: session path, parameters,
    // value, content type. The parameters stay empty because "plain" does not encrypt, and the
    // value is the password from the environment.
    QDBusArgument secret;
    secret.beginStructure();
    secret << qdbus_cast<QDBusObjectPath>(opened.arguments().at(1)) << QByteArray()
           << qgetenv("TIDEWICK_TEST_KEYRING_PASSWORD") << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage reply =
        call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
             QStringLiteral("UnlockWithMasterPassword"),
             {QVariant::fromValue(loginCollection()), QVariant::fromValue(secret)});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The question goes to the bus and not to the daemon, so a daemon halted with SIGSTOP still counts
// as running. A failed query reads as false.
bool running() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// The daemon that with_keyring started (or the bus started again).
pid_t pid() {
    // Asked of the bus as well, hence usable while the daemon is halted. A failed query gives 0,
    // and callers must check for that before kill(), since kill(0, ...) signals the test's own
    // process group.
    return pid_t(QDBusConnection::sessionBus().interface()->servicePid(name).value());
}

// Stops the daemon (it keeps its name but answers nothing) until this goes.
class Stopped {
public:
    // The check for a positive pid comes before the signal, so a missing daemon leaves ok() false
    // and no signal is sent. Tests assert ok() before they rely on the silence.
    Stopped() : _pid(pid()) { _stopped = _pid > 0 && kill(_pid, SIGSTOP) == 0; }
    ~Stopped() {
        // The signal goes to the pid noted at construction, and a daemon that was not halted here
        // is left alone.
        if (_stopped) {
            kill(_pid, SIGCONT);
        }
    }
    bool ok() const { return _stopped; }

private:
    pid_t _pid;
    bool _stopped = false;
};

} // namespace daemon

// Each test gets its own folder, service name and key, with a store on top of a protector for
// them. The two aliases below give the same fixture two suite names, so that a runner can pick the
// tests that fit its bus. The members depend on each other in the order of declaration: the key
// needs the folder, the protector needs service and key, the store needs the folder and the
// protector.
class KeyringStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The random part keeps the entries of tests and runs apart, though they share one keyring.
    QString service = QStringLiteral("tidewick-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This name appears again in the configuration file: for a folder /tmp/x the marker reads
    // "keyring:terminal-credential:/tmp/x".
    QString key = QStringLiteral("terminal-credential:") + dir.path();
    std::shared_ptr<KeyringSecretProtector> protector = newProtector();
    std::unique_ptr<FileReceiverStore> store = std::make_unique<FileReceiverStore>(dir.path(), protector);

    // Same service and key but a new object, so it finds the same entry while sharing no state of
    // the earlier protector, as after a restart of the program. It already runs while the
    // fixture's members are being initialised, so service and key must be declared before the
    // member protector.
    std::shared_ptr<KeyringSecretProtector> newProtector() {
        return std::make_shared<KeyringSecretProtector>(service, key, std::chrono::seconds(20));
    }
    static AgentConfig paired(const QString& secret) {
        return AgentConfig{QStringLiteral("https://relay.example"), QStringLiteral("t-1"), secret, true,
                           DeliveryMode::ManualCopy};
    }
    // A file that does not parse gives an empty object, whose values read as empty strings and
    // false.
    QJsonObject fileJson() const {
        return QJsonDocument::fromJson(test::readFile(store->configPath())).object();
    }
    // It returns void because the ASSERT macros need that.
    void writeFile(const QJsonObject& object) {
        ASSERT_TRUE(test::writeFile(store->configPath(), QJsonDocument(object).toJson()));
    }
};

using WithKeyring = KeyringStore;
using WithoutKeyring = KeyringStore;

TEST_F(WithKeyring, CredentialLivesInTheKeyringAndTheFileHoldsOnlyTheMarker) {
    // A random credential cannot be mistaken for one left behind by another run.
    const QString secret = QStringLiteral("cred-") + QUuid::createUuid().toString(QUuid::Id128);
    runTask(store->saveConfig(paired(secret)));

    // The raw bytes are searched, so the credential may not turn up under another field either.
    EXPECT_FALSE(test::readFile(store->configPath()).contains(secret.toUtf8()));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("keyring:") + key);
    EXPECT_EQ(keyringLookup(service, key), secret);
    EXPECT_EQ(runTask(store->loadConfig()), paired(secret));
    // A fresh protector (the next start of the program) reads the same entry.
    FileReceiverStore restarted(dir.path(), newProtector());
    EXPECT_EQ(runTask(restarted.loadConfig()), paired(secret));
    EXPECT_EQ(protector->takeWarning(), QString());

    // Unpairing removes the entry.
    runTask(store->saveConfig(AgentConfig::empty()));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QString());
    EXPECT_EQ(keyringLookup(service, key), QString());
}

TEST_F(WithKeyring, PlainCredentialOfAnOlderFileMovesIntoTheKeyringAtTheNextSave) {
    // The file is written by hand, past the store, since a save with an open keyring would put the
    // marker in it.
    writeFile({{"server_url", "https://relay.example"},
               {"terminal_id", "t-1"},
               {"secret", "old-plain"},
               {"registered", true},
               {"delivery_mode", "manual_copy"}});
    const AgentConfig loaded = runTask(store->loadConfig());
    EXPECT_EQ(loaded, paired(QStringLiteral("old-plain")));
    EXPECT_EQ(protector->takeWarning(), QString()) << "the keyring answered: nothing to warn about";

    // The configuration goes back unchanged; a save need not bring a new credential to move the
    // plain one.
    runTask(store->saveConfig(loaded));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("keyring:") + key);
    EXPECT_EQ(keyringLookup(service, key), QStringLiteral("old-plain"));
}

TEST_F(WithKeyring, PlainCredentialOfAnOlderFileIsProtectedRightAfterTheStart) {
    QTcpServer probe; // the session loop knocks at a loopback port where nothing listens
    // Port 0 lets the system pick a free port. Closing the probe again leaves an address that
    // refuses connections at once, so the controller's session attempts stay on this machine.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    writeFile({{"server_url", address},
               {"terminal_id", "t-1"},
               {"secret", "old-plain"},
               {"registered", true},
               {"delivery_mode", "manual_copy"}});
    const QByteArray older = test::readFile(store->configPath());
    // One start of the program: a new protector, store and controller over the same folder. The
    // store has to be in place before the controller is built from it, and load() comes last.
    const auto start = [&] {
        auto f = std::make_unique<test::ControllerFixture>();
        f->store = std::make_shared<FileReceiverStore>(dir.path(), newProtector());
        f->controller = std::make_unique<ReceiverController>(f->store, f->notifications, f->delivery,
                                                             test::ControllerFixture::fastTimings());
        f->load();
        return f;
    };

    // Locked: the plain file stays as it was (the credential is not lost), the run log says so.
    {
        ASSERT_TRUE(daemon::lock());
        // The guard unlocks the keyring even when an ASSERT leaves the test early. It is declared
        // before f, so f is destroyed first: the controller of the locked start is gone before the
        // keyring opens and cannot move the credential itself.
        struct Unlock {
            ~Unlock() { daemon::unlock(); }
        } unlockAtEnd;
        auto f = start();
        // The text ends at the opening bracket because the reason follows it, hence the comparison
        // by prefix.
        const QString failed = QStringLiteral("agent.json 中的明文终端凭据暂时无法改为受保护保存（");
        // The attempt is made after load() has returned, so its outcome is awaited with the event
        // loop running.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const LogEntry& l : f->controller->logs()) {
                    if (l.message().startsWith(failed) && l.level() == u"warn") {
                        return true;
                    }
                }
                return false;
            },
            test::kPatienceMs));
        EXPECT_EQ(test::readFile(store->configPath()), older);
        EXPECT_EQ(f->controller->config().secret, QStringLiteral("old-plain"));
    }

    // The next start with the keyring open: moved into it within moments, without any save.
    auto f = start();
    // No save is called here; the file is polled until the marker replaces the plain value, and
    // its content is printed if that does not happen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fileJson().value(QStringLiteral("secret")).toString() == QStringLiteral("keyring:") + key;
        },
        test::kPatienceMs))
        << test::readFile(store->configPath()).toStdString();
    EXPECT_EQ(keyringLookup(service, key), QStringLiteral("old-plain"));
    EXPECT_FALSE(test::readFile(store->configPath()).contains("old-plain"));
    EXPECT_EQ(fileJson().value(QStringLiteral("delivery_mode")).toString(), QStringLiteral("manual_copy"));
    EXPECT_EQ(
        test::timesLogged(*f->controller, QStringLiteral("agent.json 中的明文终端凭据已改为受保护保存")), 1);
    // The next start reads it from the keyring.
    FileReceiverStore restarted(dir.path(), newProtector());
    EXPECT_EQ(runTask(restarted.loadConfig()).secret, QStringLiteral("old-plain"));
}

TEST_F(WithKeyring, MarkerWithoutAnEntryStartsUnpaired) {
    // The keyring is open and answers that it has no such entry. That differs from a keyring that
    // cannot be read: the credential is gone for good, so the pairing is dropped although the file
    // says registered, while the terminal id is kept.
    writeFile({{"server_url", "https://relay.example"},
               {"terminal_id", "t-1"},
               {"secret", "keyring:no-such-entry"},
               {"registered", true}});
    const AgentConfig loaded = runTask(store->loadConfig());
    EXPECT_FALSE(loaded.registered);
    EXPECT_EQ(loaded.secret, QString());
    EXPECT_EQ(loaded.terminalId, QStringLiteral("t-1"));
}

TEST_F(WithKeyring, LockedKeyringKeepsThePairingAndTheFile) {
    const QString secret = QStringLiteral("cred-") + QUuid::createUuid().toString(QUuid::Id128);
    runTask(store->saveConfig(paired(secret)));
    ASSERT_TRUE(daemon::lock());
    struct Unlock {
        ~Unlock() { daemon::unlock(); }
    } unlockAtEnd;
    // The exact bytes are kept, so that even a rewrite with the same meaning but another layout
    // would show.
    const QByteArray before = test::readFile(store->configPath());

    // The next start: still paired, the credential waits for the keyring, nothing is written.
    FileReceiverStore restarted(dir.path(), newProtector());
    const AgentConfig loaded = runTask(restarted.loadConfig());
    EXPECT_TRUE(loaded.registered);
    EXPECT_EQ(loaded.terminalId, QStringLiteral("t-1"));
    EXPECT_EQ(loaded.secret, QString());
    EXPECT_EQ(restarted.secretUnavailable(), QStringLiteral("系统密钥环已锁定"));
    EXPECT_EQ(test::readFile(store->configPath()), before);

    // A save of that configuration puts the protected value back as it was.
    runTask(restarted.saveConfig(loaded.copyWith({.deliveryMode = DeliveryMode::AutoPaste})));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("keyring:") + key);
    EXPECT_EQ(fileJson().value(QStringLiteral("delivery_mode")).toString(), QStringLiteral("auto_paste"));
    EXPECT_TRUE(fileJson().value(QStringLiteral("registered")).toBool());

    // A new credential is not written out as plain text: the save fails and the file stays.
    const QByteArray held = test::readFile(store->configPath());
    // With the keyring locked there is nowhere protected to put a different credential, so the
    // save has to throw before it touches the file.
    EXPECT_THROW(runTask(restarted.saveConfig(paired(QStringLiteral("new-cred")))), SecretUnavailableError);
    EXPECT_EQ(test::readFile(store->configPath()), held);

    // Asked again quietly it stays locked; once unlocked it is read.
    EXPECT_EQ(runTask(restarted.retryHeldSecret(SecretRead::Quietly)), std::nullopt);
    ASSERT_TRUE(daemon::unlock());
    // The same store delivers the credential without another loadConfig(), and with that the
    // reason for its absence is cleared.
    EXPECT_EQ(runTask(restarted.retryHeldSecret(SecretRead::Quietly)), secret);
    EXPECT_EQ(restarted.secretUnavailable(), QString());
    EXPECT_EQ(restarted.protector().takeWarning(), QString());
}

TEST_F(WithKeyring, SlowKeyringIsWaitedForNeverWrittenAround) {
    const QString secret = QStringLiteral("cred-") + QUuid::createUuid().toString(QUuid::Id128);
    runTask(store->saveConfig(paired(secret)));
    const QByteArray before = test::readFile(store->configPath());
    // Half a second keeps the test short: the load below has to run into this limit, as the halted
    // daemon does not answer.
    auto slowProtector =
        std::make_shared<KeyringSecretProtector>(service, key, std::chrono::milliseconds(500));
    FileReceiverStore restarted(dir.path(), slowProtector);
    {
        daemon::Stopped stopped;
        ASSERT_TRUE(stopped.ok());
        const AgentConfig loaded = runTask(restarted.loadConfig());
        EXPECT_TRUE(loaded.registered);
        EXPECT_EQ(loaded.secret, QString());
        EXPECT_EQ(restarted.secretUnavailable(), QStringLiteral("系统密钥环无响应"));

        // While the read still hangs, later calls fail as "not answering" instead of queueing behind
        // it, even those of a protector that would wait ten minutes.
        KeyringSecretProtector patient(service, key, std::chrono::minutes(10));
        // A try block instead of EXPECT_THROW, because the reason in the exception matters too: it
        // has to be "not answering", the same text the store reports.
        try {
            patient.unprotect(QStringLiteral("keyring:") + key);
            ADD_FAILURE() << "read from a stopped keyring";
        } catch (const SecretUnavailableError& e) {
            EXPECT_STREQ(e.what(), "系统密钥环无响应");
        }
        EXPECT_THROW(runTask(restarted.saveConfig(paired(QStringLiteral("new-cred")))),
                     SecretUnavailableError);
        // Even a retry that may ask the user gives up here and leaves the credential held back.
        EXPECT_EQ(runTask(restarted.retryHeldSecret(SecretRead::MayAsk)), std::nullopt);
        EXPECT_EQ(test::readFile(store->configPath()), before);
    }
    // The late answer frees the keyring thread; the next try reads the credential.
    std::optional<QString> read;
    // The daemon runs again from here, but the read that hung must end before another can get
    // through. Tries until then return nullopt, so the retry is repeated for up to a minute.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read = runTask(restarted.retryHeldSecret(SecretRead::MayAsk));
            return read.has_value();
        },
        60'000));
    // An empty optional is unequal to any secret, so this fails as well when the wait ran out.
    EXPECT_EQ(read, secret);
    EXPECT_EQ(test::readFile(store->configPath()), before);
}

TEST_F(WithKeyring, DaemonEndedMidRunNeverMovesTheCredentialIntoTheFile) {
    const QString secret = QStringLiteral("cred-") + QUuid::createUuid().toString(QUuid::Id128);
    runTask(store->saveConfig(paired(secret)));
    ASSERT_EQ(runTask(store->loadConfig()), paired(secret));

    const pid_t pid = daemon::pid();
    // The pid is checked first, because kill() with 0 would end the test's own process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // SIGTERM returns before the daemon is gone; the test may go on once its name has left the
    // bus.
    ASSERT_TRUE(QTest::qWaitFor([] { return !daemon::running(); }, 30'000));
    // The daemon comes back locked, so it is unlocked at the end for the tests that follow in the
    // same keyring.
    struct Unlock {
        ~Unlock() { daemon::unlock(); }
    } unlockAtEnd;

    // A change of the delivery mode keeps the credential where it is.
    runTask(store->saveConfig(paired(secret).copyWith({.deliveryMode = DeliveryMode::AutoPaste})));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("keyring:") + key);
    EXPECT_EQ(fileJson().value(QStringLiteral("delivery_mode")).toString(), QStringLiteral("auto_paste"));

    // A new credential finds no keyring that takes it (the bus starts the daemon again, locked).
    const QByteArray before = test::readFile(store->configPath());
    EXPECT_THROW(runTask(store->saveConfig(paired(QStringLiteral("new-cred")))), SecretUnavailableError);
    EXPECT_EQ(test::readFile(store->configPath()), before);

    FileReceiverStore restarted(dir.path(), newProtector());
    const AgentConfig loaded = runTask(restarted.loadConfig());
    EXPECT_TRUE(loaded.registered);
    EXPECT_EQ(loaded.secret, QString());
    // Which reason is given is left open here; it only has to be there, since an empty one would
    // mean that nothing is held back.
    EXPECT_NE(restarted.secretUnavailable(), QString());
    EXPECT_EQ(restarted.protector().takeWarning(), QString());

    ASSERT_TRUE(daemon::unlock());
    EXPECT_EQ(runTask(restarted.retryHeldSecret(SecretRead::Quietly)), secret);
}

TEST_F(WithKeyring, ControllerStaysPairedWhileTheKeyringIsLockedAndReadsItAtRefresh) {
    const QString secret = QStringLiteral("cred-") + QUuid::createUuid().toString(QUuid::Id128);
    // The session loop may knock at a loopback port where nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    runTask(store->saveConfig(
        AgentConfig{address, QStringLiteral("t-1"), secret, true, DeliveryMode::AutoPaste}));
    ASSERT_TRUE(daemon::lock());
    struct Unlock {
        ~Unlock() { daemon::unlock(); }
    } unlockAtEnd;

    // The fixture's store and controller are replaced by ones over this test's folder, so the
    // controller starts from the file and the locked keyring prepared above.
    test::ControllerFixture f;
    f.store = std::make_shared<FileReceiverStore>(dir.path(), newProtector());
    f.controller = std::make_unique<ReceiverController>(f.store, f.notifications, f.delivery,
                                                        test::ControllerFixture::fastTimings());
    ReceiverController& c = *f.controller;
    f.load();
    EXPECT_TRUE(c.config().registered);
    // A controller that took the unreadable credential for a missing one would ask for a new
    // enroll code here.
    EXPECT_NE(c.status().stage, SessionStage::AwaitingEnrollCode);
    // The brackets hold the store's own reason for a locked keyring. The banner is both shown and
    // logged, and the log must have it once.
    const QString banner =
        QStringLiteral("暂时无法从系统密钥环读取终端凭据（系统密钥环已锁定），已保留绑定，将自动重试");
    EXPECT_EQ(c.errorMessage(), banner);
    EXPECT_EQ(test::timesLogged(c, banner), 1);

    ASSERT_TRUE(daemon::unlock());
    // Refreshing the home pane has to try the held credential again; when the task is done, the
    // controller has the secret and the banner is gone.
    runTask(panes::refreshPane(c, Pane::Home));
    EXPECT_EQ(c.config().secret, secret);
    EXPECT_EQ(c.errorMessage(), QString());
    EXPECT_EQ(test::timesLogged(c, QStringLiteral("已从系统密钥环读取终端凭据")), 1);
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("keyring:") + key);
}

TEST_F(WithKeyring, ProtectorsOnManyThreadsAtOnce) {
    constexpr int threads = 4;
    // Sized before the threads start and not changed afterwards: each thread writes its own
    // element, so no lock is needed, and the main thread reads them after the joins.
    std::vector<QString> errors(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value because the loop goes on changing its variable while the
        // thread runs.
        workers.emplace_back([this, t, &errors] {
            // A protector and a key per thread, ending in /0 to /3, so no thread overwrites
            // another's entry and a wrong value points to state the protectors share.
            KeyringSecretProtector own(service, key + QStringLiteral("/%1").arg(t), std::chrono::seconds(20));
            // Each round replaces the entry of the round before, so the read must return the
            // newest value: thread 2 in its last round expects "thread 2 round 2".
            for (int round = 0; round < 3; ++round) {
                const QString secret = QStringLiteral("thread %1 round %2").arg(t).arg(round);
                try {
                    const QString stored = own.protect(secret);
                    if (!own.isProtected(stored) || own.unprotect(stored) != secret) {
                        errors[t] = QStringLiteral("round %1 stored %2").arg(round).arg(stored);
                        return;
                    }
                } catch (const std::exception& e) {
                    // An exception that left the thread function would end the whole process, so
                    // it is turned into text for the main thread to report.
                    errors[t] = QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(e.what()));
                    return;
                }
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(errors[t], QString()) << "thread " << t;
    }
}

TEST_F(WithoutKeyring, PlainCredentialInTheOwnerOnlyFileWithOneWarning) {
    runTask(store->saveConfig(paired(QStringLiteral("plain-cred"))));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("plain-cred"));
    // The mask covers reading and writing by group and others. Mode 0600 leaves nothing of it,
    // whereas 0640 would leave ReadGroup and fail.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(store->configPath()) & others, QFileDevice::Permissions());
    EXPECT_EQ(runTask(store->loadConfig()), paired(QStringLiteral("plain-cred")));

    // Taking the warning also clears it, so the second call gets nothing. The later save stores
    // plain text again and still raises no new one: the protector remembers that it has warned.
    EXPECT_EQ(protector->takeWarning(), KeyringSecretProtector::plainStorageWarning());
    EXPECT_EQ(protector->takeWarning(), QString());
    runTask(store->saveConfig(paired(QStringLiteral("plain-cred-2"))));
    EXPECT_EQ(protector->takeWarning(), QString()) << "one warning per run";
}

TEST_F(WithoutKeyring, PlainFileFoundAtLoadIsReported) {
    // No save comes before the load, so the warning has to stem from reading a plain credential,
    // not just from writing one.
    writeFile({{"terminal_id", "t-1"}, {"secret", "plain-cred"}, {"registered", true}});
    EXPECT_EQ(runTask(store->loadConfig()).secret, QStringLiteral("plain-cred"));
    EXPECT_EQ(protector->takeWarning(), KeyringSecretProtector::plainStorageWarning());
}

TEST_F(WithoutKeyring, PlainFileStaysAsItIsWhenThereIsNoKeyringToProtectIt) {
    writeFile({{"terminal_id", "t-1"}, {"secret", "plain-cred"}, {"registered", true}});
    const QByteArray before = test::readFile(store->configPath());
    // An explicit request to protect the plain credential reports the missing keyring as a result
    // instead of throwing, and the file stays byte for byte the same.
    EXPECT_EQ(runTask(store->protectPlainSecret()).result,
              FileReceiverStore::PlainSecretOutcome::Result::NoProtection);
    EXPECT_EQ(test::readFile(store->configPath()), before);
}

TEST_F(WithoutKeyring, MarkerKeepsThePairingUntilTheKeyringStarts) {
    writeFile({{"terminal_id", "t-1"},
               {"secret", QString(QStringLiteral("keyring:") + key)},
               {"registered", true}});
    // Without a keyring on the bus, nobody can say whether the entry exists, so the pairing is
    // kept, unlike in MarkerWithoutAnEntryStartsUnpaired, where the keyring answered.
    const AgentConfig loaded = runTask(store->loadConfig());
    EXPECT_TRUE(loaded.registered);
    EXPECT_EQ(loaded.secret, QString());
    // The reason is "not started", distinct from the texts for a locked and for a silent keyring.
    EXPECT_EQ(store->secretUnavailable(), QStringLiteral("系统密钥环未启动"));
    EXPECT_EQ(protector->takeWarning(), QString()) << "the file holds no plain credential";
    EXPECT_EQ(runTask(store->retryHeldSecret(SecretRead::Quietly)), std::nullopt);
}

} // namespace
} // namespace tidewick
