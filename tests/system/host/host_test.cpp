// The Linux host: forms the paths beside itself, loads data/app.so, passes the arguments and
// returns the entry point's exit code; a missing library or entry point gives exit code 1.

#include "host/app_entry.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What one run left behind: -1 as exit code stands for a crash, and an empty report means that the
// library wrote none.
struct HostRun {
    int exitCode = -1;
    QStringList report;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _exe = _dir.filePath(QStringLiteral("tidewick_desktop"));
        // The host runs from a copy because it looks for its data beside itself; this way each
        // test decides what lies there. The data folder starts without app.so, which is the
        // missing library case.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TIDEWICK_HOST_EXE), _exe));
        ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("data"))));
    }

    void installLibrary(const char* source) {
        // QFile::copy does not overwrite, so this works only once per test.
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(source), _dir.filePath(QStringLiteral("data/app.so"))));
    }

    HostRun run(const QStringList& args, const QString& exitCode = QString()) {
        QProcess process;
        QProcessEnvironment env = tidewick::test::isolatedEnvironment(_dir.filePath(QStringLiteral("home")));
        const QString report = _dir.filePath(QStringLiteral("report.txt"));
        // A report left by an earlier run in the same test would otherwise pass for the result of
        // this one.
        QFile::remove(report);
        env.insert(QStringLiteral("TIDEWICK_HOST_TEST_REPORT"), report);
        // Without a value the variable is not set here, and the test library then returns its
        // default of 7.
        if (!exitCode.isEmpty()) {
            env.insert(QStringLiteral("TIDEWICK_HOST_TEST_EXIT"), exitCode);
        }
        process.setProcessEnvironment(env);
        // Started from elsewhere: the paths must be formed beside the executable, not the working folder.
        process.setWorkingDirectory(QDir::rootPath());
        process.start(_exe, args);
        EXPECT_TRUE(process.waitForFinished(tidewick::test::kPatienceMs));
        HostRun result;
        // exitCode has no meaning after a crash, so -1 replaces it.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        QFile file(report);
        if (file.open(QIODevice::ReadOnly)) {
            // Skipping empty parts drops the piece after the last line break; an empty argument
            // survives because its line still reads "arg=".
            result.report = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return result;
    }

    QTemporaryDir _dir;
    QString _exe;
};

} // namespace

TEST_F(HostTest, PassesPathsBesideItselfAndTheArguments) {
    installLibrary(TIDEWICK_HOST_TEST_APP);
    // Symbolic links are resolved, since the temporary folder may be reached through one and the
    // host is expected to report the real path.
    const QString base = QDir(_dir.path()).canonicalPath();
    // The arguments cover non-ASCII text, a space, an empty string and something that looks like
    // an option; each must arrive unchanged and in order.
    const HostRun r =
        run({QStringLiteral("你好，世界"), QStringLiteral("two words"), QString(), QStringLiteral("--x=1")});
    EXPECT_EQ(r.exitCode, 7);
    // The size line comes from the field that the host filled in, so it checks that both sides
    // agree on the structure. The last line checks that argv ends with a null pointer after its 4
    // entries.
    const QStringList expected = {
        QStringLiteral("size=%1").arg(sizeof(TidewickHostStart)),
        QStringLiteral("executableDir=") + base,
        QStringLiteral("assetDir=") + base + QStringLiteral("/data/app_assets"),
        QStringLiteral("icuDataPath=") + base + QStringLiteral("/data/icudtl.dat"),
        QStringLiteral("appLibraryPath=") + base + QStringLiteral("/data/app.so"),
        QStringLiteral("argc=4"),
        QStringLiteral("arg=你好，世界"),
        QStringLiteral("arg=two words"),
        QStringLiteral("arg="),
        QStringLiteral("arg=--x=1"),
        QStringLiteral("end=null"),
    };
    EXPECT_EQ(r.report, expected);
}

TEST_F(HostTest, ExitCodeIsTheApplications) {
    installLibrary(TIDEWICK_HOST_TEST_APP);
    // Two values other than the default 7 show that the code is passed through and not fixed in
    // the host.
    EXPECT_EQ(run({}, QStringLiteral("0")).exitCode, 0);
    EXPECT_EQ(run({}, QStringLiteral("3")).exitCode, 3);
}

TEST_F(HostTest, MissingLibraryOrEntryPointEndsWithOne) {
    // No library has been installed at this point, so loading itself fails.
    HostRun r = run({QStringLiteral("a")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.report.isEmpty());
    // Now the library is there but lacks the entry point, so the run gets one step further and
    // must still end the same way.
    installLibrary(TIDEWICK_HOST_TEST_NOENTRY);
    r = run({QStringLiteral("a")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.report.isEmpty());
}
