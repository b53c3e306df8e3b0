// The Windows package as a user gets it, under wine: the installer installs for the user alone,
// starts the program, refuses to replace it while it runs and uninstalls it again; and the program
// from the zip pairs with the stand-in service, keeps its credential DPAPI-protected, pastes a
// Chinese text with emoji into a real EDIT control of a focused window, copies in manual-copy
// mode, stays paired with its history across a restart and keeps one instance per profile.
//
// ctest passes: TIDEWICK_PACKAGE_DIR (the zip and the installer), TIDEWICK_WINE_STATE_DIR (the
// running wine session), TIDEWICK_WINE_HELPER (tidewick_wine_helper.exe), TIDEWICK_SOURCE_DIR.

#include "test_support.h"
#include "wait_until.h"
#include "wine_driver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tidewick::test;

namespace {

const QString kTitle = QStringLiteral("潮汐灯芯接收端");
const QString kExe = QStringLiteral("tidewick_desktop.exe");
// The copy of itself that an uninstaller started without _?= goes on from.
const QString kUninstallerCopy = QStringLiteral("Un.exe");
const QString kPackageName =
    QStringLiteral("tidewick-desktop-%1-windows-x64").arg(QStringLiteral(TIDEWICK_VERSION_TEXT));
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// The first program of a wine session may wait while wine builds its font cache (the CJK fonts are
// large): a start gets more time than other waits.
constexpr int kStartMs = 3 * kPatienceMs;
const QString kUninstallKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tidewick");

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

QString appIdKey() {
    return QStringLiteral("Software\\Classes\\AppUserModelId\\") + env("TIDEWICK_APP_ID");
}

// A run of the program through the helper's "run": its own environment, its output in a file, and
// ended by a stop file.
class ProgramRun {
public:
    ProgramRun(Wine& wine, const QString& folder, const QString& name, const QString& exe,
               const QStringList& environment, const QStringList& args = {})
        : _log(QDir(folder).filePath(name + QStringLiteral(".log"))),
          _stop(QDir(folder).filePath(name + QStringLiteral(".stop"))) {
        QFile::remove(_log);
        QFile::remove(_stop);
        QStringList command{QStringLiteral("run"), QStringLiteral("--output"), Wine::windowsPath(_log),
                            QStringLiteral("--stop-file"), Wine::windowsPath(_stop)};
        for (const QString& e : environment) {
            command << QStringLiteral("--env") << e;
        }
        command << QStringLiteral("--") << exe << args;
        _process = wine.startHelper(command);
    }
    ~ProgramRun() { stop(); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    QByteArray log() const { return readFile(_log); }
    bool waitForLine(const QByteArray& text, int ms = kPatienceMs) const {
        return waitUntil([&] { return log().contains(text) || !running(); }, ms) && log().contains(text);
    }
    bool running() const { return _process->state() != QProcess::NotRunning; }
    // Ends the program and waits until it is gone; the exit code of the program or -1.
    int waitForExit(int ms = kPatienceMs) {
        _process->waitForFinished(ms);
        return _process->state() == QProcess::NotRunning && _process->exitStatus() == QProcess::NormalExit
                   ? _process->exitCode()
                   : -1;
    }
    bool stop() {
        if (!running()) {
            return true;
        }
        writeFile(_stop, "stop\n");
        return waitForExit() == 0;
    }

private:
    QString _log;
    QString _stop;
    QProcess* _process = nullptr;
};

class WindowsPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _wine = std::make_unique<Wine>(env("TIDEWICK_WINE_STATE_DIR"), env("TIDEWICK_WINE_HELPER"));
        ASSERT_TRUE(_wine->ready()) << "no wine session in " << qPrintable(env("TIDEWICK_WINE_STATE_DIR"));
        _zip = QDir(env("TIDEWICK_PACKAGE_DIR")).filePath(kPackageName + QStringLiteral(".zip"));
        _setup = QDir(env("TIDEWICK_PACKAGE_DIR")).filePath(kPackageName + QStringLiteral("-setup.exe"));
        ASSERT_TRUE(QFile::exists(_zip)) << qPrintable(_zip);
        ASSERT_TRUE(QFile::exists(_setup)) << qPrintable(_setup);
        // Chinese needs a CJK font in the prefix (Windows has its own).
        QProcess fonts;
        fonts.start(env("TIDEWICK_SOURCE_DIR") + QStringLiteral("/scripts/wine-fonts"),
                    {env("TIDEWICK_WINE_STATE_DIR")});
        ASSERT_TRUE(fonts.waitForFinished(kPatienceMs) && fonts.exitCode() == 0)
            << fonts.readAllStandardError().toStdString();
        // A program of an earlier, interrupted run would keep files open.
        _wine->helper({QStringLiteral("kill"), kExe});
    }

