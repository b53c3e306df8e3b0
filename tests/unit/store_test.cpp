/*
 * Exercises FileReceiverStore against real files: the agent configuration, the receiver's
 * persisted state and the theme preference. The fixture tests put raw bytes at the store's own
 * paths, run its asynchronous calls to completion with runTask, then check both the returned value
 * and what is on disk. Bad content is handled differently by file: configuration and theme fall
 * back to defaults, while bad state raises StoreReadError and stays in place until setStateAside
 * moves it. The last two tests add load, first with queued saves that overtake one another and
 * then with a reader thread beside the saves.
 */
#include "api/errors.h"
#include "fakes.h"
#include "storage/desktop_store.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tidewick;
using namespace Qt::StringLiterals;
using tidewick::test::readFile;
using tidewick::test::writeFile;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so no test sees files left by another.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A subfolder rather than the temporary folder itself, so that WriteFailuresReachTheCaller can
    // put a plain file at this path.
    QString folder() const { return dir.path() + u"/state"_s; }
    std::shared_ptr<tidewick::test::ReversingProtector> protector =
        std::make_shared<tidewick::test::ReversingProtector>();
    // Must stay below dir and protector: members are initialised in declaration order, and this
    // initialiser uses both.
    FileReceiverStore store{folder(), protector};

    // Overwrites the configuration file before loading, so calls in a row do not see each other's
    // text.
    AgentConfig loadConfigWith(const QByteArray& text) {
        writeFile(store.configPath(), text);
        return tidewick::test::runTask(store.loadConfig());
    }
};

} // namespace

TEST(StoreFolder, FollowsTheProfileVariable) {
    const QByteArray saved = qgetenv("USERPROFILE");
#ifdef Q_OS_WIN
    // Windows: .config\tidewick under the profile as given, else under the working directory.
    qputenv("USERPROFILE", "C:\\Users\\some profile ");
    // The trailing space of the profile is kept: a value with content is used as given, and only a
    // blank one counts as unset.
    EXPECT_EQ(FileReceiverStore::defaultFolder(), u"C:\\Users\\some profile \\.config\\tidewick"_s);
    qputenv("USERPROFILE", "   ");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), QDir::currentPath() + u"\\.config\\tidewick"_s);
    qunsetenv("USERPROFILE");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), QDir::currentPath() + u"\\.config\\tidewick"_s);
#else
    qputenv("USERPROFILE", "/tmp/some profile");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), u"/tmp/some profile/.config/tidewick"_s);
    qputenv("USERPROFILE", "   ");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    // XDG_CONFIG_HOME already names the configuration folder, so no .config part is added, unlike
    // with the profile or home folder.
    EXPECT_EQ(FileReceiverStore::defaultFolder(), u"/tmp/xdg/tidewick"_s);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), QDir::homePath() + u"/.config/tidewick"_s);
#endif
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again rather than set to "".
    if (saved.isNull()) {
        qunsetenv("USERPROFILE");
    } else {
        qputenv("USERPROFILE", saved);
    }
}

