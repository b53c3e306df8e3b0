// Start at login: off until switched on, the entry written and removed, and where it lives (the Run
// key on Windows, read back with the registry API; the XDG autostart folder on Linux).
#include "platform/launch_at_login.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace tidewick;
using namespace Qt::StringLiterals;

#ifdef Q_OS_WIN

namespace {

const QString testKey = u"Software\\TidewickTest\\LaunchAtLogin"_s;

QString registryValue(const QString& subkey, const QString& name) {
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.toStdWString().c_str(), name.toStdWString().c_str(),
                     RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) {
        return u"<none>"_s;
    }
    return QString::fromWCharArray(buffer);
}

} // namespace

// The start at login starts the program in the tray.
TEST(LaunchAtLogin, TheRunKeyValueNamesTheQuotedProgram) {
    EXPECT_EQ(LaunchAtLogin::defaultLocation(), u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TidewickTest");
    LaunchAtLogin login(u"C:/Program Files/潮汐灯芯/tidewick_desktop.exe"_s, QString(), testKey);
    EXPECT_FALSE(login.isEnabled());

    login.setEnabled(true);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(registryValue(testKey, u"tidewick_desktop"_s),
              u"\"C:\\Program Files\\潮汐灯芯\\tidewick_desktop.exe\" --background"_s);

    login.setEnabled(false);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(registryValue(testKey, u"tidewick_desktop"_s), u"<none>"_s);
    login.setEnabled(false); // nothing to remove is no error
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TidewickTest");
}

#else

namespace {

// XDG_CONFIG_HOME pointed at a temporary folder for the life of the object.
struct TemporaryConfigHome {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    TemporaryConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
    ~TemporaryConfigHome() {
        if (wasSet) {
            qputenv("XDG_CONFIG_HOME", saved);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    QString autostart() const { return dir.path() + u"/autostart"_s; }
};

} // namespace

TEST(LaunchAtLogin, TheAutostartFolderFollowsXdgConfigHome) {
    TemporaryConfigHome home;
    EXPECT_EQ(LaunchAtLogin::defaultLocation(), home.autostart());
    qputenv("XDG_CONFIG_HOME", "  ");
    EXPECT_EQ(LaunchAtLogin::defaultLocation(), QDir::homePath() + u"/.config/autostart"_s);
}

TEST(LaunchAtLogin, TheAutostartEntryIsWrittenAndRemoved) {
    TemporaryConfigHome home;
    LaunchAtLogin login(u"/opt/tidewick/bin/tidewick_desktop"_s, u"/opt/tidewick/bin/data/icon.png"_s);
    const QString file = home.autostart() + u"/tidewick_desktop.desktop"_s;
    EXPECT_FALSE(login.isEnabled()); // off by default
    EXPECT_FALSE(QFile::exists(file));

    login.setEnabled(true); // creates the folder; the entry starts the program in the tray
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(QString::fromUtf8(test::readFile(file)),
              u"[Desktop Entry]\nType=Application\nName=潮汐灯芯接收端\n"
              u"Exec=\"/opt/tidewick/bin/tidewick_desktop\" "
              u"--background\nTryExec=/opt/tidewick/bin/tidewick_desktop\n"
              u"Icon=/opt/tidewick/bin/data/icon.png\n"
              u"Terminal=false\nX-GNOME-Autostart-enabled=true\n"_s);

    login.setEnabled(false);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(QFile::exists(file));
    login.setEnabled(false); // nothing to remove is no error

    // An entry the desktop switched off by hiding it counts as off.
    ASSERT_TRUE(test::writeFile(file, "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n"));
    EXPECT_FALSE(login.isEnabled());
}

TEST(LaunchAtLogin, ExecQuotesEveryReservedCharacter) {
    // Inside the quotes ", `, $ and \ take a backslash and % doubles; then the string value escapes
    // the backslashes once more.
    const QString entry =
        LaunchAtLogin::desktopEntry(u"/home/a b/it's \"x\" $HOME `y` 100% \\z"_s, QString());
    EXPECT_TRUE(entry.contains(
        u"\nExec=\"/home/a b/it's \\\\\"x\\\\\" \\\\$HOME \\\\`y\\\\` 100%% \\\\\\\\z\" --background\n"_s))
        << entry.toStdString();
    // TryExec is a plain string value: only the backslash is escaped.
    EXPECT_TRUE(entry.contains(u"\nTryExec=/home/a b/it's \"x\" $HOME `y` 100% \\\\z\n"_s))
        << entry.toStdString();
    EXPECT_FALSE(entry.contains(u"Icon="_s));
}

TEST(LaunchAtLogin, AnUnwritableFolderFailsWithTheReason) {
    QTemporaryDir dir;
    // A file where the folder should be.
    ASSERT_TRUE(test::writeFile(dir.path() + u"/autostart"_s, "not a folder"));
    LaunchAtLogin login(u"/usr/bin/tidewick_desktop"_s, QString(), dir.path() + u"/autostart"_s);
    EXPECT_THROW(login.setEnabled(true), std::runtime_error);
    EXPECT_FALSE(login.isEnabled());
}

#endif