    void TearDown() override { _wine->helper({QStringLiteral("kill"), kExe}); }

    // Unpacks the zip into `folder`; the program's folder.
    QString unpackZip(const QString& folder) {
        QDir().mkpath(folder);
        QProcess tar;
        tar.setWorkingDirectory(folder);
        tar.start(QStringLiteral("cmake"),
                  {QStringLiteral("-E"), QStringLiteral("tar"), QStringLiteral("xf"), _zip});
        EXPECT_TRUE(tar.waitForFinished(kPatienceMs) && tar.exitCode() == 0)
            << tar.readAllStandardError().toStdString();
        return QDir(folder).filePath(kPackageName);
    }

    // Relative path → size of every file under `folder`.
    static QMap<QString, qint64> filesUnder(const QString& folder) {
        QMap<QString, qint64> files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files.insert(QDir(folder).relativeFilePath(info.filePath()), info.size());
        }
        return files;
    }

    QString regValue(const QString& key, const QString& name) {
        const WineResult r = _wine->helper({QStringLiteral("regvalue"), key, name});
        return r.exitCode == 0 ? QString::fromUtf8(r.output).trimmed() : QString();
    }
    bool regValueExists(const QString& key, const QString& name) {
        return _wine->helper({QStringLiteral("regvalue"), key, name}).exitCode == 0;
    }

    std::optional<bool> windowVisible() {
        const WineResult r = _wine->helper({QStringLiteral("window"), kTitle});
        if (r.exitCode != 0) {
            return std::nullopt;
        }
        return r.output.contains("visible 1");
    }

    // Writes a screenshot of the window titled `title` as PNG beside the other test screenshots;
    // the image (null on failure).
    QImage screenshotOf(const QString& title, const QString& name) {
        const QString bmp = _dir.filePath(name + QStringLiteral(".bmp"));
        const WineResult shot = _wine->helper({QStringLiteral("screenshot"), title, Wine::windowsPath(bmp)});
        EXPECT_EQ(shot.exitCode, 0) << shot.errors.toStdString();
        const QImage image(bmp);
        EXPECT_FALSE(image.isNull());
        if (image.isNull()) {
            return image;
        }
        // A drawn window, not an empty frame: many colours (text is anti-aliased).
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 50);
        const QString folder =
            env("TIDEWICK_SCREENSHOT_DIR").isEmpty() ? _dir.path() : env("TIDEWICK_SCREENSHOT_DIR");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        return image;
    }

    QTemporaryDir _dir;
    std::unique_ptr<Wine> _wine;
    QString _zip;
    QString _setup;
};

// ---- installer ----------------------------------------------------------------------------------

