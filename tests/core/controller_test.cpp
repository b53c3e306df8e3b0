/*
 * Drives a ReceiverController over real files and checks what it shows, logs, signals and saves. A
 * typical test writes a configuration or a history, calls load, makes a change, and compares the
 * lists in memory with what the store reads back. Files have to be in place before load, because
 * that is when the controller takes them in. Asynchronous calls are run to their end with runTask,
 * and signals are counted with QSignalSpy. Environment variables belong to the whole process, so
 * the tests that set them remove them again.
 */
#include "controller_fixture.h"
#include "controller_test_access.h"
#include "ui/panes/pane_loads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Walks the list backwards because the controller keeps the newest line first. Level and message
// are joined so that one comparison covers both: an info line "a" becomes "info:a".
QStringList messagesOf(const QList<LogEntry>& logs) {
    QStringList out;
    for (auto it = logs.crbegin(); it != logs.crend(); ++it) {
        out.append(it->level() + u":"_s + it->message());
    }
    return out; // oldest first
}

// An address on loopback where nothing listens.
QString closedAddress() {
    // Port 0 lets the system choose a free port. The server is closed before the address is
    // returned, so a connection to it finds no listener and fails instead of hanging on a silent
    // server.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return u"http://127.0.0.1:%1"_s.arg(port);
}

} // namespace

// Covers a start with nothing on disk: the default address is used, the controller asks for a
// pairing code, and no session loop runs. The log is compared as a whole, so one additional
// start-up line fails this test.
TEST(ControllerLoad, FirstStartWithoutFiles) {
    // A variable inherited from the shell could add a debug line, as DiagnosticsMaskThePairingCode
    // shows for two of them, and would break the exact log comparison below. They are removed
    // before the fixture builds the controller.
    for (const char* name : {"TIDEWICK_SERVER", "TIDEWICK_ENROLL", "TIDEWICK_YDOTOOL_SOCKET"}) {
        qunsetenv(name);
    }
    // A value made of blanks has to count as not set: it must add no line to the four expected
    // ones.
    qputenv("TIDEWICK_CLIPBOARD_BACKEND", "   ");
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    EXPECT_EQ(c.status().stage, SessionStage::Booting);
    EXPECT_EQ(c.status().lastEvent, u"桌面接收端已启动"_s);
    int notified = 0;
    QObject::connect(&c, &ReceiverController::changed, [&] { ++notified; });
    f.load();
    EXPECT_TRUE(c.loaded());
    EXPECT_EQ(c.status().stage, SessionStage::AwaitingEnrollCode);
    EXPECT_EQ(c.status().lastEvent, u"桌面接收端已加载本地配置"_s);
    EXPECT_EQ(c.status().serverUrl, defaultServerUrl());
    EXPECT_FALSE(c.sessionLoopRunning());
    EXPECT_EQ(
        messagesOf(c.logs()),
        (QStringList{u"info:=== 潮汐灯芯 · 桌面接收端 ==="_s, u"info:服务端地址: "_s + defaultServerUrl(),
                     u"info:终端 ID: (未绑定)"_s, u"info:桌面接收端已加载本地配置"_s}));
    // A lower bound, so the test holds when loading notifies more often than this.
    EXPECT_GE(notified, 5);
    qunsetenv("TIDEWICK_CLIPBOARD_BACKEND");
}

// Covers both ways a variable is logged: the address as it was given, the pairing code as
// asterisks. The address in the configuration file is the old loopback one, which
// MigratesLegacyAddressAndSavesIt expects to be replaced when TIDEWICK_SERVER is absent.
TEST(ControllerLoad, DiagnosticsMaskThePairingCode) {
    qputenv("TIDEWICK_ENROLL", "123456");
    // The blanks belong to the test: the debug line shows the raw value, so they must still be
    // there around the address.
    qputenv("TIDEWICK_SERVER", " https://x ");
    ControllerFixture f;
    f.writeConfig(AgentConfig{u"http://127.0.0.1:8787"_s, {}, {}, false, {}});
    f.load();
    const QStringList lines = messagesOf(f.controller->logs());
    EXPECT_TRUE(lines.contains(u"debug:TIDEWICK_SERVER= https://x "_s));
    EXPECT_TRUE(lines.contains(u"debug:TIDEWICK_ENROLL=******"_s));
    // The lines are joined first, so the code is looked for in the entire log and not just in the
    // line that names the variable.
    EXPECT_FALSE(lines.join(u'\n').contains(u"123456"_s));
    // TIDEWICK_SERVER present: the legacy address stays.
    EXPECT_EQ(f.controller->config().serverUrl, u"http://127.0.0.1:8787"_s);
    // Values left in the environment would outlive the fixture and change how later tests in this
    // process start.
    qunsetenv("TIDEWICK_ENROLL");
    qunsetenv("TIDEWICK_SERVER");
}

// Puts a user name, a password and a query token into the stored address and then looks for each
// of them in the log and in the saved state. The address has to stay usable for connecting, so the
// test also checks which parts of it are still shown.
TEST(ControllerLoad, AnAddressWithUserInformationIsNeverLoggedWhole) {
    ControllerFixture f;
    const QString address = closedAddress();
    QString secretAddress = address;
    secretAddress.replace(u"http://"_s, u"http://alice:hunter22@"_s);
    // The stored address is the loopback address with user information in front, the path /base
    // and a query behind. The server line expected below keeps host, port and /base and drops the
    // rest.
    f.writeConfig(AgentConfig{secretAddress + u"/base?token=zz99"_s, u"t1"_s, u"s1"_s, true, {}});
    f.load();
    ReceiverController& c = *f.controller;
    // (Under wine a refused connection may be reported only after long: the attempt is enough.)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return messagesOf(c.logs()).join(u'\n').contains(u"info:开始连接 "_s); }, kPatienceMs));
    const QStringList lines = messagesOf(c.logs());
    EXPECT_TRUE(lines.contains(u"info:服务端地址: "_s + address + u"/base"_s))
        << lines.join(u'\n').toStdString();
    // Replacing "http" by "ws" in the plain address gives the scheme of the socket. The path /base
    // is absent here: the socket path starts directly after host and port.
    EXPECT_TRUE(lines.contains(u"info:开始连接 "_s + QString(address).replace(u"http"_s, u"ws"_s) +
                               u"/api/agent/ws"_s))
        << lines.join(u'\n').toStdString();
    // Three places are joined so that one search covers them: the log lines, the state encoded
    // again from what was saved, and the bytes of the state file itself.
    const QString everything = lines.join(u'\n') + QString::fromUtf8(f.savedState().encode()) +
                               QString::fromUtf8(readFile(f.store->statePath()));
    for (const QString& hidden : {u"hunter22"_s, u"alice"_s, u"zz99"_s}) {
        EXPECT_FALSE(everything.contains(hidden)) << hidden.toStdString();
    }
}

