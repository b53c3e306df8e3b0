// The whole program as the user starts it (host + data/app.so) on the offscreen platform: start-up
// to the loaded screen, one instance per profile, the command line, and pairing from a code file
// against the stand-in service without the code appearing in any output or file.

#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "wait_until.h"

namespace {

// Gives each test its own profile folder and environment and owns the processes it starts. A test
// starts programs with start, follows them through waitForLine or their files, and leaves the rest
// to TearDown.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        // The runtime folder must exist before a program is pointed at it through XDG_RUNTIME_DIR.
        QDir().mkpath(_dir.filePath(QStringLiteral("xdg")));
        _env = tidewick::test::isolatedEnvironment(_dir.filePath(QStringLiteral("home")));
        // This is the temporary folder itself and not its home subfolder; stateFolder looks
        // directly below the same folder.
        _env.insert(QStringLiteral("USERPROFILE"), _dir.path());
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.filePath(QStringLiteral("xdg")));
        _env.insert(QStringLiteral("TIDEWICK_STARTUP_PROBE"), QStringLiteral("1"));
        _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No session bus and no display: the receiver must not reach the user's own keyring, nor
        // have D-Bus autolaunch a bus whose keyring waits on a prompt.
        _env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        _env.remove(QStringLiteral("DISPLAY"));
    }

    void TearDown() override {
        // Runs after a failed assertion too, so no started program outlives its test. It also
        // comes before _dir is destroyed, so the programs have ended when their folder is removed.
        for (QProcess* p : _processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(tidewick::test::kPatienceMs);
            }
            delete p;
        }
    }

    QProcess* start(const QString& program, const QStringList& args) {
        auto* p = new QProcess;
        // Recorded before the start, so the object is freed even when the program cannot be
        // started. Callers must not delete what they get.
        _processes.append(p);
        p->setProcessEnvironment(_env);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(tidewick::test::kPatienceMs)) << program.toStdString();
        return p;
    }

    // Reads standard output until a line starting with `prefix`; returns that line.
    static QString waitForLine(QProcess* p, const QByteArray& prefix, int ms = tidewick::test::kPatienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            // Lines that do not match are read and dropped, so several waits on one process must
            // follow the order in which it prints.
            while (p->canReadLine()) {
                const QByteArray line = p->readLine().trimmed();
                if (line.startsWith(prefix)) {
                    return QString::fromUtf8(line);
                }
            }
            // Waits in steps of 200 ms and gives up early once the process has ended and nothing
            // more arrives. The complete lines received so far were already searched above.
            if (!p->waitForReadyRead(200) && p->state() == QProcess::NotRunning) {
                break;
            }
        }
        // An empty string means that the line never came, by time-out or because the process
        // ended.
        return {};
    }

    QString stateFolder() const { return _dir.filePath(QStringLiteral(".config/tidewick")); }

    QTemporaryDir _dir;
    QProcessEnvironment _env;
    QList<QProcess*> _processes;
};

const QString kReceiver = QStringLiteral(TIDEWICK_RECEIVER_EXE);

} // namespace

TEST_F(ProgramTest, StartsToTheLoadedScreenAndKeepsOneInstancePerProfile) {
    QProcess* first = start(kReceiver, {});
    // Asked for before the ready line, because the wait for ready would read past this one.
    EXPECT_FALSE(waitForLine(first, "tidewick-probe first-frame").isEmpty());
    EXPECT_FALSE(waitForLine(first, "tidewick-probe ready").isEmpty())
        << first->readAllStandardError().toStdString();
    // Polled, because the state file may be written later than the ready line is printed.
    EXPECT_TRUE(tidewick::test::waitUntil(
        [&] { return QFile::exists(stateFolder() + QStringLiteral("/desktop-state.json")); },
        tidewick::test::kPatienceMs));

    // Shares the environment, and so the profile, of the first one, which is known to be up by
    // now. It must leave with 0 and a message, without drawing a frame or disturbing the first.
    QProcess* second = start(kReceiver, {});
    ASSERT_TRUE(second->waitForFinished(tidewick::test::kPatienceMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("already running"));
    EXPECT_FALSE(second->readAllStandardOutput().contains("first-frame"));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, CommandLine) {
    // Both spellings must give the same help on standard output and end with success.
    for (const QString& asked : {QStringLiteral("--help"), QStringLiteral("/?")}) {
        QProcess* help = start(kReceiver, {asked});
        ASSERT_TRUE(help->waitForFinished(tidewick::test::kPatienceMs));
        EXPECT_EQ(help->exitCode(), 0) << asked.toStdString();
        const QString text = QString::fromUtf8(help->readAllStandardOutput());
        EXPECT_TRUE(text.startsWith(QStringLiteral("用法："))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("--pair-code-file")));
    }
    // A missing value, an unknown option and a stray argument end with 2 before anything starts.
    const QStringList bad[] = {
        {QStringLiteral("--pair-code-file")}, {QStringLiteral("--backgroud")}, {QStringLiteral("stray")}};
    for (const QStringList& args : bad) {
        QProcess* p = start(kReceiver, args);
        ASSERT_TRUE(p->waitForFinished(tidewick::test::kPatienceMs));
        EXPECT_EQ(p->exitCode(), 2) << args.join(u' ').toStdString();
        // The message has to name the offending argument, so that the user sees which one was
        // refused.
        EXPECT_TRUE(p->readAllStandardError().contains(args.first().toUtf8()));
    }
    // Covers all five runs above, the two for help included: none may create the profile folder.
    EXPECT_FALSE(QFile::exists(stateFolder()));
}