TEST_F(StoreTest, ConfigReadingRules) {
    const AgentConfig missing = tidewick::test::runTask(store.loadConfig());
    EXPECT_EQ(missing, AgentConfig::empty());

    EXPECT_EQ(loadConfigWith(R"({"server_url":"   ","terminal_id":"t"})").serverUrl(), defaultServerUrl());
    // Loading fills in the default address in memory only; the file keeps its blank value.
    EXPECT_EQ(readFile(store.configPath()), QByteArray(R"({"server_url":"   ","terminal_id":"t"})"));
    // One field of the wrong type, here a string where a boolean belongs, voids the whole
    // configuration: the valid server_url is lost too.
    EXPECT_EQ(loadConfigWith(R"({"server_url":"https://x","registered":"true"})"), AgentConfig::empty());
    EXPECT_EQ(loadConfigWith("[1]"), AgentConfig::empty());
    EXPECT_EQ(loadConfigWith("{not json"), AgentConfig::empty());
    EXPECT_EQ(loadConfigWith(R"({"delivery_mode":" manual_copy "})").deliveryMode(),
              DeliveryMode::ManualCopy);

    // A plain credential is read as it is; a protected one is unprotected.
    const AgentConfig plain =
        loadConfigWith(R"({"server_url":"https://x","terminal_id":"t","secret":"abc","registered":true})");
    EXPECT_EQ(plain.secret(), u"abc"_s);
    EXPECT_TRUE(plain.registered());
    const AgentConfig prot = loadConfigWith(
        R"({"server_url":"https://x","terminal_id":"t","secret":"prot:cba","registered":true})");
    // The fake protector reverses the text after the prefix: "cba" comes back as "abc".
    EXPECT_EQ(prot.secret(), u"abc"_s);
    // One that cannot be unprotected (another user or machine): unpaired, so the user pairs again.
    const AgentConfig foreign = loadConfigWith(
        R"({"server_url":"https://x","terminal_id":"t","secret":"prot:!zz","registered":true})");
    EXPECT_EQ(foreign.secret(), QString());
    EXPECT_FALSE(foreign.registered());
    // Only the pairing is lost here. The server address survives, unlike with a field of the wrong
    // type.
    EXPECT_EQ(foreign.serverUrl(), u"https://x"_s);
}

TEST_F(StoreTest, SavesConfigProtectedInOrderAndPrivate) {
    const AgentConfig config(u"https://x"_s, u"tid"_s, u"secret1"_s, true, DeliveryMode::ManualCopy);
    tidewick::test::runTask(store.saveConfig(config));
    const QByteArray text = readFile(store.configPath());
    // Compared byte for byte, which fixes the key order, the two-space indent and the absence of a
    // final line break. "secret1" is stored reversed behind the prefix.
    EXPECT_EQ(text, QByteArray(R"({
  "server_url": "https://x",
  "terminal_id": "tid",
  "secret": "prot:1terces",
  "registered": true,
  "delivery_mode": "manual_copy"
})"));
    EXPECT_FALSE(text.contains("secret1"));
#ifndef Q_OS_WIN
    // (On Windows the profile folder's access list keeps other users out; there are no mode bits.)
    EXPECT_EQ(QFileInfo(store.configPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              0);
#endif
    EXPECT_EQ(tidewick::test::runTask(store.loadConfig()), config);
}

TEST_F(StoreTest, StateMissingIsEmptyButUnreadableIsAnError) {
    EXPECT_EQ(tidewick::test::runTask(store.loadState()), ReceiverPersistedState::empty());
    // Truncated, empty, of the wrong types, not text, not an object: an error, and left as it is.
    const QByteArray broken[] = {
        "",    "{\"messages\": [ {\"id\": 1, \"bo", "{\"messages\":[{\"id\":\"x\"}]}", "\xff\xfe", "[1]",
        "null"};
    for (const QByteArray& text : broken) {
        writeFile(store.statePath(), text);
        EXPECT_THROW(tidewick::test::runTask(store.loadState()), StoreReadError) << text.toStdString();
        // The failed load must not touch the file, since setStateAside later has to find the same
        // bytes.
        EXPECT_EQ(readFile(store.statePath()), text);
    }
    // A folder in the file's place cannot be read either.
    QFile::remove(store.statePath());
    // Opening a directory for reading fails whatever the user's rights are, so this case also
    // holds for root.
    ASSERT_TRUE(QDir().mkpath(store.statePath()));
    EXPECT_THROW(tidewick::test::runTask(store.loadState()), StoreReadError);
    // The directory has to go, or the save below could not put its file at this path.
    ASSERT_TRUE(QDir(store.statePath()).removeRecursively());

    const ReceiverPersistedState state({}, {LogEntry(1, u"t"_s, u"info"_s, u"m"_s)}, {9});
    tidewick::test::runTask(store.saveState(state));
    // The earlier read errors leave nothing behind in the store: the same object saves and loads
    // normally.
    EXPECT_EQ(tidewick::test::runTask(store.loadState()), state);
}

TEST_F(StoreTest, StateWithoutReadPermissionIsAnError) {
    tidewick::test::runTask(store.saveState(ReceiverPersistedState({}, {}, {3})));
    ASSERT_TRUE(QFile::setPermissions(store.statePath(), QFileDevice::WriteOwner));
    // Opens the file directly to learn whether the permission bits bind this user at all. If the
    // open succeeds, the expected error could not occur, so the test is skipped.
    QFile probe(store.statePath());
    if (probe.open(QIODevice::ReadOnly)) {
        QFile::setPermissions(store.statePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "file permissions do not stop this user from reading (root); the folder in the "
                        "file's place covers an unreadable file";
    }
    EXPECT_THROW(tidewick::test::runTask(store.loadState()), StoreReadError);
    QFile::setPermissions(store.statePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(tidewick::test::runTask(store.loadState()).hiddenDeliveryIds(), (QList<qint64>{3}));
}

TEST_F(StoreTest, UnreadableStateIsSetAsideWhole) {
    const QByteArray truncated = "{\"messages\": [ {\"id\": 1";
    writeFile(store.statePath(), truncated);
    // The result is a bare file name inside the store's folder, not a full path.
    const QString name = tidewick::test::runTask(store.setStateAside());
    EXPECT_TRUE(name.startsWith(u"desktop-state.unreadable-"_s) && name.endsWith(u".json"_s))
        << name.toStdString();
    EXPECT_EQ(readFile(folder() + u"/"_s + name), truncated);
    EXPECT_FALSE(QFile::exists(store.statePath()));
    EXPECT_EQ(tidewick::test::runTask(store.loadState()), ReceiverPersistedState::empty());
    // Another one gets a name of its own, even within the same second; with no file nothing moves.
    writeFile(store.statePath(), "x");
    const QString second = tidewick::test::runTask(store.setStateAside());
    EXPECT_NE(second, name);
    EXPECT_EQ(readFile(folder() + u"/"_s + second), QByteArray("x"));
    // An empty name tells the caller that there was no file to move.
    EXPECT_EQ(tidewick::test::runTask(store.setStateAside()), QString());

    // A file that cannot be renamed stays where it is, and the caller hears of it.
    QTemporaryDir deepBase;
    // The path is so long that the state file still fits, while the longer set-aside name does
    // not, which makes the rename fail.
    const QString deep = tidewick::test::folderAtPathLimit(deepBase.path());
    if (deep.isEmpty()) {
        GTEST_SKIP() << "no path limit on this platform to keep a file from being renamed";
    }
    FileReceiverStore deepStore(deep, protector);
    ASSERT_TRUE(writeFile(deepStore.statePath(), truncated));
    EXPECT_THROW(tidewick::test::runTask(deepStore.setStateAside()), StoreWriteError);
    EXPECT_EQ(readFile(deepStore.statePath()), truncated);
}

TEST_F(StoreTest, ThemePreference) {
    EXPECT_EQ(tidewick::test::runTask(store.loadThemePreference()), u"system"_s);
    // Surrounding white space is dropped, but case counts: " dark\n" gives dark, while "Dark" is
    // unknown and gives system.
    const std::pair<QByteArray, QString> cases[] = {{" dark\n", u"dark"_s},
                                                    {"Dark", u"system"_s},
                                                    {"light", u"light"_s},
                                                    {"blue", u"system"_s},
                                                    {"", u"system"_s}};
    for (const auto& [text, value] : cases) {
        writeFile(store.themePath(), text);
        EXPECT_EQ(tidewick::test::runTask(store.loadThemePreference()), value) << text.toStdString();
    }
    tidewick::test::runTask(store.saveThemePreference(u"dark"_s));
    EXPECT_EQ(readFile(store.themePath()), QByteArray("dark"));
}

TEST_F(StoreTest, WriteFailuresReachTheCaller) {
    // The folder's place is taken by a file: it cannot be created.
    writeFile(folder(), "a file, not a folder");
    EXPECT_THROW(tidewick::test::runTask(store.saveState(ReceiverPersistedState::empty())), StoreWriteError);
    EXPECT_THROW(tidewick::test::runTask(store.saveConfig(AgentConfig::empty())), StoreWriteError);
}

TEST_F(StoreTest, BurstOfSavesLandsTheLatestSnapshot) {
    QList<QFuture<QString>> futures;
    ReceiverPersistedState last;
    for (int i = 1; i <= 300; ++i) {
        QList<LogEntry> logs;
        for (int j = 0; j < 200; ++j) {
            logs.append(LogEntry(j, u"2025-01-01T00:00:00.000"_s, u"info"_s,
                                 u"line %1 of snapshot %2"_s.arg(j).arg(i)));
        }
        last = ReceiverPersistedState({}, logs, {i});
        // Queued without waiting, so snapshots pile up faster than they are written. The hidden id
        // i marks which snapshot is which.
        futures.append(store.enqueueSaveState(last));
    }
    for (auto& f : futures) {
        f.waitForFinished();
        // This holds for every future, including those whose snapshot was overtaken by a later one
        // and never written itself.
        EXPECT_EQ(f.result(), QString());
    }
    // Fewer writes than saves proves that waiting snapshots were skipped; the load below proves
    // that the one with id 300 was not.
    EXPECT_LT(store.stateWritesDone(), 300);
    EXPECT_EQ(tidewick::test::runTask(store.loadState()), last);
}

// Another program reading the file beside the saves (on Windows its open file also keeps the file
// from being replaced for that moment): it sees only whole snapshots, and no save fails.
TEST_F(StoreTest, ReaderBesideSavesSeesOnlyCompleteSnapshots) {
    // Puts a complete file in place first, so the reader can find one from its first pass.
    tidewick::test::runTask(store.saveState(ReceiverPersistedState::empty()));
    std::atomic<bool> stop{false};
    // Atomic because the reader thread changes them while this thread runs; failedSaves is touched
    // by this thread alone and needs no such care.
    std::atomic<int> reads{0};
    std::atomic<int> broken{0};
    int failedSaves = 0;
    const QString path = store.statePath();
    std::thread reader([&] {
        while (!stop) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray text = f.readAll();
                // Closed before decoding, to hold the file no longer than the read takes.
                f.close();
                try {
                    (void)ReceiverPersistedState::decode(text);
                } catch (const std::exception&) {
                    ++broken;
                }
                ++reads;
            }
            // A reader that reads again and again, not one that never lets go of the file.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 200; ++i) {
        QList<MessageEntry> messages;
        for (int j = 0; j < 50; ++j) {
            MessageEntry::Fields f;
            f.id = j + 1;
            // Bodies grow from 100 to 299 characters over the run, so the file length changes with
            // each save and a partly written file would not decode.
            f.body = QString(100 + i, u'x');
            messages.append(MessageEntry(f));
        }
        // Caught here because an exception leaving the test before join() would destroy a running
        // std::thread, which ends the program.
        try {
            tidewick::test::runTask(store.saveState(ReceiverPersistedState(messages, {}, {})));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "save " << i << " failed: " << e.what();
            ++failedSaves;
        }
    }
    stop = true;
    reader.join();
    // Without at least one read, the zero count of broken snapshots would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(failedSaves, 0);
}