// Runs two starts over the same files. In the first the protector is unavailable, so the
// configuration must stay byte for byte as it was. In the second it works, and the file is
// rewritten with the credential protected. The controller holds the plain credential in memory
// both times, so the terminal stays usable either way.
TEST(ControllerLoad, ClosesTheStateFolderAndProtectsAPlainCredential) {
    auto protector = std::make_shared<ReversingProtector>();
    ControllerFixture f(ControllerFixture::fastTimings(), protector);
    const QString older = u"{\"server_url\":\"%1\",\"terminal_id\":\"t1\",\"secret\":\"plain-credential\","
                          "\"registered\":true}"_s.arg(closedAddress());
    ASSERT_TRUE(writeFile(f.store->configPath(), older.toUtf8()));
#ifdef Q_OS_UNIX
    // Folder and file are opened to group and others before loading, so that there is something
    // for the start to close. This needs chmod and is therefore limited to Unix.
    ASSERT_EQ(::chmod(QFile::encodeName(f.store->folder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(f.store->configPath()).constData(), 0644), 0);
#endif
    // The protection cannot take it now: the plain file stays, and the next start tries again.
    protector->unavailable = true;
    f.load();
    ReceiverController& c = *f.controller;
    const QString failed =
        u"agent.json 中的明文终端凭据暂时无法改为受保护保存（系统密钥环已锁定），已原样保留，下次启动时重试"_s;
    // The attempt to protect the credential may finish after load has returned, hence the wait.
    // The text includes the reason given by the protector, so that reason has to reach the log
    // unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timesLogged(c, failed) == 1; }, kPatienceMs));
    EXPECT_EQ(QString::fromUtf8(readFile(f.store->configPath())), older);
    EXPECT_EQ(c.config().secret, u"plain-credential"_s);
    EXPECT_TRUE(c.config().registered);
#ifdef Q_OS_UNIX
    EXPECT_EQ(QFileInfo(f.store->folder()).permissions() & 0077, 0);
    EXPECT_EQ(QFileInfo(f.store->configPath()).permissions() & 0077, 0);
#endif
    // The first controller is destroyed before the second is built on the same store, so that two
    // controllers do not work on the same files at once.
    f.controller.reset();

    protector->unavailable = false;
    f.controller = std::make_unique<ReceiverController>(f.store, f.notifications, f.delivery,
                                                        ControllerFixture::fastTimings());
    f.load();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return timesLogged(*f.controller, u"agent.json 中的明文终端凭据已改为受保护保存"_s) == 1; },
        kPatienceMs));
    const QByteArray text = readFile(f.store->configPath());
    EXPECT_FALSE(text.contains("plain-credential")) << text.toStdString();
    // The test protector reverses the text and puts "prot:" in front, so "plain-credential"
    // becomes "prot:laitnederc-nialp". Finding this in the file shows that the protected form was
    // written, not merely that the plain one was removed.
    EXPECT_TRUE(text.contains("prot:laitnederc-nialp")) << text.toStdString();
    EXPECT_EQ(f.controller->config().secret, u"plain-credential"_s);
}

// The old loopback address, here with a slash at its end, is replaced by the default one in memory
// and in the file. The delivery mode comes from the same file and must survive the rewrite.
TEST(ControllerLoad, MigratesLegacyAddressAndSavesIt) {
    // While the variable is set the old address is kept, so it has to be absent for the migration
    // to happen.
    qunsetenv("TIDEWICK_SERVER");
    ControllerFixture f;
    f.writeConfig(AgentConfig{u"http://127.0.0.1:8787/"_s, {}, {}, false, DeliveryMode::ManualCopy});
    f.load();
    EXPECT_EQ(f.controller->config().serverUrl, defaultServerUrl());
    EXPECT_EQ(test::runTask(f.store->loadConfig()).serverUrl, defaultServerUrl());
    EXPECT_EQ(test::runTask(f.store->loadConfig()).deliveryMode, DeliveryMode::ManualCopy);
}

// Stored messages are ordered by time and not by number: ids 3, 9 and 4 come out as 4, 9, 3.
// Numbering goes on after the largest stored id, 9, although that message is not the newest, so
// the next one gets 10.
TEST(ControllerLoad, SortsHistoryAndContinuesCounters) {
    ControllerFixture f;
    f.writeState(ReceiverPersistedState{{message(3, u"2025-03-06T10:00:00.000"_s),
                                         message(9, u"2025-03-07T08:00:00.000"_s),
                                         message(4, u"2025-03-07T09:00:00.000"_s)},
                                        {LogEntry(0, u"2025-03-01T00:00:00.000"_s, u"info"_s, u"a"_s),
                                         LogEntry(0, u"2025-03-02T00:00:00.000"_s, u"info"_s, u"b"_s)},
                                        {7, 8}});
    f.load();
    ReceiverController& c = *f.controller;
    ASSERT_EQ(c.messages().size(), 3);
    EXPECT_EQ(c.messages()[0].id(), 4);
    EXPECT_EQ(c.messages()[2].id(), 3);
    EXPECT_EQ(c.messageBookFeature().hiddenDeliveryIds(), (QList<qint64>{7, 8}));
    // The stored log lines had no ids (all 0): the first new line is number 1.
    EXPECT_EQ(messagesOf(c.logs()).size(), 6);
    // The lines written while loading lie on top of the two stored ones, so the last entry is the
    // older stored line, "a".
    EXPECT_EQ(c.logs().last().message(), u"a"_s);
    // Starts from the newest line, which belongs to this run. The loop skips the stored lines with
    // id 0; otherwise the minimum would be 0 and say nothing about the new numbers.
    qint64 smallestNew = c.logs().first().id();
    for (const LogEntry& l : c.logs()) {
        if (l.id() > 0) {
            smallestNew = std::min(smallestNew, l.id());
        }
    }
    EXPECT_EQ(smallestNew, 1);
    ReceiverControllerTestAccess::pushMessage(c, 0, u"x"_s, u"text"_s, {}, {}, 0);
    EXPECT_EQ(c.messages()[0].id(), 10);
}

// A stage is recorded when it differs from the one before it, so several notifications within one
// stage leave a single entry. The connection is made before load because "ready" is passed through
// during loading and could not be seen afterwards.
TEST(ControllerLoad, PairedStartGoesFromReadyToConnecting) {
    ControllerFixture f;
    f.writeConfig(AgentConfig{closedAddress(), u"tid"_s, u"sec"_s, true, {}});
    QStringList stages;
    QObject::connect(f.controller.get(), &ReceiverController::changed, [&] {
        if (stages.isEmpty() || stages.last() != wordOf(f.controller->status().stage)) {
            stages.append(wordOf(f.controller->status().stage));
        }
    });
    f.load();
    ASSERT_GE(stages.size(), 2);
    EXPECT_EQ(stages[0], u"ready"_s);
    EXPECT_EQ(stages[1], u"connecting"_s);
    EXPECT_TRUE(f.controller->sessionLoopRunning());
}

TEST(ControllerCore, WhatChangedJustBeforeTheEndIsSavedOnlyOnceTheHistoryWasRead) {
    {
        // Loaded: a change the event loop never got to save still reaches the file.
        ControllerFixture f;
        f.load();
        f.controller->log(LogLevel::Info, u"最后一行"_s);
        // Destroying the controller directly after the change gives the event loop no turn in
        // between, so a save that waits for a later event would be lost. The line has to be handed
        // to the store on the way out.
        f.controller.reset();
        // The fixture holds the store as well, so it outlives the controller and can still be read
        // here.
        EXPECT_EQ(test::runTask(f.store->loadState()).logs.first().message(), u"最后一行"_s);
    }
    {
        // Not loaded yet: the file on disk is the history, and nothing is written over it.
        ControllerFixture f;
        f.writeState(ReceiverPersistedState{{message(3, u"2025-03-06T10:00:00.000"_s)}, {}, {}});
        // The controller does not know yet what the file holds. A save triggered by this line
        // would replace stored message 3 with an empty list.
        f.controller->log(LogLevel::Info, u"未读历史之前"_s);
        f.controller.reset();
        const ReceiverPersistedState kept = test::runTask(f.store->loadState());
        ASSERT_EQ(kept.messages.size(), 1);
        EXPECT_TRUE(kept.logs.isEmpty());
    }
}

TEST(ControllerCore, RunLogCapAndStatus) {
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    for (int i = 1; i <= 1001; ++i) {
        c.log(LogLevel::Info, u"line %1"_s.arg(i));
    }
    ASSERT_EQ(c.logs().size(), 1000);
    EXPECT_EQ(c.logs().first().message(), u"line 1001"_s);
    EXPECT_EQ(c.logs().last().message(), u"line 2"_s);
    EXPECT_EQ(c.status().lastEvent, u"line 1001"_s);
    const auto saved = f.savedState();
    EXPECT_EQ(saved.logs.size(), 1000);
    EXPECT_EQ(saved.logs.first().message(), u"line 1001"_s);

    ReceiverControllerTestAccess::setStatus(c, u"evt"_s,
                                            {.wsConnected = true, .stage = SessionStage::Connected});
    EXPECT_EQ(c.status().lastEvent, u"evt"_s);
    EXPECT_TRUE(c.status().wsConnected);
    EXPECT_EQ(c.logs().size(), 1000);
    EXPECT_EQ(c.logs().first().message(), u"line 1001"_s);
}