TEST_F(ProgramTest, PairsFromACodeFileWithoutRevealingTheCode) {
    // Port 0 lets the system choose a free port, so the address is known only from what the
    // service prints. The service runs on until TearDown.
    QProcess* service = start(QStringLiteral(TIDEWICK_DEVSERVICE_EXE),
                              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--token-file"),
                               _dir.filePath(QStringLiteral("token"))});
    const QString address = waitForLine(service, "http://127.0.0.1:");
    ASSERT_FALSE(address.isEmpty());
    // The service writes its token file before it prints its address.
    QProcess pair;
    pair.start(QStringLiteral(TIDEWICK_SEND_EXE),
               {QStringLiteral("--url"), address, QStringLiteral("--token-file"),
                _dir.filePath(QStringLiteral("token")), QStringLiteral("pair")});
    // This helper is a one-shot command: its output is read only after it has ended, so the JSON
    // is complete when parsed.
    ASSERT_TRUE(pair.waitForFinished(tidewick::test::kPatienceMs));
    const QString code =
        QJsonDocument::fromJson(pair.readAllStandardOutput()).object().value(u"code").toString();
    // An empty code would also make the search at the end pointless, since every text contains the
    // empty string.
    ASSERT_FALSE(code.isEmpty()) << pair.readAllStandardError().toStdString();
    const QString codeFile = _dir.filePath(QStringLiteral("code.txt"));
    // The file ends in a line break, as one saved by an editor does, and the receiver must still
    // accept the code.
    ASSERT_TRUE(tidewick::test::writeFile(codeFile, code.toUtf8() + "\n"));

    // Only the path of the code file is on the command line, not the code itself.
    QProcess* receiver = start(
        kReceiver, {QStringLiteral("--pair-server"), address, QStringLiteral("--pair-code-file"), codeFile});
    ASSERT_FALSE(waitForLine(receiver, "tidewick-probe ready").isEmpty());
    const QString config = stateFolder() + QStringLiteral("/agent.json");
    EXPECT_TRUE(tidewick::test::waitUntil(
        [&] {
            // A file that is still empty or half written does not parse and yields false, so the
            // polling simply goes on.
            return QJsonDocument::fromJson(tidewick::test::readFile(config))
                .object()
                .value(u"registered")
                .toBool();
        },
        15000));
    // Waits until the state file holds the success message, so that the search below sees a file
    // written after the pairing and not an earlier one.
    EXPECT_TRUE(tidewick::test::waitUntil(
        [&] {
            return tidewick::test::readFile(stateFolder() + QStringLiteral("/desktop-state.json"))
                .contains("终端登记成功");
        },
        10000));
    // Ended before its output is read, so that nothing can be added after the check.
    receiver->kill();
    receiver->waitForFinished(tidewick::test::kPatienceMs);
    const QByteArray output = receiver->readAllStandardOutput() + receiver->readAllStandardError();
    // Shows that output from the pairing was really captured; empty output would pass the search
    // below without proving anything.
    EXPECT_TRUE(output.contains("paired as terminal")) << output.toStdString();
    // The same search runs over the captured output and both files in the profile, the
    // configuration and the desktop state.
    for (const QByteArray& text :
         {output, tidewick::test::readFile(config),
          tidewick::test::readFile(stateFolder() + QStringLiteral("/desktop-state.json"))}) {
        EXPECT_FALSE(text.contains(code.toUtf8()));
    }
}
