#pragma once

// Start at login, switched from the tray menu; off until the user turns it on.
// Windows: the string value "tidewick_desktop" of the current user's Run key, holding the quoted path
// of the program. Linux: the XDG autostart entry <autostart folder>/tidewick_desktop.desktop, where the
// folder is $XDG_CONFIG_HOME/autostart (~/.config/autostart when that variable is unset or blank).
// Both start the program with --background: in the tray, without showing the window.

#include <QString>

#include <stdexcept>

namespace tidewick {

class LaunchAtLogin {
public:
    // The entry's name: the Run key value and the autostart file's base name.
    static const QString entryName;
    // The option the entry passes: start in the tray.
    static const QString backgroundOption;

    // The default place of the entry: the Run key (a key path under HKEY_CURRENT_USER) on Windows,
    // the autostart folder on Linux.
    static QString defaultLocation();

    // `program` is the executable the entry starts; `iconPath` the icon a Linux desktop shows for it.
    // `location` as defaultLocation(); tests give another.
    LaunchAtLogin(QString program, QString iconPath, QString location = defaultLocation());

    // Whether an entry is in place (whatever program it names).
    bool isEnabled() const;
    // Writes the entry for this program, or removes it. Throws std::runtime_error with the system's
    // reason when the entry cannot be written or removed.
    void setEnabled(bool enabled);

    const QString& program() const { return _program; }
    const QString& location() const { return _location; }

    // The text of the Linux autostart entry for a program (exposed for tests).
    static QString desktopEntry(const QString& program, const QString& iconPath);

private:
    QString _program;
    QString _iconPath;
    QString _location;
};

} // namespace tidewick