TEST_F(WindowsPackageTest, InstallerInstallsForTheUserAndUninstallsWhatItInstalled) {
    const QString profile = _dir.filePath(QStringLiteral("profile"));
    const QString userProfile = QStringLiteral("USERPROFILE=") + Wine::windowsPath(profile);
    const QString localAppData = _wine->windowsVariable(QStringLiteral("LOCALAPPDATA"));
    const QString appData = _wine->windowsVariable(QStringLiteral("APPDATA"));
    ASSERT_FALSE(localAppData.isEmpty());
    const QString installDir = localAppData + QStringLiteral("\\Programs\\Tidewick");
    const QString shortcut = appData +
                             QStringLiteral("\\Microsoft\\Windows\\Start Menu\\Programs\\潮汐灯芯\\") +
                             kTitle + QStringLiteral(".lnk");
    const QString exe = installDir + u'\\' + kExe;
    // What an interrupted earlier run left.
    QDir(_wine->linuxPath(installDir)).removeRecursively();

    // Silent install with the start at login, per user: no administrator, nothing outside the profile.
    WineResult install = _wine->run({_setup, QStringLiteral("/S"), QStringLiteral("/AUTOSTART")});
    ASSERT_EQ(install.exitCode, 0) << install.errors.toStdString();
    // Exactly the zip's files, and the uninstaller.
    QMap<QString, qint64> expected = filesUnder(unpackZip(_dir.filePath(QStringLiteral("zip"))));
    QMap<QString, qint64> installed = filesUnder(_wine->linuxPath(installDir));
    EXPECT_TRUE(installed.remove(QStringLiteral("uninstall.exe")));
    EXPECT_EQ(installed, expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("data/app.so")));

    const WineResult link = _wine->helper({QStringLiteral("shortcut"), shortcut});
    ASSERT_EQ(link.exitCode, 0) << link.errors.toStdString();
    EXPECT_TRUE(link.output.contains(QStringLiteral("target=%1\n").arg(exe).toUtf8()))
        << link.output.toStdString();
    EXPECT_EQ(regValue(kRunKey, env("TIDEWICK_AUTOSTART_VALUE")), u'"' + exe + u'"');
    // (wine keeps no properties in shortcuts, so the shortcut's application id is not seen here;
    // its registration is.)
    EXPECT_EQ(regValue(appIdKey(), QStringLiteral("DisplayName")), kTitle);
    EXPECT_EQ(regValue(kUninstallKey, QStringLiteral("DisplayVersion")),
              QStringLiteral(TIDEWICK_VERSION_TEXT));
    EXPECT_EQ(regValue(kUninstallKey, QStringLiteral("UninstallString")),
              u'"' + installDir + QStringLiteral("\\uninstall.exe\""));

    // The installed program starts; while it runs, the installer refuses to replace its files.
    {
        ProgramRun program(*_wine, _dir.path(), QStringLiteral("installed"), exe,
                           {userProfile, QStringLiteral("TIDEWICK_STARTUP_PROBE=1")});
        ASSERT_TRUE(program.waitForLine("tidewick-probe ready", kStartMs)) << program.log().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] { return QFile::exists(profile + QStringLiteral("/.config/tidewick/desktop-state.json")); }));
        EXPECT_EQ(_wine->run({_setup, QStringLiteral("/S")}).exitCode, 2);
        // Nor does the uninstaller remove them: in place (_?=) it ends with 2; a plain /S returns
        // at once with 0 and leaves the work to its copy, which refuses and removes nothing.
        const QString uninstaller = installDir + QStringLiteral("\\uninstall.exe");
        EXPECT_EQ(
            _wine
                ->helper({QStringLiteral("run"), QStringLiteral("--env"), userProfile, QStringLiteral("--"),
                          uninstaller, QStringLiteral("/S"), QStringLiteral("_?=") + installDir})
                .exitCode,
            2);
        EXPECT_EQ(_wine
                      ->helper({QStringLiteral("run"), QStringLiteral("--env"), userProfile,
                                QStringLiteral("--"), uninstaller, QStringLiteral("/S")})
                      .exitCode,
                  0);
        const WineResult refused =
            _wine->helper({QStringLiteral("wait-gone"), kUninstallerCopy, QStringLiteral("20000")});
        EXPECT_EQ(refused.exitCode, 0) << refused.output.toStdString();
        EXPECT_TRUE(QFile::exists(_wine->linuxPath(exe)));
        EXPECT_TRUE(regValueExists(kUninstallKey, QStringLiteral("DisplayName")));
        EXPECT_TRUE(program.running());
        EXPECT_TRUE(program.stop());
    }

    // What tells the installer that the program runs is the program itself, not a window title:
    // another program's window titled like the receiver (a browser tab, a folder) stops nothing.
    {
        PasteTarget namesake(*_wine, _dir.path(), kTitle);
        ASSERT_TRUE(namesake.waitUntilFocused());
        ASSERT_TRUE(windowVisible().value_or(false));
        install = _wine->run({_setup, QStringLiteral("/S"), QStringLiteral("/AUTOSTART")});
        EXPECT_EQ(install.exitCode, 0) << install.errors.toStdString();
    }
    // (Later tests look for the program's window by this title.)
    ASSERT_TRUE(waitUntil([&] { return !windowVisible().has_value(); }));

    // Silent uninstall (it goes on from a copy of itself): the program, its shortcut, its start at
    // login and its registration go; the user's state folder stays.
    WineResult uninstall =
        _wine->helper({QStringLiteral("run"), QStringLiteral("--env"), userProfile, QStringLiteral("--"),
                       installDir + QStringLiteral("\\uninstall.exe"), QStringLiteral("/S")});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.errors.toStdString();
    // (Its last step removes its registration; then its copy ends. The next install and uninstall
    // must not meet that copy still running.)
    ASSERT_TRUE(waitUntil([&] { return !regValueExists(kUninstallKey, QStringLiteral("DisplayName")); }));
    const WineResult copyGone =
        _wine->helper({QStringLiteral("wait-gone"), kUninstallerCopy, QStringLiteral("20000")});
    ASSERT_EQ(copyGone.exitCode, 0) << copyGone.output.toStdString() << copyGone.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(_wine->linuxPath(installDir)))
        << "left: " << QStringList(filesUnder(_wine->linuxPath(installDir)).keys()).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(_wine->linuxPath(shortcut)));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(_wine->linuxPath(shortcut)).path()));
    EXPECT_FALSE(regValueExists(kRunKey, env("TIDEWICK_AUTOSTART_VALUE")));
    EXPECT_FALSE(regValueExists(appIdKey(), QStringLiteral("DisplayName")));
    EXPECT_TRUE(QFile::exists(profile + QStringLiteral("/.config/tidewick/desktop-state.json")));

    // Without /AUTOSTART nothing starts at login; /DELETEDATA also removes the state folder.
    install = _wine->run({_setup, QStringLiteral("/S")});
    ASSERT_EQ(install.exitCode, 0) << install.errors.toStdString();
    EXPECT_TRUE(QFile::exists(_wine->linuxPath(exe)));
    EXPECT_FALSE(regValueExists(kRunKey, env("TIDEWICK_AUTOSTART_VALUE")));
    // This time in place (_?=), so that its exit code is the uninstaller's own and nothing goes on
    // after it: everything but the uninstaller itself goes, and the state folder with it.
    uninstall =
        _wine->helper({QStringLiteral("run"), QStringLiteral("--env"), userProfile, QStringLiteral("--"),
                       installDir + QStringLiteral("\\uninstall.exe"), QStringLiteral("/S"),
                       QStringLiteral("/DELETEDATA"), QStringLiteral("_?=") + installDir});
    // (It refuses with 2 while the program runs.)
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.errors.toStdString() << "; "
                                     << _wine
                                            ->helper({QStringLiteral("wait-gone"), kUninstallerCopy,
                                                      QStringLiteral("0")})
                                            .output.toStdString();
    EXPECT_EQ(QStringList(filesUnder(_wine->linuxPath(installDir)).keys()),
              QStringList{QStringLiteral("uninstall.exe")});
    EXPECT_FALSE(QFileInfo::exists(profile + QStringLiteral("/.config/tidewick")));
    EXPECT_FALSE(regValueExists(kUninstallKey, QStringLiteral("DisplayName")));
    QDir(_wine->linuxPath(installDir)).removeRecursively();
}

