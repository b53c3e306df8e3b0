/*
 * Exercises the file-backed store against real files: each fixture test points a store at a
 * temporary folder, puts bytes there directly or through a save, then checks what a load returns
 * and what the file holds. Config and theme reads fall back to defaults on bad content, while a
 * state file that exists but cannot be decoded raises an error. The asynchronous calls are run to
 * their end before the next check, except in the burst test, which queues many saves first. Tests
 * on file modes are built on non-Windows platforms, and the process-wide environment and umask
 * they touch are shared with the rest of the test program.
 */
#include "core/desktop_store.h"
#include "core/errors.h"
#include "fakes.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

using namespace tidewick;
using namespace Qt::StringLiterals;
using tidewick::test::readFile;
using tidewick::test::writeFile;

namespace {

// Member order matters here: the store's initializer calls folder(), which reads dir, and takes
// protector, so both must be declared before it. GoogleTest builds a new fixture for each test, so
// no file carries over from one to the next.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A subfolder that the fixture itself does not create, which lets a test begin with no folder,
    // or put something else in its place.
    QString folder() const { return dir.path() + u"/state"_s; }
    // Shared with the store, so a test can change its behaviour after the store has been built, as
    // the unavailable flag does further down.
    std::shared_ptr<tidewick::test::ReversingProtector> protector =
        std::make_shared<tidewick::test::ReversingProtector>();
    FileReceiverStore store{folder(), protector};

    // Writes the raw bytes past saveConfig, so a test can feed content the store would not write
    // itself, and replaces what an earlier call left.
    AgentConfig loadConfigWith(const QByteArray& text) {
        writeFile(store.configPath(), text);
        return tidewick::test::runTask(store.loadConfig());
    }
};

} // namespace

TEST(StoreFolder, FollowsTheProfileVariable) {
    // The environment belongs to the whole process, so the value is kept and put back at the end.
    const QByteArray saved = qgetenv("USERPROFILE");
#ifdef Q_OS_WIN
    // Windows: .config\tidewick under the profile as given, else under the working directory.
    qputenv("USERPROFILE", "C:\\Users\\some profile ");
    // The space at the end of the profile name survives into the result: the value is not trimmed
    // when it is used.
    EXPECT_EQ(FileReceiverStore::defaultFolder(), u"C:\\Users\\some profile \\.config\\tidewick"_s);
    // Spaces alone count as no profile, the same as the unset variable below.
    qputenv("USERPROFILE", "   ");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), QDir::currentPath() + u"\\.config\\tidewick"_s);
    qunsetenv("USERPROFILE");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), QDir::currentPath() + u"\\.config\\tidewick"_s);
#else
    qputenv("USERPROFILE", "/tmp/some profile");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), u"/tmp/some profile/.config/tidewick"_s);
    qputenv("USERPROFILE", "   ");
    // With a blank profile the XDG folder is next in line, and tidewick sits directly in it
    // without a .config level. Once that is unset too, the home folder's .config is used.
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), u"/tmp/xdg/tidewick"_s);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(FileReceiverStore::defaultFolder(), QDir::homePath() + u"/.config/tidewick"_s);
#endif
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull tells whether to remove it or set it again.
    if (saved.isNull()) {
        qunsetenv("USERPROFILE");
    } else {
        qputenv("USERPROFILE", saved);
    }
}