// Five calls lead to three notifications. The second enrolment fails with the same text as the
// first, and the second clearError finds nothing left to clear, so neither is told. The exceptions
// are thrown regardless: a caller learns of the failure even when the message does not change.
TEST(ControllerCore, TheErrorMessageTellsEachNewText) {
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    QStringList told;
    QObject::connect(&c.errors(), &ErrorMessage::changed, [&](const QString& text) { told.append(text); });
    EXPECT_THROW(test::runTask(c.enroll(u""_s, u"http://127.0.0.1:9"_s)), ReceiverException);
    EXPECT_THROW(test::runTask(c.enroll(u" "_s, u"http://127.0.0.1:9"_s)), ReceiverException); // the same
    EXPECT_THROW(test::runTask(c.enroll(u"123"_s, u" "_s)), ReceiverException);
    EXPECT_EQ(c.errorMessage(), u"服务端地址不能为空"_s);
    c.clearError();
    c.clearError();
    EXPECT_EQ(told, (QStringList{u"匹配码不能为空"_s, u"服务端地址不能为空"_s, QString()}));
}

// Separates the two signals. changed() is sent at once for each change, while changesSettled()
// waits and stands for all changes of the moment. A view that redraws much should be able to rely
// on the second one coming after the last change.
TEST(ControllerCore, ChangesOfAMomentSettleOnce) {
    ControllerFixture f(ControllerTimings::standard());
    ReceiverController& c = *f.controller;
    QSignalSpy changed(&c, &ReceiverController::changed);
    QSignalSpy settled(&c, &ReceiverController::changesSettled);
    c.clearError(); // nothing to clear: no notification
    // Runs the event loop for a while, so that a delayed notification would have the chance to
    // show before the counts are checked.
    QTest::qWait(50);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(settled.count(), 0);
    // Several changes in a row: changed() for each at once, changesSettled() once, a moment later.
    ReceiverControllerTestAccess::setStatus(c, u"event 1"_s);
    ReceiverControllerTestAccess::setStatus(c, u"event 2"_s);
    ReceiverControllerTestAccess::setStatus(c, u"event 3"_s);
    EXPECT_EQ(changed.count(), 3);
    // The event loop has not run since the first change, so a signal that is sent a moment later
    // cannot have come yet. A count above 0 would mean it was sent directly.
    EXPECT_EQ(settled.count(), 0);
    ASSERT_TRUE(settled.wait(test::kPatienceMs));
    // Waits on after the first signal, because a second one for the same three changes would
    // arrive late and go unnoticed otherwise.
    QTest::qWait(50);
    EXPECT_EQ(settled.count(), 1);
}

// Uses a delay of 10 ms and a spacing of 2000 ms, far enough apart to tell which of them held a
// notification back. Event 1 is told after the short delay. Events 2 and 3 follow within the
// spacing and share one notification when it has passed.
TEST(ControllerCore, DuringABurstChangesAreToldAtMostOncePerSpacing) {
    ControllerTimings t = ControllerTimings::standard();
    t.changeNotification = std::chrono::milliseconds(10);
    t.changeNotificationSpacing = std::chrono::milliseconds(2000);
    ControllerFixture f(t);
    ReceiverController& c = *f.controller;
    QSignalSpy settled(&c, &ReceiverController::changesSettled);
    // The first change after a quiet spell is told a moment later.
    ReceiverControllerTestAccess::setStatus(c, u"event 1"_s);
    ASSERT_TRUE(settled.wait(test::kPatienceMs));
    // The next one, soon after, waits until the spacing has passed since that telling, and the
    // changes made meanwhile are told with it, once.
    ReceiverControllerTestAccess::setStatus(c, u"event 2"_s);
    QTest::qWait(200);
    ReceiverControllerTestAccess::setStatus(c, u"event 3"_s);
    QTest::qWait(200);
    // About 400 ms have gone by since the first telling: long past the 10 ms delay, far short of
    // the 2000 ms spacing. A second signal by now would mean that the spacing was ignored.
    EXPECT_EQ(settled.count(), 1);
    ASSERT_TRUE(settled.wait(test::kPatienceMs));
    EXPECT_EQ(settled.count(), 2);
    EXPECT_EQ(c.status().lastEvent, u"event 3"_s);
    // After a quiet spell as long as the spacing, a change is told a moment later again.
    QTest::qWait(2100);
    QElapsedTimer clock;
    clock.start();
    ReceiverControllerTestAccess::setStatus(c, u"event 4"_s);
    ASSERT_TRUE(settled.wait(test::kPatienceMs));
    // The limit lies between the two possible waits: about 10 ms when the quiet spell has used up
    // the spacing, 2000 ms if a full spacing were applied again. 1500 leaves room for a slow
    // machine.
    EXPECT_LT(clock.elapsed(), 1500);
}

// Counts how often the state file is written while 40 lines are logged in quick succession.
// Writing too often would load the disk, and dropping a write that waits would lose the last
// lines, so both the number of writes and the final content are checked.
TEST(ControllerCore, HistoryWritesOfABurstAreSpacedAndTheLastChangeLands) {
    constexpr qint64 spacingMs = 200;
    ControllerTimings t = ControllerFixture::fastTimings();
    t.stateSaveSpacing = std::chrono::milliseconds(spacingMs);
    ControllerFixture f(t);
    f.load();
    ReceiverController& c = *f.controller;
    // Longer than one spacing, so that the writes of loading no longer hold back the first write
    // of the burst.
    QTest::qWait(int(spacingMs) + 50);
    (void)test::runTask(f.store->loadState()); // the writes of load have landed
    // The counter includes the writes made by loading, so the difference to this value is what
    // belongs to the burst.
    const int before = f.store->stateWritesDone();

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 40; ++i) {
        c.log(LogLevel::Info, u"burst %1"_s.arg(i));
        QTest::qWait(5); // each change in an event of its own
    }
    // The real duration is measured because qWait(5) may take much longer than 5 ms on a busy
    // machine, and more time allows more writes.
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Reads the file again and again until its newest line is the last one of the burst.
            // The check for an empty list comes first because first() must not be called on one.
            const ReceiverPersistedState saved = test::runTask(f.store->loadState());
            return !saved.logs.isEmpty() && saved.logs.first().message() == u"burst 39"_s;
        },
        test::kPatienceMs));
    // The first change after the quiet spell at once, then at most one write per spacing, and the
    // one that was still waiting when the burst ended (a slow machine only raises the bound).
    const int writes = f.store->stateWritesDone() - before;
    EXPECT_GE(writes, 1);
    // If the burst took 260 ms, the limit is 2 + 260 / 200 = 3 writes (integer division), far from
    // the 40 that one write per line would give.
    EXPECT_LE(writes, 2 + elapsed / spacingMs) << "in " << elapsed << " ms";
}

// The word for a mode is trimmed before it is matched, and an unknown word selects automatic
// pasting, which is why "unknown" switches back here. A real switch adds one log line and is
// saved; asking for the mode already in force adds no line.
TEST(ControllerCore, DeliveryMode) {
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    f.load();
    const qsizetype before = c.logs().size();
    test::runTask(c.setDeliveryMode(deliveryModeOf(u"  manual_copy "_s)));
    EXPECT_TRUE(c.manualCopyMode());
    EXPECT_EQ(c.logs().first().message(), u"本地处理模式已切换为：仅复制并提示"_s);
    EXPECT_EQ(test::runTask(f.store->loadConfig()).deliveryMode, DeliveryMode::ManualCopy);
    test::runTask(c.setDeliveryMode(DeliveryMode::ManualCopy)); // same mode: nothing happens
    // One line for the first switch and none for the repeated call; a second line would show that
    // an unchanged mode was treated as a switch.
    EXPECT_EQ(c.logs().size(), before + 1);
    test::runTask(c.setDeliveryMode(deliveryModeOf(u"unknown"_s)));
    EXPECT_FALSE(c.manualCopyMode());
    EXPECT_EQ(c.logs().first().message(), u"本地处理模式已切换为：自动粘贴"_s);
    EXPECT_EQ(test::runTask(f.store->loadConfig()).deliveryMode, DeliveryMode::AutoPaste);
}