// The installer's pages as a user clicks through them, each taken as a screenshot to look at: the
// welcome page shows the program's own picture, the other pages its icon in the corner.
TEST_F(WindowsPackageTest, InstallerPagesShowTheProgramsArtwork) {
    const QString caption = kTitle + QStringLiteral(" 安装");
    const QString setupExe = QFileInfo(_setup).fileName();
    _wine->start({_setup});
    struct Ended {
        Wine& wine;
        QString exe;
        // Gone before the next test: a window of it left behind keeps the later ones from hiding
        // the program's window.
        ~Ended() {
            wine.helper({QStringLiteral("kill"), exe});
            EXPECT_EQ(wine.helper({QStringLiteral("wait-gone"), exe, QStringLiteral("20000")}).exitCode, 0);
        }
    } ended{*_wine, setupExe};
    ASSERT_TRUE(waitUntil(
        [&] {
            return _wine->helper({QStringLiteral("window"), caption}).output.contains("visible 1");
        },
        kStartMs));

    // The picture's blue (the icon's gradient runs from #4F86F7 to #1D4ED8) fills the left column
    // of the welcome page; the stock picture there is grey and white.
    auto isPictureBlue = [](QRgb c) {
        return qBlue(c) > 200 && qRed(c) < 0x60 && qGreen(c) > 0x40 && qGreen(c) < 0x90;
    };
    const QImage welcome = screenshotOf(caption, QStringLiteral("windows_installer_welcome"));
    ASSERT_FALSE(welcome.isNull());
    int blue = 0;
    int samples = 0;
    for (int y = welcome.height() / 4; y < welcome.height() * 3 / 4; y += 4) {
        for (int x = 8; x < 120 && x < welcome.width(); x += 4) {
            ++samples;
            blue += isPictureBlue(welcome.pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, samples / 2) << blue << " of " << samples << " samples in the left column are blue";

    // The folder page, then the components with the start at login ("开机自动启动", as in the tray
    // menu), each with the icon at the top right (the stock header has none). (The installer may
    // add the page's name to its caption.)
    const QString anyPage = caption + u'*';
    const char* pages[] = {"windows_installer_folder", "windows_installer_components"};
    QImage previous = welcome;
    for (const char* page : pages) {
        ASSERT_EQ(_wine->helper({QStringLiteral("window"), anyPage, QStringLiteral("next")}).exitCode, 0);
        QImage image;
        EXPECT_TRUE(waitUntil([&] {
            image = screenshotOf(anyPage, QString::fromLatin1(page));
            return !image.isNull() && image != previous;
        })) << page
            << ": the page did not change";
        ASSERT_FALSE(image.isNull());
        previous = image;
        int corner = 0;
        for (int y = 20; y < 70 && y < image.height(); ++y) {
            for (int x = image.width() - 70; x < image.width() - 10; ++x) {
                corner += isPictureBlue(image.pixel(x, y)) ? 1 : 0;
            }
        }
        EXPECT_GT(corner, 200) << page << ": no icon in the header's corner";
    }
}

// ---- end to end from the zip --------------------------------------------------------------------

class EndToEndTest : public WindowsPackageTest {
protected:
    void SetUp() override {
        WindowsPackageTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        _service.setStandardInputFile(QProcess::nullDevice());
        _service.start(QStringLiteral(TIDEWICK_DEVSERVICE_EXE),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--token-file"),
                        tokenFile(), QStringLiteral("--state"),
                        _dir.filePath(QStringLiteral("service.json"))});
        ASSERT_TRUE(_service.waitForStarted(kPatienceMs));
        ASSERT_TRUE(waitUntil([&] { return _service.canReadLine() || _service.waitForReadyRead(100); }));
        _address = QString::fromUtf8(_service.readLine()).trimmed();
        ASSERT_TRUE(_address.startsWith(QStringLiteral("http://127.0.0.1:"))) << _address.toStdString();
    }
    void TearDown() override {
        WindowsPackageTest::TearDown();
        _service.kill();
        _service.waitForFinished(kPatienceMs);
    }

    QString tokenFile() const { return _dir.filePath(QStringLiteral("token")); }

    struct Sent {
        int code = -1;
        QByteArray output; // standard output: JSON
        QByteArray errors;
    };

    // Runs tidewick_send.
    Sent send(const QStringList& args) {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(TIDEWICK_SEND_EXE),
                QStringList{QStringLiteral("--url"), _address, QStringLiteral("--token-file"), tokenFile(),
                            QStringLiteral("--timeout"), QStringLiteral("60")} +
                    args);
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // Sends a text and expects a positive acknowledgement.
    void sendAndExpectAck(const QString& text, const QStringList& options) {
        const Sent sent = send(options + QStringList{QStringLiteral("--"), text});
        EXPECT_EQ(sent.code, 0) << sent.output.toStdString() << sent.errors.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(sent.output).object().value(u"ok").toBool())
            << sent.output.toStdString();
    }

    bool sessionOpen() {
        const Sent sent = send({QStringLiteral("terminals")});
        const QJsonArray terminals =
            QJsonDocument::fromJson(sent.output).object().value(u"terminals").toArray();
        return sent.code == 0 && terminals.size() == 1 &&
               terminals.first().toObject().value(u"open_sockets").toInt() > 0;
    }

    QJsonObject agentConfig() const {
        return QJsonDocument::fromJson(readFile(stateFolder() + QStringLiteral("/agent.json"))).object();
    }
    QJsonArray messages() const {
        return QJsonDocument::fromJson(readFile(stateFolder() + QStringLiteral("/desktop-state.json")))
            .object()
            .value(u"messages")
            .toArray();
    }
    QString stateFolder() const { return _dir.filePath(QStringLiteral("profile/.config/tidewick")); }

    std::unique_ptr<ProgramRun> startReceiver(const QString& name, const QStringList& args = {},
                                              const QStringList& extraEnvironment = {}) {
        return std::make_unique<ProgramRun>(
            *_wine, _dir.path(), name, Wine::windowsPath(_program + u'/' + kExe),
            QStringList{QStringLiteral("USERPROFILE=") +
                            Wine::windowsPath(_dir.filePath(QStringLiteral("profile"))),
                        QStringLiteral("TIDEWICK_STARTUP_PROBE=1")} +
                extraEnvironment,
            args);
    }

    // Writes a screenshot of the program's window as PNG beside the other test screenshots.
    void screenshot(const QString& name) { screenshotOf(kTitle, name); }

    QProcess _service;
    QString _address;
    QString _program;
};