TEST_F(StoreTest, ConfigReadingRules) {
    const AgentConfig missing = tidewick::test::runTask(store.loadConfig());
    EXPECT_EQ(missing, AgentConfig::empty());

    EXPECT_EQ(loadConfigWith(R"({"server_url":"   ","terminal_id":"t"})").serverUrl, defaultServerUrl());
    // The default address exists in the loaded value alone: loading does not write it back to the
    // file.
    EXPECT_EQ(readFile(store.configPath()), QByteArray(R"({"server_url":"   ","terminal_id":"t"})"));
    // One value of the wrong type discards the whole config, so the valid server_url beside it is
    // lost as well.
    EXPECT_EQ(loadConfigWith(R"({"server_url":"https://x","registered":"true"})"), AgentConfig::empty());
    EXPECT_EQ(loadConfigWith("[1]"), AgentConfig::empty());
    EXPECT_EQ(loadConfigWith("{not json"), AgentConfig::empty());
    // Spaces around the mode are ignored when it is matched.
    EXPECT_EQ(loadConfigWith(R"({"delivery_mode":" manual_copy "})").deliveryMode, DeliveryMode::ManualCopy);

    // A plain credential is read as it is; a protected one is unprotected.
    const AgentConfig plain =
        loadConfigWith(R"({"server_url":"https://x","terminal_id":"t","secret":"abc","registered":true})");
    EXPECT_EQ(plain.secret, u"abc"_s);
    EXPECT_TRUE(plain.registered);
    const AgentConfig prot = loadConfigWith(
        R"({"server_url":"https://x","terminal_id":"t","secret":"prot:cba","registered":true})");
    EXPECT_EQ(prot.secret, u"abc"_s);
    // One that cannot be unprotected (another user or machine): unpaired, so the user pairs again.
    const AgentConfig foreign = loadConfigWith(
        R"({"server_url":"https://x","terminal_id":"t","secret":"prot:!zz","registered":true})");
    EXPECT_EQ(foreign.secret, QString());
    // The file says registered is true, but without a usable secret the load clears it; the server
    // address is kept.
    EXPECT_FALSE(foreign.registered);
    EXPECT_EQ(foreign.serverUrl, u"https://x"_s);
}

TEST_F(StoreTest, SavesConfigProtectedInOrderAndPrivate) {
    const AgentConfig config{u"https://x"_s, u"tid"_s, u"secret1"_s, true, DeliveryMode::ManualCopy};
    tidewick::test::runTask(store.saveConfig(config));
    const QByteArray text = readFile(store.configPath());
    // A comparison of exact bytes pins the key order, the two-space indent and the missing newline
    // at the end. The test protector reverses the text, so secret1 is stored as prot:1terces.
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
        // The failed load must not repair, empty or move the file, so its bytes are still there to
        // be set aside.
        EXPECT_EQ(readFile(store.statePath()), text);
    }
    // A folder in the file's place cannot be read either.
    QFile::remove(store.statePath());
    // The file had to be removed first, because mkpath cannot make a folder where a file stands.
    ASSERT_TRUE(QDir().mkpath(store.statePath()));
    EXPECT_THROW(tidewick::test::runTask(store.loadState()), StoreReadError);
    // Clears the path again so that the save below can put a file there.
    ASSERT_TRUE(QDir(store.statePath()).removeRecursively());

    const ReceiverPersistedState state{{}, {LogEntry(1, u"t"_s, u"info"_s, u"m"_s)}, {9}};
    tidewick::test::runTask(store.saveState(state));
    EXPECT_EQ(tidewick::test::runTask(store.loadState()), state);
}

TEST_F(StoreTest, StateWithoutReadPermissionIsAnError) {
    tidewick::test::runTask(store.saveState(ReceiverPersistedState{{}, {}, {3}}));
    ASSERT_TRUE(QFile::setPermissions(store.statePath(), QFileDevice::WriteOwner));
    // Asks the system by really opening the file, since mode bits do not bind every user.
    QFile probe(store.statePath());
    if (probe.open(QIODevice::ReadOnly)) {
        QFile::setPermissions(store.statePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "file permissions do not stop this user from reading (root); the folder in the "
                        "file's place covers an unreadable file";
    }
    EXPECT_THROW(tidewick::test::runTask(store.loadState()), StoreReadError);
    QFile::setPermissions(store.statePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Still finding id 3 shows that the refused load did not touch the saved content.
    EXPECT_EQ(tidewick::test::runTask(store.loadState()).hiddenDeliveryIds, (QList<qint64>{3}));
}

TEST_F(StoreTest, UnreadableStateIsSetAsideWhole) {
    const QByteArray truncated = "{\"messages\": [ {\"id\": 1";
    writeFile(store.statePath(), truncated);
    // The result is a bare file name, not a path, so the checks below join it to the folder.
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
    EXPECT_EQ(tidewick::test::runTask(store.setStateAside()), QString());

    // A file that cannot be renamed stays where it is, and the caller hears of it.
    QTemporaryDir deepBase;
    const QString deep = tidewick::test::folderAtPathLimit(deepBase.path());
    if (deep.isEmpty()) {
        // The skip ends the test at once, so it stands after the checks that work on every
        // platform.
        GTEST_SKIP() << "no path limit on this platform to keep a file from being renamed";
    }
    FileReceiverStore deepStore(deep, protector);
    // The write has to succeed at this depth, or the failure expected next would not be about the
    // rename.
    ASSERT_TRUE(writeFile(deepStore.statePath(), truncated));
    EXPECT_THROW(tidewick::test::runTask(deepStore.setStateAside()), StoreWriteError);
    EXPECT_EQ(readFile(deepStore.statePath()), truncated);
}

TEST_F(StoreTest, ThemePreference) {
    EXPECT_EQ(tidewick::test::runTask(store.loadThemePreference()), u"system"_s);
    // White space around the word is dropped, but case counts: " dark\n" gives dark, while "Dark"
    // falls back to system like any unknown word.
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
    // Each snapshot carries its own number as hidden id and in its log lines, so the final load
    // can tell snapshot 300 from an earlier one.
    for (int i = 1; i <= 300; ++i) {
        QList<LogEntry> logs;
        for (int j = 0; j < 200; ++j) {
            logs.append(LogEntry(j, u"2025-01-01T00:00:00.000"_s, u"info"_s,
                                 u"line %1 of snapshot %2"_s.arg(j).arg(i)));
        }
        last = ReceiverPersistedState{{}, logs, {i}};
        futures.append(store.enqueueSaveState(last));
    }
    for (auto& f : futures) {
        f.waitForFinished();
        // An empty string means success. A save overtaken by a later snapshot must report it too,
        // so no caller is left waiting.
        EXPECT_EQ(f.result(), QString());
    }
    // One write per request would make exactly 300; fewer shows that waiting snapshots were
    // merged.
    EXPECT_LT(store.stateWritesDone(), 300);
    EXPECT_EQ(tidewick::test::runTask(store.loadState()), last);
}

// Another program reading the file beside the saves (on Windows its open file also keeps the file
// from being replaced for that moment): it sees only whole snapshots, and no save fails.
TEST_F(StoreTest, ReaderBesideSavesSeesOnlyCompleteSnapshots) {
    tidewick::test::runTask(store.saveState(ReceiverPersistedState::empty()));
    // These three are atomic because both threads use them while the reader runs; failedSaves is
    // touched by the main thread alone and can be a plain int.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> broken{0};
    int failedSaves = 0;
    const QString path = store.statePath();
    std::thread reader([&] {
        while (!stop) {
            // Opened anew each round, so that it finds the file now at the path and not one
            // already replaced.
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray text = f.readAll();
                f.close();
                try {
                    (void)ReceiverPersistedState::decode(text);
                } catch (const std::exception&) {
                    // The exception is caught inside the thread, since one that escaped would
                    // terminate the whole program.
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
            // The body grows from 100 to 299 characters over the saves, so the file's size changes
            // each time and a mix of two snapshots would not go unnoticed as easily.
            f.body = QString(100 + i, u'x');
            messages.append(MessageEntry(f));
        }
        try {
            tidewick::test::runTask(store.saveState(ReceiverPersistedState{messages, {}, {}}));
        } catch (const std::exception& e) {
            // Recorded without leaving the loop, because the reader must still be stopped and
            // joined: destroying a joinable thread terminates the program.
            ADD_FAILURE() << "save " << i << " failed: " << e.what();
            ++failedSaves;
        }
    }
    stop = true;
    reader.join();
    // Without at least one read, the zero count of broken ones would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(failedSaves, 0);
}

#ifndef Q_OS_WIN
namespace {

// Uses lstat, so a link is described itself and not its target. The mask drops the file type and
// keeps the mode bits, for example 0100600 becomes 0600; -1 for a failed call matches no real
// mode.
int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 07777);
}

// Files as the receiver used to leave them: the umask's 0644 in a 0755 folder.
class OpenModes : public StoreTest {
protected:
    // umask returns the previous value as it sets the new one; it holds for the process, so
    // TearDown must restore it. With 022 a file asked for as 0666 comes out as 0644, so a 0600
    // seen later is the store's own doing.
    void SetUp() override { _umask = ::umask(022); }
    void TearDown() override { ::umask(_umask); }
    mode_t _umask = 0;
};

} // namespace

TEST_F(OpenModes, AFreshStoreIsTheOwnersAlone) {
    // The folder's parents are missing too: they are made as the umask says, the folder closed.
    FileReceiverStore fresh(dir.path() + u"/home/.config/tidewick"_s);
    tidewick::test::runTask(fresh.saveState(ReceiverPersistedState::empty()));
    EXPECT_EQ(modeOf(fresh.folder()), 0700);
    // The parent gets 0777 less the umask 022, which is 0755.
    EXPECT_EQ(modeOf(dir.path() + u"/home/.config"_s), 0755);
    tidewick::test::runTask(fresh.saveThemePreference(u"dark"_s));
    tidewick::test::runTask(
        fresh.saveConfig(AgentConfig{u"https://x"_s, u"t"_s, u"s"_s, true, DeliveryMode::AutoPaste}));
    for (const QString& path : {fresh.statePath(), fresh.themePath(), fresh.configPath()}) {
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    }
}

TEST_F(OpenModes, AnExistingStoreIsClosedAndItsFilesReplacedOwnerOnly) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    const QString aside = folder() + u"/desktop-state.unreadable-20260101-120000.json"_s;
    const QString token = folder() + u"/remote-desktop-token"_s;
    const QString leftover = folder() + u"/agent.json.a1B2c3"_s; // an interrupted replacement
    const QStringList files{store.configPath(), store.statePath(), store.themePath(), aside, token, leftover};
    for (const QString& path : files) {
        ASSERT_TRUE(writeFile(path, "{}"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    // A link in the folder is not followed: what it points to is not the receiver's.
    const QString outside = dir.path() + u"/outside.txt"_s;
    ASSERT_TRUE(writeFile(outside, "x"));
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(outside, folder() + u"/link"_s));

    // A save over a 0644 file does not keep its mode (the replacement would inherit it).
    tidewick::test::runTask(store.saveState(ReceiverPersistedState::empty()));
    // Checked before restrictAccess runs, so the mode comes from the save itself.
    EXPECT_EQ(modeOf(store.statePath()), 0600);
    tidewick::test::runTask(store.saveThemePreference(u"light"_s));
    EXPECT_EQ(modeOf(store.themePath()), 0600);

    // An empty list means there was no path to report as left open.
    EXPECT_EQ(tidewick::test::runTask(store.restrictAccess()), QStringList());
    EXPECT_EQ(modeOf(folder()), 0700);
    for (const QString& path : files) {
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    }
    // chmod on a link acts on its target, so following the link would have turned this into 0600.
    EXPECT_EQ(modeOf(outside), 0644);
    // No folder yet: nothing to do, nothing made.
    FileReceiverStore none(dir.path() + u"/none"_s);
    EXPECT_EQ(tidewick::test::runTask(none.restrictAccess()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/none"_s));
}
#endif

TEST_F(StoreTest, APlainCredentialIsRewrittenProtectedAndOnlyIt) {
    using Result = FileReceiverStore::PlainSecretOutcome::Result;
    // Written by an older receiver: plain credential, its own spacing and an unknown key.
    const QByteArray older =
        R"({"server_url":"  ","terminal_id":"t","secret":"abc123","registered":true,"extra":1})";
    writeFile(store.configPath(), older);

    protector->unavailable = true;
    const auto failed = tidewick::test::runTask(store.protectPlainSecret());
    // A refusing protector comes back as a result with its reason, not as an exception.
    EXPECT_EQ(failed.result, Result::Failed);
    EXPECT_EQ(failed.reason, u"系统密钥环已锁定"_s);
    EXPECT_EQ(readFile(store.configPath()), older); // kept for the next start

    protector->unavailable = false;
    const auto done = tidewick::test::runTask(store.protectPlainSecret());
    EXPECT_EQ(done.result, Result::Protected);
    const QByteArray text = readFile(store.configPath());
    EXPECT_FALSE(text.contains("abc123")) << text.toStdString();
    // The values are carried over as they stood: the blank server_url is not replaced by the
    // default that loadConfig would give, and the unknown key stays. The secret and the layout are
    // what change.
    EXPECT_EQ(text, QByteArray(R"({
  "server_url": "  ",
  "terminal_id": "t",
  "secret": "prot:321cba",
  "registered": true,
  "extra": 1
})"));
    EXPECT_EQ(tidewick::test::runTask(store.loadConfig()).secret, u"abc123"_s);
#ifndef Q_OS_WIN
    EXPECT_EQ(QFileInfo(store.configPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              0);
#endif

    // Nothing to do: protected already, no credential, no file, a file the receiver cannot read.
    const QByteArray untouched[] = {text, R"({"server_url":"https://x","secret":""})",
                                    R"({"secret":"abc","registered":"true"})", "{not json"};
    // The third entry does hold a plain secret, but its registered value has the wrong type, so
    // the config does not count as readable and is left alone.
    for (const QByteArray& content : untouched) {
        writeFile(store.configPath(), content);
        EXPECT_EQ(tidewick::test::runTask(store.protectPlainSecret()).result, Result::NothingToDo)
            << content.toStdString();
        EXPECT_EQ(readFile(store.configPath()), content);
    }
    QFile::remove(store.configPath());
    EXPECT_EQ(tidewick::test::runTask(store.protectPlainSecret()).result, Result::NothingToDo);
    EXPECT_FALSE(QFileInfo::exists(store.configPath()));

    // No protection on this platform at all: the plain file stays as it is.
    FileReceiverStore plainStore(folder());
    // Both stores use the same folder, so this file is also the one plainStore reads; it was built
    // without a protector, which gives a result distinct from Failed.
    writeFile(store.configPath(), older);
    EXPECT_EQ(tidewick::test::runTask(plainStore.protectPlainSecret()).result, Result::NoProtection);
    EXPECT_EQ(readFile(store.configPath()), older);
}