// When the configuration cannot be written, setDeliveryMode throws, but the chosen mode stays in
// force for this run. No log line is added, so the log does not announce a switch that would be
// gone after the next start.
TEST(ControllerCore, DeliveryModeSaveFailureKeepsTheModeInMemory) {
    ControllerFixture f;
    f.load();
    test::writeFile(f.store->folder(), "blocks the folder");
    // The folder has to go first, because a plain file cannot be created under a name that a
    // folder holds.
    QDir(f.store->folder()).removeRecursively();
    // With a plain file in the folder's place, writing below that path fails. Unlike removed
    // permissions, this stops root as well.
    test::writeFile(f.store->folder(), "blocks the folder");
    const qsizetype before = f.controller->logs().size();
    EXPECT_THROW(test::runTask(f.controller->setDeliveryMode(DeliveryMode::ManualCopy)), StoreWriteError);
    EXPECT_TRUE(f.controller->manualCopyMode());
    EXPECT_EQ(f.controller->logs().size(), before);
}

// ---- Views ----

namespace {

// Stores messages 1 to onDay at one a minute, odd ids "done" and even ids "failed", each with its
// id as delivery number too, and then loads them. The minute is i % 60, so the times rise with the
// ids up to 59 messages, and message onDay is then the newest.
void fill(ControllerFixture& f, int onDay, const QString& day = u"2025-03-07"_s) {
    QList<MessageEntry> messages;
    for (int i = 1; i <= onDay; ++i) {
        messages.append(message(i, u"%1T10:%2:00.000"_s.arg(day).arg(i % 60, 2, 10, QLatin1Char('0')),
                                i % 2 ? u"done"_s : u"failed"_s, i));
    }
    f.writeState(ReceiverPersistedState{messages, {}, {}});
    f.load();
}

} // namespace

// Follows the log through clearing, a reload from a file changed elsewhere, counting by level, and
// deleting, and checks the saved state after clearing and deleting.
TEST(RunLog, ClearReloadSummaryAndDeletion) {
    ControllerFixture f;
    QList<LogEntry> logs;
    const QString levels[] = {u"info"_s, u"warn"_s, u"error"_s, u"debug"_s, u"trace"_s};
    // Ids run from 250 down to 1 so that the list is newest first, as the controller keeps it. The
    // level is chosen by i % 5, which gives each of the five words 50 lines.
    for (int i = 250; i >= 1; --i) {
        logs.append(
            LogEntry(i, u"2025-03-07T10:00:00.%1"_s.arg(i, 3, 10, QLatin1Char('0')), levels[i % 5], u"m"_s));
    }
    f.writeState(ReceiverPersistedState{{}, logs, {}});
    f.load();
    ReceiverController& c = *f.controller;
    RunLogFeature& runLog = c.runLogFeature();
    runLog.clearLogs();
    EXPECT_TRUE(c.logs().isEmpty());
    EXPECT_TRUE(f.savedState().logs.isEmpty());
    // The file changes behind the controller's back: a refresh reads it again.
    f.writeState(ReceiverPersistedState{{}, logs, {}});
    test::runTask(panes::refreshPane(c, Pane::Home));
    ASSERT_EQ(c.logs().size(), 250);
    // Exactly the lines of the file: a refresh that succeeds adds no line of its own.
    EXPECT_EQ(c.logs(), logs);
    // The summary counts every line; the unknown level "trace" is counted nowhere.
    EXPECT_EQ(runLog.logSummary(),
              (QList<LogLevelCount>{
                  {LogLevel::Info, 50}, {LogLevel::Warn, 50}, {LogLevel::Error, 50}, {LogLevel::Debug, 50}}));
    // Deleting lines is saved.
    for (qint64 id = 1; id <= 50; ++id) {
        runLog.deleteLog(id);
    }
    // The list is newest first, so ids 1 to 50 are its tail. What stays are the first 200 entries,
    // ids 250 down to 51.
    EXPECT_EQ(c.logs(), logs.mid(0, 200));
    EXPECT_EQ(f.savedState().logs, logs.mid(0, 200));
}

// Works on the log feature directly and checks its signals along with its list. A view that
// follows the signals must end up with the same rows, so the row numbers and the order of
// insertion and removal matter as much as the content.
TEST(RunLog, LinesAreNumberedOnTopAndTheOldestGoesPastTheCap) {
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    RunLogFeature& runLog = c.runLogFeature();
    QSignalSpy prepended(&runLog, &RunLogFeature::logPrepended);
    QSignalSpy removed(&runLog, &RunLogFeature::logRemoved);
    QSignalSpy reset(&runLog, &RunLogFeature::logsReset);
    // The lower end for the timestamps; the upper end is taken after the loop. Both ends are
    // included in the comparison because lines can be written within the same millisecond.
    const QString before = localTimestampOf(QDateTime::currentDateTime());
    for (int i = 1; i <= RunLogFeature::maxLogs; ++i) {
        const LogEntry& added = runLog.addLine(i % 2 ? LogLevel::Info : LogLevel::Warn, u"line %1"_s.arg(i));
        ASSERT_EQ(added.id(), i);
    }
    EXPECT_EQ(prepended.size(), RunLogFeature::maxLogs);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(prepended.last().at(0).value<LogEntry>(), runLog.logs().first());
    const QString after = localTimestampOf(QDateTime::currentDateTime());
    for (qsizetype row = 0; row < runLog.logs().size(); ++row) {
        const LogEntry& l = runLog.logs().at(row);
        // The newest line is row 0: with 1000 lines row 0 holds id 1000 and row 999 holds id 1.
        ASSERT_EQ(l.id(), RunLogFeature::maxLogs - row) << row;
        ASSERT_TRUE(before <= l.timestamp() && l.timestamp() <= after) << l.timestamp().toStdString();
    }
    // Odd lines were info and even ones warn, so 1000 lines split into 500 each. Levels without
    // lines are still listed, with 0.
    EXPECT_EQ(runLog.logSummary(),
              (QList<LogLevelCount>{
                  {LogLevel::Info, 500}, {LogLevel::Warn, 500}, {LogLevel::Error, 0}, {LogLevel::Debug, 0}}));

    // One line more: it comes on top, the oldest (row 1000 now) goes.
    runLog.addLine(LogLevel::Error, u"one more"_s);
    ASSERT_EQ(runLog.logs().size(), RunLogFeature::maxLogs);
    EXPECT_EQ(runLog.logs().first().id(), RunLogFeature::maxLogs + 1);
    EXPECT_EQ(runLog.logs().last().message(), u"line 2"_s);
    ASSERT_EQ(removed.size(), 1);
    // The removed row is maxLogs and not maxLogs - 1: the new line is already in, so there are
    // 1001 rows for a moment. A view that removes before it inserts would address a row it does
    // not have.
    EXPECT_EQ(removed.first().at(0).value<qsizetype>(), RunLogFeature::maxLogs);
    EXPECT_TRUE(reset.isEmpty());

    // A list taken whole, and the number the next line gets, are what the receiver gives.
    QList<LogEntry> many;
    for (int i = RunLogFeature::maxLogs + 5; i >= 1; --i) {
        many.append(LogEntry(i, u"2025-03-07T10:00:00.000"_s, u"info"_s, u"m"_s));
    }
    runLog.takeLogs(many);
    EXPECT_EQ(reset.size(), 1);
    // takeLogs keeps all 1005 lines. Cutting the list is the separate step dropPastCap, which a
    // caller has to ask for.
    EXPECT_EQ(runLog.logs().size(), RunLogFeature::maxLogs + 5);
    runLog.dropPastCap();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(runLog.logs(), many.mid(0, RunLogFeature::maxLogs));
    // The list is at the cap now, so a second call has nothing to cut and must not send another
    // reset.
    runLog.dropPastCap();
    EXPECT_EQ(reset.size(), 2);
    runLog.setNextLogId(5000);
    EXPECT_EQ(runLog.addLine(LogLevel::Info, u"n"_s).id(), 5000);
    // nextLogId tells the number that the next line will get, so it stands one past the line just
    // added.
    EXPECT_EQ(runLog.nextLogId(), 5001);
}