TEST_F(EndToEndTest, PairsPastesCopiesAndRestartsFromTheZip) {
    _program = unpackZip(_dir.filePath(QStringLiteral("app")));
    const QString text = QStringLiteral("你好，潮汐灯芯 😀🎉 ok");

    // Pairing from a code file.
    const Sent pair = send({QStringLiteral("pair")});
    ASSERT_EQ(pair.code, 0) << pair.errors.toStdString();
    const QString code = QJsonDocument::fromJson(pair.output).object().value(u"code").toString();
    const QString codeFile = _dir.filePath(QStringLiteral("code.txt"));
    ASSERT_TRUE(writeFile(codeFile, code.toUtf8() + "\n"));
    auto receiver = startReceiver(QStringLiteral("receiver-1"),
                                  {QStringLiteral("--pair-server"), _address,
                                   QStringLiteral("--pair-code-file"), Wine::windowsPath(codeFile)});
    ASSERT_TRUE(receiver->waitForLine("tidewick-probe ready", kStartMs)) << receiver->log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return agentConfig().value(u"registered").toBool(); }))
        << receiver->log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sessionOpen(); }));

    // The credential is stored DPAPI-protected: the file does not hold it, and unprotecting the
    // stored value as this Windows user gives the credential that the service knows.
    const QString stored = agentConfig().value(u"secret").toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("dpapi:"))) << stored.toStdString();
    const WineResult plain = _wine->helper({QStringLiteral("unprotect"), stored});
    ASSERT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
    ASSERT_FALSE(plain.output.isEmpty());
    EXPECT_FALSE(readFile(stateFolder() + QStringLiteral("/agent.json")).contains(plain.output));
    const QJsonArray terminals =
        QJsonDocument::fromJson(readFile(_dir.filePath(QStringLiteral("service.json"))))
            .object()
            .value(u"terminals")
            .toArray();
    ASSERT_EQ(terminals.size(), 1);
    EXPECT_EQ(terminals.first().toObject().value(u"secret_sha256").toString().toLatin1(),
              QCryptographicHash::hash(plain.output, QCryptographicHash::Sha256).toHex());

    // Auto-paste into a real EDIT control of a focused window.
    PasteTarget target(*_wine, _dir.path());
    ASSERT_TRUE(target.waitUntilFocused());
    sendAndExpectAck(text,
                     {QStringLiteral("--shortcut"), QStringLiteral("ctrl_v"), QStringLiteral("--no-enter")});
    EXPECT_TRUE(waitUntil([&] { return target.text() == text; })) << target.text().toStdString();
    EXPECT_TRUE(target.keys().contains(QStringLiteral("down V+ctrl")))
        << target.keys().join(u' ').toStdString();
    EXPECT_FALSE(target.keys().contains(QStringLiteral("down enter")));

    // With Enter the multi-line control shows the line break.
    ASSERT_TRUE(target.reset());
    sendAndExpectAck(text,
                     {QStringLiteral("--shortcut"), QStringLiteral("ctrl_v"), QStringLiteral("--enter")});
    EXPECT_TRUE(waitUntil([&] { return target.text() == text + QStringLiteral("\r\n"); }))
        << target.text().toStdString() << "\nkeys: " << target.keys().join(u' ').toStdString();

    // A multi-line text arrives with Windows line breaks, whichever the phone sent.
    ASSERT_TRUE(target.reset());
    sendAndExpectAck(QStringLiteral("第一行\n第二行\r\n第三行\r第四行"),
                     {QStringLiteral("--shortcut"), QStringLiteral("ctrl_v"), QStringLiteral("--no-enter")});
    const QString crlf = QStringLiteral("第一行\r\n第二行\r\n第三行\r\n第四行");
    EXPECT_TRUE(waitUntil([&] { return target.text() == crlf; })) << target.text().toStdString();

    // Three pastes sent back to back: each next delivery meets a clipboard that the previous paste's
    // target may still hold open, and waits for it instead of failing.
    ASSERT_TRUE(target.reset());
    const QStringList burst{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    std::vector<std::unique_ptr<QProcess>> senders;
    for (const QString& part : burst) {
        auto p = std::make_unique<QProcess>();
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(QStringLiteral(TIDEWICK_SEND_EXE),
                 {QStringLiteral("--url"), _address, QStringLiteral("--token-file"), tokenFile(),
                  QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--shortcut"),
                  QStringLiteral("ctrl_v"), QStringLiteral("--no-enter"), QStringLiteral("--"), part});
        senders.push_back(std::move(p));
    }
    for (auto& p : senders) {
        ASSERT_TRUE(p->waitForFinished(90000));
        const QByteArray output = p->readAllStandardOutput();
        EXPECT_EQ(p->exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(output).object().value(u"ok").toBool()) << output.toStdString();
    }
    EXPECT_TRUE(waitUntil([&] {
        const QString shown = target.text();
        return shown.size() == 3 && std::all_of(burst.begin(), burst.end(),
                                                [&](const QString& part) { return shown.contains(part); });
    })) << target.text().toStdString();

    // Ctrl+Shift+V configured: a classic EDIT control does not paste on it, so the built-in paste rule
    // sends Ctrl+V there instead, and the text arrives.
    ASSERT_TRUE(target.reset());
    sendAndExpectAck(
        text, {QStringLiteral("--shortcut"), QStringLiteral("ctrl_shift_v"), QStringLiteral("--no-enter")});
    const QStringList chord{QStringLiteral("down ctrl"), QStringLiteral("down V+ctrl"),
                            QStringLiteral("up V"), QStringLiteral("up ctrl")};
    EXPECT_TRUE(waitUntil([&] { return target.keys().size() >= chord.size() && target.text() == text; }))
        << target.text().toStdString();
    EXPECT_EQ(target.keys(), chord);

    // What the user sees: the window with the Chinese text of the last message.
    screenshot(QStringLiteral("windows_receiver_home"));

    // Stop; switch to manual copy in the configuration; start again: still paired (the credential
    // comes back through DPAPI), the history is kept.
    ASSERT_TRUE(receiver->stop());
    const QJsonArray before = messages();
    ASSERT_GE(before.size(), 3);
    QByteArray config = readFile(stateFolder() + QStringLiteral("/agent.json"));
    ASSERT_TRUE(config.contains("\"auto_paste\""));
    config.replace("\"auto_paste\"", "\"manual_copy\"");
    ASSERT_TRUE(writeFile(stateFolder() + QStringLiteral("/agent.json"), config));
    // This run shows a text with a character outside the basic plane. Qt's Windows font database
    // crashes under wine 8 when its fallback looks for such a character (every time, in any Qt
    // program, with or without our fonts; never seen on Windows), so this run draws with Qt's
    // FreeType engine: what it checks is the way of the text, not Windows' font engine.
    receiver = startReceiver(QStringLiteral("receiver-2"), {},
                             {QStringLiteral("QT_QPA_PLATFORM=windows:fontengine=freetype")});
    ASSERT_TRUE(receiver->waitForLine("tidewick-probe ready", kStartMs)) << receiver->log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sessionOpen(); })) << receiver->log().toStdString();
    EXPECT_TRUE(agentConfig().value(u"registered").toBool());
    QMap<qint64, QString> after;
    for (const QJsonValue& m : messages()) {
        after.insert(m.toObject().value(u"delivery_id").toInteger(), m.toObject().value(u"body").toString());
    }
    for (const QJsonValue& m : before) {
        const QJsonObject o = m.toObject();
        EXPECT_EQ(after.value(o.value(u"delivery_id").toInteger(), QStringLiteral("(missing)")),
                  o.value(u"body").toString());
    }

    // Manual copy: the text is on the Windows clipboard and no key reaches the focused window.
    ASSERT_TRUE(target.reset());
    const QString copied = QStringLiteral("仅复制：第二行\n🙂 end");
    sendAndExpectAck(copied,
                     {QStringLiteral("--shortcut"), QStringLiteral("ctrl_v"), QStringLiteral("--enter")});
    const WineResult clipboard = _wine->helper({QStringLiteral("clipboard")});
    EXPECT_EQ(clipboard.exitCode, 0);
    // (Windows line breaks on the clipboard.)
    EXPECT_EQ(QString::fromUtf8(clipboard.output), QStringLiteral("仅复制：第二行\r\n🙂 end"));
    EXPECT_EQ(target.text(), QString());
    EXPECT_EQ(target.keys(), QStringList());

    // One instance per profile: a second start shows the hidden window and ends.
    ASSERT_TRUE(_wine->helper({QStringLiteral("window"), kTitle, QStringLiteral("close")}).exitCode == 0);
    ASSERT_TRUE(waitUntil([&] { return windowVisible() == false; }))
        << _wine->helper({QStringLiteral("window"), kTitle}).output.toStdString()
        << receiver->log().toStdString() << _wine->backtraces(kExe).toStdString();
    auto second = startReceiver(QStringLiteral("receiver-3"));
    EXPECT_EQ(second->waitForExit(), 0) << second->log().toStdString();
    EXPECT_FALSE(second->log().contains("tidewick-probe first-frame"));
    EXPECT_TRUE(waitUntil([&] { return windowVisible() == true; }));
    EXPECT_TRUE(receiver->running());
    EXPECT_TRUE(receiver->stop());
}

