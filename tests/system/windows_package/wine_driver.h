#pragma once

// Runs Windows programs under wine from a Linux test, in the session of scripts/wine-session, and
// plays the paste target through tidewick_wine_helper.exe (tests/platform/win32/wine_helper.cpp).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tidewick::test {

struct WineResult {
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
    bool finished = false;
};

class Wine {
public:
    // The session whose state folder is `stateDir` (it must be running) and the helper program.
    Wine(QString stateDir, QString helperExe);
    ~Wine();
    Wine(const Wine&) = delete;
    Wine& operator=(const Wine&) = delete;

    bool ready() const { return !_display.isEmpty(); }
    QString prefix() const { return _stateDir + QStringLiteral("/prefix"); }

    // Runs `wine args...` to its end (output collected in files, never through a pipe that wine
    // processes could inherit and keep open).
    WineResult run(const QStringList& args, int timeoutMs = 120000) const;
    // The helper with its arguments.
    WineResult helper(const QStringList& args, int timeoutMs = 60000) const;
    // Starts `wine args...` in the background; it is ended when the Wine object goes.
    QProcess* start(const QStringList& args);
    QProcess* startHelper(const QStringList& args);
    // The stack of every thread of the running programs named `executable` (winedbg), for a failure's
    // message: what a program that stopped answering is waiting for.
    QString backtraces(const QString& executable) const;

    // Z:\... for a Linux path; the Linux path of C:\... inside the prefix, or of Z:\...
    static QString windowsPath(const QString& linuxPath);
    QString linuxPath(const QString& windowsPath) const;
    // An environment variable of a Windows process of this prefix (APPDATA, LOCALAPPDATA, ...).
    QString windowsVariable(const QString& name) const;

private:
    QProcessEnvironment environment() const;

    QString _stateDir;
    QString _helperExe;
    QString _display;
    QList<QProcess*> _started;
};

// The paste target: a window of its own with a focused multi-line EDIT control, which records the
// text it holds and the keys it gets (wine_helper.cpp, command "target").
class PasteTarget {
public:
    // `title` names the window ("paste target" when empty).
    PasteTarget(Wine& wine, const QString& folder, const QString& title = {});
    ~PasteTarget();
    PasteTarget(const PasteTarget&) = delete;
    PasteTarget& operator=(const PasteTarget&) = delete;

    // Waits until the window is shown, in the foreground and focused on its control.
    bool waitUntilFocused();
    // Empties the control and the key list and focuses it again; waits until that is done.
    bool reset();
    // The state as last written: generation, foreground, focused, text, keys.
    QJsonObject state() const;
    QString text() const;
    QStringList keys() const;

private:
    Wine& _wine;
    QString _stateFile;
    int _generation = 0;
};

} // namespace tidewick::test