// Checks the signals for single deletions, a number held twice, an unknown number and a full
// clear, and compares the saved log with the list after each of them.
TEST(RunLog, DeletingAndClearingTellTheRowsAndAreSaved) {
    // Lines 5 (newest, row 0) … 1 (oldest, row 4); a number may stand twice in a file written by hand.
    const QList<LogEntry> lines = {
        LogEntry(5, u"2025-03-07T10:00:05.000"_s, u"info"_s, u"e"_s),
        LogEntry(4, u"2025-03-07T10:00:04.000"_s, u"warn"_s, u"d"_s),
        LogEntry(3, u"2025-03-07T10:00:03.000"_s, u"info"_s, u"c"_s),
        LogEntry(2, u"2025-03-07T10:00:02.000"_s, u"error"_s, u"b"_s),
        LogEntry(2, u"2025-03-07T10:00:01.000"_s, u"debug"_s, u"a"_s),
    };
    struct Case {
        const char* name;
        qint64 id;
        QList<qsizetype> rowsRemoved; // as told, one signal each
    };
    // Number 2 stands in rows 3 and 4. Told from the bottom up, both row numbers are right at the
    // moment of their signal; if row 3 went first, the other line would have moved up from 4 to 3.
    const QList<Case> cases = {
        {"the newest", 5, {0}},
        {"one in the middle", 3, {2}},
        {"a number held twice: both, the lower row first", 2, {4, 3}},
        {"an unknown number", 9, {}},
    };
    for (const Case& k : cases) {
        ControllerFixture f;
        f.writeState(ReceiverPersistedState{{}, lines, {}});
        f.load();
        ReceiverController& c = *f.controller;
        RunLogFeature& runLog = c.runLogFeature();
        runLog.takeLogs(lines); // without the lines that loading wrote
        QSignalSpy removed(&runLog, &RunLogFeature::logRemoved);
        QSignalSpy changed(&c, &ReceiverController::changed);
        runLog.deleteLog(k.id);
        QList<qsizetype> rows;
        for (const QList<QVariant>& signal : removed) {
            rows.append(signal.at(0).value<qsizetype>());
        }
        EXPECT_EQ(rows, k.rowsRemoved) << k.name;
        QList<LogEntry> left = lines;
        // The expected list is built from the original lines by dropping those with the number,
        // independently of how the feature does it.
        left.removeIf([&](const LogEntry& l) { return l.id() == k.id; });
        EXPECT_EQ(runLog.logs(), left) << k.name;
        // One notification in each case: a number held twice does not give two, and an unknown
        // number still gives one. The message book differs here and stays silent for an unknown
        // number.
        EXPECT_EQ(changed.size(), 1) << k.name;
        EXPECT_EQ(f.savedState().logs, left) << k.name;
    }

    ControllerFixture f;
    f.writeState(ReceiverPersistedState{{}, lines, {}});
    f.load();
    RunLogFeature& runLog = f.controller->runLogFeature();
    QSignalSpy reset(&runLog, &RunLogFeature::logsReset);
    QSignalSpy changed(f.controller.get(), &ReceiverController::changed);
    runLog.clearLogs();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(runLog.logs().isEmpty());
    EXPECT_TRUE(f.savedState().logs.isEmpty());
    // Numbering goes on after a clear.
    const qint64 next = runLog.nextLogId();
    f.controller->log(LogLevel::Info, u"after"_s);
    EXPECT_EQ(runLog.logs().first().id(), next);
}

// Follows the message book through receiving, the cap, a history taken whole and a merged history
// from the service. The steps build on each other: the counts in the signal spies and the list
// contents carry over from one to the next.
TEST(MessageBook, ReceivedMessagesAreNumberedOnTopAndTheOldestGoesPastTheCap) {
    ControllerFixture f;
    MessageBookFeature& book = f.controller->messageBookFeature();
    QSignalSpy prepended(&book, &MessageBookFeature::messagePrepended);
    QSignalSpy removed(&book, &MessageBookFeature::messageRemoved);
    QSignalSpy reset(&book, &MessageBookFeature::messagesReset);
    QSignalSpy arrived(&book, &MessageBookFeature::messagesArrived);
    const QString before = localTimestampOf(QDateTime::currentDateTime());
    // A file without a body shows its name (trimmed); without either the body stays empty.
    const MessageEntry& file = book.addReceived(41, {}, u"file"_s, u"http://127.0.0.1/f"_s, u"  a.pdf "_s, 9);
    // No history was loaded, so numbering starts at 1. The local number is independent of the
    // delivery number, which is 41 here.
    EXPECT_EQ(file.id(), 1);
    EXPECT_EQ(file.body(), u"[文件] a.pdf"_s);
    EXPECT_EQ(file.fileName(), u"a.pdf"_s);
    EXPECT_EQ(file.deliveryId(), 41);
    EXPECT_EQ(file.status(), u"received"_s);
    EXPECT_EQ(file.statusDetail(), u"已收到服务端消息"_s);
    // The day is the first ten characters of the time of arrival: "2025-03-07" for
    // "2025-03-07T10:00:00.000".
    EXPECT_EQ(file.day(), file.receivedAt().left(10));
    // A name made of blanks counts as no name, so no placeholder body is built. This message takes
    // number 2, which is why the loop below starts at 3.
    EXPECT_EQ(book.addReceived(42, {}, u"text"_s, {}, u"   "_s, 0).body(), QString());
    for (int i = 3; i <= MessageBookFeature::maxMessages; ++i) {
        ASSERT_EQ(book.addReceived(i, u"m%1"_s.arg(i), u"text"_s, {}, {}, 0).id(), i);
    }
    const QString after = localTimestampOf(QDateTime::currentDateTime());
    EXPECT_EQ(prepended.size(), MessageBookFeature::maxMessages);
    EXPECT_EQ(arrived.size(), MessageBookFeature::maxMessages);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(prepended.last().at(0).value<MessageEntry>(), book.messages().first());
    for (qsizetype row = 0; row < book.messages().size(); ++row) {
        const MessageEntry& m = book.messages().at(row);
        ASSERT_EQ(m.id(), MessageBookFeature::maxMessages - row) << row;
        ASSERT_TRUE(before <= m.receivedAt() && m.receivedAt() <= after) << m.receivedAt().toStdString();
    }
    EXPECT_EQ(book.lastMessageBody(), u"m2000"_s);
    EXPECT_EQ(book.lastMessageAt(), book.messages().first().receivedAt());

    // One more: it comes on top, the oldest (row 2000 now) goes.
    book.addReceived(0, u"one more"_s, u"text"_s, {}, {}, 0);
    ASSERT_EQ(book.messages().size(), MessageBookFeature::maxMessages);
    EXPECT_EQ(book.messages().first().id(), MessageBookFeature::maxMessages + 1);
    EXPECT_EQ(book.messages().last().id(), 2);
    ASSERT_EQ(removed.size(), 1);
    // As in the log, the new entry is inserted before the oldest is removed, so the row is counted
    // in a list of 2001.
    EXPECT_EQ(removed.first().at(0).value<qsizetype>(), MessageBookFeature::maxMessages);
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(book.hiddenDeliveryIds().isEmpty()) << "the cap hides nothing";

    // A list taken whole (hidden ids once each); the numbers go on after its largest once loaded.
    QList<MessageEntry> many;
    for (int i = MessageBookFeature::maxMessages + 5; i >= 1; --i) {
        // 2005 messages with even ids, 4010 down to 2, all of the same time. The odd ids stay free
        // for the messages merged in later, and the equal times leave the order to the position in
        // the list.
        many.append(message(i * 2, u"2025-03-07T10:00:00.000"_s));
    }
    // Emptied so that the checks after it count from zero.
    arrived.clear();
    book.takeMessages(many, {8, 3, 8});
    EXPECT_EQ(reset.size(), 1);
    EXPECT_TRUE(arrived.isEmpty()) << "a reloaded history is not news";
    // The second 8 is dropped and the order of first appearance is kept.
    EXPECT_EQ(book.hiddenDeliveryIds(), (QList<qint64>{8, 3}));
    EXPECT_TRUE(book.isHiddenDelivery(3));
    EXPECT_FALSE(book.isHiddenDelivery(4));
    EXPECT_EQ(book.messages().size(), MessageBookFeature::maxMessages + 5);
    book.dropPastCap();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(book.messages(), many.mid(0, MessageBookFeature::maxMessages));
    book.dropPastCap();
    EXPECT_EQ(reset.size(), 2);
    book.historyLoaded();
    EXPECT_EQ(arrived.size(), 1);
    // The largest id in the list is (2000 + 5) * 2 = 4010, so the next number is 4011. Cutting the
    // list took away its tail, the smallest ids, and did not lower this.
    EXPECT_EQ(book.nextMessageId(), (MessageBookFeature::maxMessages + 5) * 2 + 1);
    book.setNextMessageId(7000);
    EXPECT_EQ(book.addReceived(0, u"n"_s, u"text"_s, {}, {}, 0).id(), 7000);
    EXPECT_EQ(book.nextMessageId(), 7001);

    // The service's history, merged: newest first (of the same time, as given), capped, numbered on.
    QList<MessageEntry> merged = many;
    // The two newer messages are appended behind the older ones on purpose: they can reach the top
    // only if the book sorts the merged list itself.
    merged.append(message(1, u"2025-03-09T10:00:00.000"_s));
    merged.append(message(3, u"2025-03-08T10:00:00.000"_s));
    arrived.clear();
    book.takeSyncedMessages(merged, 9000);
    EXPECT_EQ(reset.size(), 3);
    EXPECT_EQ(arrived.size(), 1);
    ASSERT_EQ(book.messages().size(), MessageBookFeature::maxMessages);
    // merged.at(size - 2) is message 1 of 9 March and merged.last() is message 3 of 8 March. After
    // them comes the first of the many that share an older time, still in the order given.
    EXPECT_EQ(book.messages().mid(0, 3),
              (QList<MessageEntry>{merged.at(merged.size() - 2), merged.last(), many.first()}));
    // The two newer messages take two of the 2000 places, which leaves 1998 for the others. Their
    // last index is 1997, that is maxMessages - 3.
    EXPECT_EQ(book.messages().last(), many.at(MessageBookFeature::maxMessages - 3));
    // The number handed over is taken as it is. It is not derived from the ids in the list, whose
    // largest is 4010.
    EXPECT_EQ(book.nextMessageId(), 9000);
    EXPECT_EQ(book.hiddenDeliveryIds(), (QList<qint64>{8, 3})) << "the hidden ids stay";
}