// The Windows way of asking for help, and an option the program does not know, from the zip's program:
// the help text on its output and exit code 0; the error, the help and exit code 2; no window either way.
// (Output to a file is in the ANSI code page, as Windows programs write it; the test prefix's is a
// Western one, so only the English half of each text can be checked here.)
TEST_F(EndToEndTest, HelpAndUnknownOptionsAnswerWithoutAWindow) {
    _program = unpackZip(_dir.filePath(QStringLiteral("app")));
    const struct {
        QString option;
        int exitCode;
        QByteArray says;
    } cases[] = {
        {QStringLiteral("/?"), 0, "--help, -h, /?"},
        {QStringLiteral("--help"), 0, "Usage: tidewick_desktop"},
        {QStringLiteral("/bogus"), 2, "unknown option"},
        {QStringLiteral("stray"), 2, "unexpected argument"},
    };
    for (const auto& c : cases) {
        auto run = startReceiver(QStringLiteral("options"), {c.option});
        EXPECT_EQ(run->waitForExit(), c.exitCode) << c.option.toStdString() << "\n"
                                                  << run->log().toStdString();
        const QByteArray log = run->log();
        EXPECT_TRUE(log.contains(c.says)) << c.option.toStdString() << "\n" << log.toStdString();
        EXPECT_TRUE(log.contains(c.option.toUtf8())) << c.option.toStdString();
        EXPECT_TRUE(log.contains("Usage: tidewick_desktop")) << c.option.toStdString();
        EXPECT_FALSE(log.contains("tidewick-probe first-frame")) << c.option.toStdString();
    }
}

