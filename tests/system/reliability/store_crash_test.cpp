// A process that saves in a loop is killed at random moments: the files always parse and always
// hold one complete snapshot.

#include "core/desktop_store.h"
#include "fakes.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

TEST(StoreCrashSafety, KilledWriterLeavesWholeSnapshots) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/state"_s;
    const int runs = qEnvironmentVariableIntValue("TIDEWICK_CRASH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("TIDEWICK_CRASH_RUNS")
                         : 200;
    test::ReversingProtector protector;
    int sawState = 0;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        // Starting a process can fail for a moment on a loaded machine (seen under wine); what is
        // tested here is what the killed writer leaves, so a failed start is tried again.
        QString startErrors;
        for (int attempt = 0; attempt < 3; ++attempt) {
            child.start(QStringLiteral(TIDEWICK_STORE_WRITER_CHILD), {folder});
            if (child.waitForStarted(test::kPatienceMs))
                break;
            startErrors += child.errorString() + u"; "_s;
            QTest::qWait(200);
        }
        ASSERT_EQ(child.state(), QProcess::Running) << "run " << run << ": " << startErrors.toStdString();
        // Kill it at a random moment after its first snapshot landed, never before: on a loaded
        // machine the child may take long to start writing at all.
        while (!child.canReadLine()) {
            ASSERT_TRUE(child.waitForReadyRead(test::kPatienceMs))
                << "run " << run << ": the writer never saved";
        }
        ASSERT_EQ(child.readLine().trimmed(), "saved");
        QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(0, 60)));
        child.kill();
        child.waitForFinished(tidewick::test::kPatienceMs);

        const QByteArray stateText = test::readFile(folder + u"/desktop-state.json"_s);
        if (!stateText.isEmpty()) {
            ++sawState;
            ReceiverPersistedState state;
            ASSERT_NO_THROW(state = ReceiverPersistedState::decode(stateText)) << "run " << run;
            ASSERT_EQ(state.hiddenDeliveryIds.size(), 1) << "run " << run;
            const qint64 n = state.hiddenDeliveryIds.first();
            ASSERT_EQ(state.logs.size(), n % 40 + 1) << "run " << run;
            for (const LogEntry& l : state.logs) {
                ASSERT_TRUE(l.message().startsWith(u"snapshot %1 line"_s.arg(n))) << "run " << run;
            }
        }
        const QByteArray configText = test::readFile(folder + u"/agent.json"_s);
        if (!configText.isEmpty()) {
            const AgentConfig config = FileReceiverStore::decodeConfig(configText, protector);
            ASSERT_TRUE(config.registered) << "run " << run << ": " << configText.toStdString();
            ASSERT_EQ(config.secret, u"secret"_s + config.terminalId.mid(1)) << "run " << run;
        }
    }
    EXPECT_EQ(sawState, runs); // the first snapshot had landed before every kill
}