// Deleting a message hides its delivery as well, so that it can be left out when the service
// offers it again. The cases cover how that list grows, and the second half covers counting by
// day, changing a status and clearing everything.
TEST(MessageBook, StatusDeletionAndClearingTellTheRowsAndAreSaved) {
    // Messages 5 (newest, row 0) … 1 (oldest, row 4); delivery 7 is hidden already.
    const QList<MessageEntry> stored = {
        message(5, u"2025-03-08T10:00:05.000"_s, u"done"_s, 9),
        message(4, u"2025-03-08T10:00:04.000"_s, u"failed"_s, 0),
        message(3, u"2025-03-07T10:00:03.000"_s, u"done"_s, 7),
        message(2, u"2025-03-07T10:00:02.000"_s, u"pending"_s, 6),
        message(1, u"2025-03-06T10:00:01.000"_s, u"copied"_s, 5),
    };
    struct Case {
        const char* name;
        qint64 id;
        QList<qsizetype> rowsRemoved;
        QList<qint64> hidden; // after
        int changes;          // told
    };
    // A newly hidden delivery goes to the end of the list: deleting message 5 turns {7} into {7,
    // 9}. Message 4 has delivery 0, which means none, so it adds nothing, and delivery 7 is not
    // entered a second time.
    const QList<Case> cases = {
        {"the newest: its delivery is hidden", 5, {0}, {7, 9}, 1},
        {"without a delivery: nothing hidden", 4, {1}, {7}, 1},
        {"a delivery hidden already stays once", 3, {2}, {7}, 1},
        {"the oldest", 1, {4}, {7, 5}, 1},
        {"an unknown number: nothing at all", 11, {}, {7}, 0},
    };
    for (const Case& k : cases) {
        ControllerFixture f;
        f.writeState(ReceiverPersistedState{stored, {}, {7}});
        f.load();
        MessageBookFeature& book = f.controller->messageBookFeature();
        QSignalSpy removed(&book, &MessageBookFeature::messageRemoved);
        QSignalSpy deleted(&book, &MessageBookFeature::messageDeleted);
        QSignalSpy changed(f.controller.get(), &ReceiverController::changed);
        book.deleteMessage(k.id);
        QList<qsizetype> rows;
        for (const QList<QVariant>& signal : removed) {
            rows.append(signal.at(0).value<qsizetype>());
        }
        EXPECT_EQ(rows, k.rowsRemoved) << k.name;
        // The number of deletions told equals the number of changes told: one when a message was
        // found, none for an unknown number.
        EXPECT_EQ(deleted.size(), k.changes) << k.name;
        EXPECT_EQ(changed.size(), k.changes) << k.name;
        QList<MessageEntry> left = stored;
        left.removeIf([&](const MessageEntry& m) { return m.id() == k.id; });
        EXPECT_EQ(book.messages(), left) << k.name;
        EXPECT_EQ(book.hiddenDeliveryIds(), k.hidden) << k.name;
        // Compares the saved state as a whole. The log comes from the controller, because loading
        // has added lines that the stored state did not have.
        EXPECT_EQ(f.savedState(), (ReceiverPersistedState{left, f.controller->logs(), k.hidden})) << k.name;
    }

    ControllerFixture f;
    f.writeState(ReceiverPersistedState{stored, {}, {7}});
    f.load();
    MessageBookFeature& book = f.controller->messageBookFeature();
    // Days newest first, each once; the counts of a day by status (an unknown status in none).
    EXPECT_EQ(book.days(), (QStringList{u"2025-03-08"_s, u"2025-03-07"_s, u"2025-03-06"_s}));
    EXPECT_EQ(book.countForDay(u"2025-03-07"_s), 2);
    EXPECT_EQ(book.countForDay(u"2025-03-05"_s), 0);
    // Two messages are of this day, but the word "pending" of message 2 matches no known status.
    // The counts therefore add up to 1 and not to the 2 that countForDay gives.
    EXPECT_EQ(book.statusCounts(u"2025-03-07"_s), (QList<MessageStatusCount>{{MessageStatus::Received, 0},
                                                                             {MessageStatus::Processing, 0},
                                                                             {MessageStatus::Done, 1},
                                                                             {MessageStatus::Copied, 0},
                                                                             {MessageStatus::Failed, 0}}));

    // A status is one replaced row; an unknown number changes nothing.
    QSignalSpy replaced(&book, &MessageBookFeature::messageReplaced);
    book.setStatus(4, MessageStatus::Done, u"好了"_s);
    book.setStatus(12, MessageStatus::Done, u"无"_s);
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced.first().at(0).value<qsizetype>(), 1);
    // The signal carries the entry as it is after the change, so a receiver can show it without
    // asking the book again.
    EXPECT_EQ(replaced.first().at(1).value<MessageEntry>(), book.messages().at(1));
    EXPECT_EQ(book.messages().at(1).status(), u"done"_s);
    EXPECT_EQ(book.messages().at(1).statusDetail(), u"好了"_s);

    // Clearing hides every delivery once, is one reset, and is saved; numbering goes on.
    QSignalSpy reset(&book, &MessageBookFeature::messagesReset);
    QSignalSpy cleared(&book, &MessageBookFeature::messagesCleared);
    QSignalSpy changed(f.controller.get(), &ReceiverController::changed);
    book.clearLocalMessages();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(book.messages().isEmpty());
    EXPECT_FALSE(book.lastMessageAt().has_value());
    // Delivery 7 was hidden before and stays first. The others follow in row order, 9, 6 and 5;
    // delivery 0 is left out and 7 is not repeated.
    EXPECT_EQ(book.hiddenDeliveryIds(), (QList<qint64>{7, 9, 6, 5}));
    EXPECT_EQ(f.savedState().hiddenDeliveryIds, (QList<qint64>{7, 9, 6, 5}));
    EXPECT_TRUE(f.savedState().messages.isEmpty());
    // The largest stored number was 5. Clearing empties the list but does not set the counter
    // back, so the next message gets 6.
    EXPECT_EQ(ReceiverControllerTestAccess::pushMessage(*f.controller, 0, u"x"_s, u"text"_s, {}, {}, 0), 6);
}