TEST_F(EndToEndTest, PlainCredentialOfAnOlderFileIsProtectedWithinSecondsOfStart) {
    _program = unpackZip(_dir.filePath(QStringLiteral("app")));
    const Sent pair = send({QStringLiteral("pair")});
    ASSERT_EQ(pair.code, 0) << pair.errors.toStdString();
    const QString codeFile = _dir.filePath(QStringLiteral("code.txt"));
    ASSERT_TRUE(writeFile(
        codeFile, QJsonDocument::fromJson(pair.output).object().value(u"code").toString().toUtf8() + "\n"));
    auto receiver = startReceiver(QStringLiteral("plain-1"),
                                  {QStringLiteral("--pair-server"), _address,
                                   QStringLiteral("--pair-code-file"), Wine::windowsPath(codeFile)});
    ASSERT_TRUE(receiver->waitForLine("tidewick-probe ready", kStartMs)) << receiver->log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return agentConfig().value(u"secret").toString().startsWith(u"dpapi:"); }))
        << receiver->log().toStdString();
    ASSERT_TRUE(receiver->stop());

    // The file as an older receiver wrote it: the credential in plain text.
    const WineResult plain =
        _wine->helper({QStringLiteral("unprotect"), agentConfig().value(u"secret").toString()});
    ASSERT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
    ASSERT_GE(plain.output.size(), 16);
    QJsonObject older = agentConfig();
    older.insert(u"secret", QString::fromUtf8(plain.output));
    older.insert(u"delivery_mode", QStringLiteral("manual_copy")); // no target window in this test
    ASSERT_TRUE(writeFile(stateFolder() + QStringLiteral("/agent.json"), QJsonDocument(older).toJson()));

    // Started again, with no change of the configuration: protected within seconds, still paired.
    receiver = startReceiver(QStringLiteral("plain-2"));
    ASSERT_TRUE(receiver->waitForLine("tidewick-probe ready", kStartMs)) << receiver->log().toStdString();
    QElapsedTimer sinceReady;
    sinceReady.start();
    ASSERT_TRUE(
        waitUntil([&] { return agentConfig().value(u"secret").toString().startsWith(u"dpapi:"); }, 10000))
        << readFile(stateFolder() + QStringLiteral("/agent.json")).toStdString();
    EXPECT_LT(sinceReady.elapsed(), 10000);
    EXPECT_FALSE(readFile(stateFolder() + QStringLiteral("/agent.json")).contains(plain.output));
    const WineResult again =
        _wine->helper({QStringLiteral("unprotect"), agentConfig().value(u"secret").toString()});
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_EQ(again.output, plain.output);
    EXPECT_EQ(agentConfig().value(u"terminal_id"), older.value(u"terminal_id"));
    EXPECT_TRUE(agentConfig().value(u"registered").toBool());
    EXPECT_TRUE(waitUntil([&] { return sessionOpen(); })) << receiver->log().toStdString();
    sendAndExpectAck(QStringLiteral("凭据已保护"),
                     {QStringLiteral("--shortcut"), QStringLiteral("ctrl_v"), QStringLiteral("--no-enter")});
    EXPECT_TRUE(receiver->stop());
}

} // namespace
