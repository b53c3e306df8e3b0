// The Secret Service protector of the terminal credential, through the store as the program uses it.
// WithKeyring.* runs under tests/keyring/with_keyring (a private session bus with an unlocked
// gnome-keyring-daemon); WithoutKeyring.* runs with a session bus address that leads nowhere.

#include "desktop/keyring_secret_protector.h"
#include "storage/desktop_store.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tidewick {
namespace {

using test::runTask;

// The secret of an entry as an independent client of the keyring reads it ("" when there is none).
QString keyringLookup(const QString& service, const QString& key) {
    // Reads the entry through a separate process and not through the protector, so an error that
    // protect and unprotect had in common would still show. The search matches the attributes user
    // = key and server = service. The exit code is not looked at: an entry that is not found
    // simply leaves the output empty.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"), service});
    if (!tool.waitForFinished(20'000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        // ADD_FAILURE marks the test as failed but does not leave it, so the caller goes on with
        // an empty string.
        tool.kill();
        tool.waitForFinished();
        ADD_FAILURE() << "secret-tool did not answer";
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The members are initialised in the order of their declaration and build on each other: key needs
// dir, the protector needs service and key, the store needs dir and the protector. Reordering them
// would hand over unconstructed objects. The random service name keeps each test away from the
// entries that others leave in the same daemon.
class KeyringStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString service = QStringLiteral("tidewick-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString key = QStringLiteral("terminal-credential:") + dir.path();
    std::shared_ptr<KeyringSecretProtector> protector = newProtector();
    std::unique_ptr<FileReceiverStore> store = std::make_unique<FileReceiverStore>(dir.path(), protector);

    // Same service and key but no state in memory, so a new protector together with a new store on
    // the same directory plays the next start of the program.
    std::shared_ptr<KeyringSecretProtector> newProtector() {
        return std::make_shared<KeyringSecretProtector>(service, key, std::chrono::seconds(20));
    }
    // Tests compare whole configurations against this one, so the JSON they write by hand has to
    // repeat its values: paired("old-plain") equals a file with this address, "t-1", registered
    // true and "manual_copy".
    static AgentConfig paired(const QString& secret) {
        return AgentConfig(QStringLiteral("https://relay.example"), QStringLiteral("t-1"), secret, true,
                           QStringLiteral("manual_copy"));
    }
    // Reads the file afresh at each call, so it shows what is on disk and not what the store
    // remembers. Text that does not parse gives an empty object.
    QJsonObject fileJson() const {
        return QJsonDocument::fromJson(test::readFile(store->configPath())).object();
    }
    void writeFile(const QJsonObject& object) {
        ASSERT_TRUE(test::writeFile(store->configPath(), QJsonDocument(object).toJson()));
    }
};

using WithKeyring = KeyringStore;
using WithoutKeyring = KeyringStore;

TEST_F(WithKeyring, CredentialLivesInTheKeyringAndTheFileHoldsOnlyTheMarker) {
    // A random value cannot turn up in the file by chance, so finding its bytes there would mean
    // that the credential itself was written.
    const QString secret = QStringLiteral("cred-") + QUuid::createUuid().toString(QUuid::Id128);
    runTask(store->saveConfig(paired(secret)));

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
    writeFile({{"server_url", "https://relay.example"},
               {"terminal_id", "t-1"},
               {"secret", "old-plain"},
               {"registered", true},
               {"delivery_mode", "manual_copy"}});
    // Loading hands the plain value over as it is. The marker and the keyring entry are expected
    // only after the save below, which gets the very configuration that was loaded.
    const AgentConfig loaded = runTask(store->loadConfig());
    EXPECT_EQ(loaded, paired(QStringLiteral("old-plain")));
    EXPECT_EQ(protector->takeWarning(), QString()) << "the keyring answered: nothing to warn about";

    runTask(store->saveConfig(loaded));
    EXPECT_EQ(fileJson().value(QStringLiteral("secret")).toString(), QStringLiteral("keyring:") + key);
    EXPECT_EQ(keyringLookup(service, key), QStringLiteral("old-plain"));
}

// The keyring answers here and has no such entry, so waiting would not help: the pairing is given
// up, though the terminal id stays. A keyring that is locked or absent is a different case, in
// which registered() stays true.
TEST_F(WithKeyring, MarkerWithoutAnEntryStartsUnpaired) {
    writeFile({{"server_url", "https://relay.example"},
               {"terminal_id", "t-1"},
               {"secret", "keyring:no-such-entry"},
               {"registered", true}});
    const AgentConfig loaded = runTask(store->loadConfig());
    EXPECT_FALSE(loaded.registered());
    EXPECT_EQ(loaded.secret(), QString());
    EXPECT_EQ(loaded.terminalId(), QStringLiteral("t-1"));
}

TEST_F(WithKeyring, ProtectorsOnManyThreadsAtOnce) {
    constexpr int threads = 4;
    std::vector<QString> errors(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([this, t, &errors] {
            KeyringSecretProtector own(service, key + QStringLiteral("/%1").arg(t), std::chrono::seconds(20));
            for (int round = 0; round < 3; ++round) {
                const QString secret = QStringLiteral("thread %1 round %2").arg(t).arg(round);
                const QString stored = own.protect(secret);
                if (!own.isProtected(stored) || own.unprotect(stored) != secret) {
                    errors[t] = QStringLiteral("round %1 stored %2").arg(round).arg(stored);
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
    // The mask covers reading and writing by group and others; an empty intersection means that
    // none of these four bits is set.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(store->configPath()) & others, QFileDevice::Permissions());
    EXPECT_EQ(runTask(store->loadConfig()), paired(QStringLiteral("plain-cred")));

    // A save and a load have gone by, yet one warning is waiting. Taking it clears it, and the
    // later save of another plain credential does not raise it again.
    EXPECT_EQ(protector->takeWarning(), KeyringSecretProtector::plainStorageWarning());
    EXPECT_EQ(protector->takeWarning(), QString());
    runTask(store->saveConfig(paired(QStringLiteral("plain-cred-2"))));
    EXPECT_EQ(protector->takeWarning(), QString()) << "one warning per run";
}

TEST_F(WithoutKeyring, PlainFileFoundAtLoadIsReported) {
    writeFile({{"terminal_id", "t-1"}, {"secret", "plain-cred"}, {"registered", true}});
    EXPECT_EQ(runTask(store->loadConfig()).secret(), QStringLiteral("plain-cred"));
    // No save happened in this test, so finding the plain credential at load is enough to raise
    // the warning.
    EXPECT_EQ(protector->takeWarning(), KeyringSecretProtector::plainStorageWarning());
}

TEST_F(WithoutKeyring, MarkerStartsUnpaired) {
    writeFile({{"terminal_id", "t-1"},
               {"secret", QString(QStringLiteral("keyring:") + key)},
               {"registered", true}});
    const AgentConfig loaded = runTask(store->loadConfig());
    EXPECT_FALSE(loaded.registered());
    EXPECT_EQ(loaded.secret(), QString());
    EXPECT_EQ(protector->takeWarning(), QString()) << "the file holds no plain credential";
}

} // namespace
} // namespace tidewick