// Before a message exists there is no time to show, and the optional is empty. After loading
// three, message 3 has the latest minute and supplies the body.
TEST(ControllerViews, LastMessage) {
    ControllerFixture f;
    EXPECT_FALSE(f.controller->messageBookFeature().lastMessageAt().has_value());
    fill(f, 3);
    EXPECT_EQ(f.controller->messageBookFeature().lastMessageBody(), u"body 3"_s);
}

namespace {

// Breaks off inside a string, so it is not valid JSON. Tests also compare the file with these
// bytes to show that it was left untouched or moved as it was.
const QByteArray truncatedState = "{\"messages\": [ {\"id\": 1, \"bo";

// Ways a state file that exists can be unreadable. Returns false when this user can read it anyway.
enum class Damage { truncated, notAnObject, folder, noReadPermission };

bool damage(const QString& path, Damage how) {
    // The old file has to go first: mkpath cannot create a folder under a name that a file holds.
    QFile::remove(path);
    switch (how) {
    case Damage::truncated:
        return writeFile(path, truncatedState);
    case Damage::notAnObject:
        return writeFile(path, "[]");
    case Damage::folder:
        // The inner folder serves as a mark: found again under another name, it shows that this
        // very folder was moved aside.
        return QDir().mkpath(path + u"/inside"_s);
    case Damage::noReadPermission: {
        writeFile(path, "{}");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QFile probe(path);
        // Tries to open the file instead of trusting the permission bits, because root can read it
        // in spite of them. In that case the file is not damaged for this user and the caller has
        // to skip the case.
        return !probe.open(QIODevice::ReadOnly);
    }
    }
    return false;
}

const char* damageName(Damage how) {
    switch (how) {
    case Damage::truncated:
        return "truncated";
    case Damage::notAnObject:
        return "not an object";
    case Damage::folder:
        return "a folder in its place";
    case Damage::noReadPermission:
        return "no read permission";
    }
    return "";
}

// The delivery numbers 12 and 11 differ from the ids 2 and 1. Tests can therefore recognise a
// message by its delivery even after a merge has given it a new id.
ReceiverPersistedState storedHistory() {
    return ReceiverPersistedState{{message(2, u"2025-03-07T09:00:00.000"_s, u"done"_s, 12),
                                   message(1, u"2025-03-06T09:00:00.000"_s, u"failed"_s, 11)},
                                  {LogEntry(1, u"2025-03-06T08:00:00.000"_s, u"info"_s, u"旧日志"_s)},
                                  {5}};
}

// Compares the beginning of a message only, because these lines end in text that varies, such as a
// file name or the reason of a failure.
int linesStartingWith(const ReceiverController& c, const QString& prefix) {
    int n = 0;
    for (const LogEntry& l : c.logs()) {
        n += l.message().startsWith(prefix) ? 1 : 0;
    }
    return n;
}

} // namespace

// An unreadable history must not stop the start, and it must not be lost. The damaged file or
// folder is renamed within its folder, the new name is logged, and a fresh history is saved under
// the usual name.
TEST(ControllerLoad, UnreadableHistoryIsSetAsideAndANewOneBegins) {
    for (const Damage how : {Damage::truncated, Damage::folder}) {
        SCOPED_TRACE(damageName(how));
        ControllerFixture f;
        ASSERT_TRUE(damage(f.store->statePath(), how));
        f.load();
        ReceiverController& c = *f.controller;
        EXPECT_TRUE(c.messages().isEmpty());
        const QString prefix = u"本地历史记录无法读取，原文件已另存为 desktop-state.unreadable-"_s;
        ASSERT_EQ(linesStartingWith(c, prefix), 1);
        // Row 1 and not row 0: loading goes on after the report and adds its closing line on top.
        const QString line = c.logs()[1].message();
        ASSERT_TRUE(line.startsWith(prefix)) << line.toStdString();
        // Takes the new name out of the log line: from "desktop-state.unreadable-" up to the
        // full-width comma that follows it. The name has a variable end, so the test cannot know
        // it beforehand.
        const QString keptAs = line.mid(line.indexOf(u"desktop-state.unreadable-"_s)).section(u'，', 0, 0);
        const QString kept = QFileInfo(f.store->statePath()).dir().filePath(keptAs);
        if (how == Damage::truncated) {
            EXPECT_EQ(readFile(kept), truncatedState);
        } else {
            EXPECT_TRUE(QFileInfo::exists(kept + u"/inside"_s));
        }
        // The new history is saved as usual.
        EXPECT_EQ(f.savedState().logs, c.logs());
    }
}

// If the unreadable file cannot be moved aside, saving has to stay off until a refresh succeeds,
// while the run goes on in memory. The test collects changes in that state, makes the file
// readable, and checks that both histories are joined.
TEST(ControllerLoad, UnreadableHistoryThatCannotBeMovedIsNeverWrittenOver) {
    QTemporaryDir base;
    // The folder's path is so long that the state file and its temporary name for saving still
    // fit, but the longer name for setting it aside does not. Renaming thus fails while ordinary
    // writes would work, so an untouched file is due to the controller and not to the path.
    const QString folder = folderAtPathLimit(base.path());
    if (folder.isEmpty()) {
        GTEST_SKIP() << "no path limit on this platform to keep the file from being moved aside";
    }
    ControllerFixture f;
    // The fixture's controller is destroyed before its store is replaced. Both are then set anew,
    // so that the helpers of the fixture and the controller work on the same folder.
    f.controller.reset();
    f.store = std::make_shared<FileReceiverStore>(folder);
    f.controller = std::make_unique<ReceiverController>(f.store, f.notifications, f.delivery,
                                                        ControllerFixture::fastTimings());
    ReceiverController& c = *f.controller;
    ASSERT_TRUE(writeFile(f.store->statePath(), truncatedState));
    f.load();
    EXPECT_EQ(linesStartingWith(c, u"本地历史记录无法读取，暂不保存新的记录以免覆盖它，可稍后刷新重试："_s),
              1);
    const qint64 arrived =
        ReceiverControllerTestAccess::pushMessage(c, 31, u"本次收到"_s, u"text"_s, {}, {}, 0);
    // Received and deleted within the run, so what remains of it is the hidden delivery 32. The
    // later merge has to keep that as well.
    c.messageBookFeature().deleteMessage(
        ReceiverControllerTestAccess::pushMessage(c, 32, u"本次删除"_s, u"text"_s, {}, {}, 0));

    // Neither the run's changes nor a refresh that still cannot read it write over the file.
    test::runTask(panes::refreshPane(c, Pane::Home));
    EXPECT_EQ(linesStartingWith(c, u"本地历史记录读取失败，已保留当前记录："_s), 1);
    EXPECT_EQ(c.messages().size(), 1);
    // Forces a save that may still be waiting, so that the untouched file below does not depend on
    // timing.
    ReceiverControllerTestAccess::flushStateSave(c);
    EXPECT_THROW(test::runTask(f.store->loadState()), StoreReadError); // after every save asked for
    EXPECT_EQ(readFile(f.store->statePath()), truncatedState);
    // The content alone would not show a write of identical bytes, so the counter of finished
    // writes is checked too.
    EXPECT_EQ(f.store->stateWritesDone(), 0);

    // Once it can be read, a refresh takes its history and keeps the run's on top; a stored message
    // that shares its number with one of this run gets a new number. Saving resumes.
    ASSERT_TRUE(writeFile(f.store->statePath(), storedHistory().encode()));
    test::runTask(panes::refreshPane(c, Pane::Home));
    ASSERT_EQ(c.messages().size(), 3);
    QSet<qint64> ids;
    QSet<qint64> deliveries;
    for (const MessageEntry& m : c.messages()) {
        ids.insert(m.id());
        deliveries.insert(m.deliveryId());
        if (m.deliveryId() == 31) {
            EXPECT_EQ(m.id(), arrived);
        }
    }
    // A set holds equal numbers once, so 3 entries for 3 messages mean that no number is shared.
    // The message of this run kept its own, as checked in the loop.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(deliveries, (QSet<qint64>{11, 12, 31}));
    // The hidden ids of the file come first and those added during the run follow: 5 from the
    // file, then 32.
    EXPECT_EQ(c.messageBookFeature().hiddenDeliveryIds(), (QList<qint64>{5, 32}));
    // Each of these lines must appear once: the first comes from the file, the second from this
    // run. Losing a side or adding the run's lines twice would change a count.
    EXPECT_EQ(timesLogged(c, u"旧日志"_s), 1);
    EXPECT_EQ(timesLogged(c, u"桌面接收端已加载本地配置"_s), 1);
    const ReceiverPersistedState saved = f.savedState();
    EXPECT_EQ(saved.messages, c.messages());
    EXPECT_EQ(saved.hiddenDeliveryIds, c.messageBookFeature().hiddenDeliveryIds());
}

// A refresh that fails must leave the list as it was before and add one warning. In contrast to a
// failure at start-up, memory already holds the full history here, so it may be written over the
// damaged file afterwards.
TEST(ControllerRefresh, UnreadableFileKeepsTheHistoryInMemory) {
    for (const Damage how :
         {Damage::truncated, Damage::notAnObject, Damage::folder, Damage::noReadPermission}) {
        SCOPED_TRACE(damageName(how));
        ControllerFixture f;
        f.writeState(storedHistory());
        f.load();
        ReceiverController& c = *f.controller;
        (void)f.savedState();
        const QList<MessageEntry> messages = c.messages();
        const QList<LogEntry> logs = c.logs();
        if (!damage(f.store->statePath(), how)) {
            // The file can be read after all, so there is nothing to test. The permissions are
            // restored and the loop goes on with the next case.
            QFile::setPermissions(f.store->statePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            std::cout << "[  SKIPPED ] " << damageName(how)
                      << ": file permissions do not stop this user from reading (root); the folder case "
                         "covers an unreadable file\n";
            continue;
        }
        test::runTask(panes::refreshPane(c, Pane::Home));
        EXPECT_EQ(c.messages(), messages);
        EXPECT_EQ(c.messageBookFeature().hiddenDeliveryIds(), (QList<qint64>{5}));
        ASSERT_EQ(c.logs().size(), logs.size() + 1);
        // The warning is row 0. Leaving it out must give the old log, unchanged and in the same
        // order.
        EXPECT_EQ(c.logs().mid(1), logs);
        EXPECT_EQ(c.logs().first().level(), u"warn"_s);
        EXPECT_TRUE(c.logs().first().message().startsWith(u"本地历史记录读取失败，已保留当前记录："_s))
            << c.logs().first().message().toStdString();
        if (how == Damage::folder) {
            continue; // nothing can replace a folder
        }
        // The next save writes the history back from memory (keeping the file's permissions).
        QFile::setPermissions(f.store->statePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const ReceiverPersistedState saved = f.savedState();
        EXPECT_EQ(saved.messages, c.messages());
        EXPECT_EQ(saved.logs, c.logs());
        EXPECT_EQ(saved.hiddenDeliveryIds, c.messageBookFeature().hiddenDeliveryIds());
    }
}

#ifdef Q_OS_UNIX
// Makes changes while a reload is under way and checks that its result does not undo them. Run
// once with a complete file and once with a truncated one: the first has to be merged with the
// changes, the second must leave them as they are.
TEST(ControllerRefresh, KeepsWhatChangesWhileTheReloadWaits) {
    // The reload reads a pipe in the file's place: it waits until the test has changed the history
    // and then hands over what another program put there.
    MessageEntry::Fields other;
    other.id = 3; // the number the message arriving during the reload gets
    other.deliveryId = 14;
    other.body = u"别处写入"_s;
    other.receivedAt = u"2025-03-08T09:00:00.000"_s;
    other.day = u"2025-03-08"_s;
    // Builds the file that the other program leaves: the stored messages plus a newer one at the
    // end of the list, another log, and the hidden ids 5 and 8. The new message is put last so
    // that its place after the merge comes from its time.
    ReceiverPersistedState replacement = storedHistory();
    replacement =
        ReceiverPersistedState{replacement.messages + QList<MessageEntry>{MessageEntry(other)},
                               {LogEntry(500, u"2025-03-08T10:00:00.000"_s, u"info"_s, u"别处的日志"_s)},
                               {5, 8}};
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "replaced by another history" : "replaced by a truncated one");
        ControllerFixture f;
        f.writeState(storedHistory());
        f.load();
        ReceiverController& c = *f.controller;
        (void)f.savedState();
        const QString path = f.store->statePath();
        ASSERT_TRUE(QFile::remove(path));
        // Opening a named pipe for reading waits until somebody opens it for writing. The reload
        // is held at this point for as long as the test needs, without relying on pauses.
        ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        // The task starts running when it is created and stops where it waits for the file. It is
        // kept in a variable because it has to be finished later, after the changes.
        QCoro::Task<void> refresh = panes::refreshPane(c, Pane::Home);
        const qint64 arrived =
            ReceiverControllerTestAccess::pushMessage(c, 13, u"刷新中收到"_s, u"text"_s, {}, {}, 0);
        c.log(LogLevel::Info, u"刷新中的日志"_s);
        // Message 1 changes its status and message 2 is deleted. The file still lists both in
        // their old form, so taking it over as it is would undo the two changes.
        ReceiverControllerTestAccess::setMessageStatus(c, 1, MessageStatus::Done, u"刷新中完成"_s);
        c.messageBookFeature().deleteMessage(2);
        // What the list has to be afterwards if the file turns out to be unreadable.
        const QList<MessageEntry> during = c.messages();
        // Needs a thread of its own: opening the pipe for writing waits for the reader, while this
        // thread has to run the event loop for the reload to finish.
        std::thread writer([&] {
            QFile pipe(path);
            if (pipe.open(QIODevice::WriteOnly)) {
                pipe.write(complete ? replacement.encode() : truncatedState);
            }
        });
        test::runTask(std::move(refresh));
        // A std::thread must be joined before it is destroyed. The reload has ended by now, so the
        // pipe has been read and the writer is not left waiting.
        writer.join();

        if (complete) {
            // The file's history, with the changes made meanwhile on top.
            ASSERT_EQ(c.messages().size(), 3);
            EXPECT_EQ(c.messages()[0].deliveryId(), 13);
            EXPECT_EQ(c.messages()[0].id(), arrived);
            EXPECT_EQ(c.messages()[1].deliveryId(), 14);
            // Both messages claimed number 3. The one of this run keeps it, as ids already given
            // out may be in use, and the one from the file gets another.
            EXPECT_NE(c.messages()[1].id(), arrived); // renumbered
            EXPECT_EQ(c.messages()[2].deliveryId(), 11);
            // The file still says "failed" for this message; the status set during the wait is
            // laid over it.
            EXPECT_EQ(c.messages()[2].statusDetail(), u"刷新中完成"_s);
            // The ids from the file come first, then 12, which belongs to the message deleted
            // during the wait.
            EXPECT_EQ(c.messageBookFeature().hiddenDeliveryIds(), (QList<qint64>{5, 8, 12}));
            EXPECT_EQ(timesLogged(c, u"别处的日志"_s), 1);
            // Written after the reload had begun and therefore added to the file's log, unlike the
            // start-up line checked next, which is older than the reload.
            EXPECT_EQ(timesLogged(c, u"刷新中的日志"_s), 1);
            EXPECT_EQ(timesLogged(c, u"桌面接收端已加载本地配置"_s), 0); // replaced by the file's log
        } else {
            EXPECT_EQ(c.messages(), during);
            // 8 is missing because it was in the replacement that did not arrive here; 12 was
            // hidden in memory and stays.
            EXPECT_EQ(c.messageBookFeature().hiddenDeliveryIds(), (QList<qint64>{5, 12}));
            EXPECT_EQ(timesLogged(c, u"刷新中的日志"_s), 1);
            EXPECT_EQ(linesStartingWith(c, u"本地历史记录读取失败，已保留当前记录："_s), 1);
        }
        // Whichever way the reload ended, the next save has to write exactly what memory holds, so
        // that a restart shows the same history.
        const ReceiverPersistedState saved = f.savedState();
        EXPECT_EQ(saved.messages, c.messages());
        EXPECT_EQ(saved.logs, c.logs());
        EXPECT_EQ(saved.hiddenDeliveryIds, c.messageBookFeature().hiddenDeliveryIds());
    }
}
#endif
