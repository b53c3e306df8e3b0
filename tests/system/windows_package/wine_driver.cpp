/*
 * Drives Windows programs through the wine command and controls a paste target by way of files.
 * Each launch gets the same environment, built from the session's state folder: run() blocks and
 * collects the output, while start() returns at once and leaves the process in a list that the
 * destructor empties. PasteTarget starts the helper in that second way, then talks to it through
 * two files: the helper's JSON state is polled, and commands go into a ".cmd" file beside it. A
 * generation counter ties the two together, so a state from before a reset is not taken for the
 * answer to it.
 */
#include "wine_driver.h"

#include "test_support.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

namespace tidewick::test {

Wine::Wine(QString stateDir, QString helperExe)
    : _stateDir(QFileInfo(stateDir).absoluteFilePath()), _helperExe(std::move(helperExe)) {
    // Read once, here: an empty result makes ready() false, and a display that changes later is
    // not noticed.
    _display = QString::fromUtf8(readFile(_stateDir + QStringLiteral("/display"))).trimmed();
}

Wine::~Wine() {
    // This object owns what start() returned, so callers must neither delete those pointers nor
    // use them after it is gone.
    for (QProcess* p : _started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
        delete p;
    }
}

QProcessEnvironment Wine::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    env.insert(QStringLiteral("WINEPREFIX"), prefix());
    env.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // As scripts/wine-env: no menu builder, and the session's own home for wine and what it starts.
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
    const QString home = _stateDir + QStringLiteral("/home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.remove(QStringLiteral("USERPROFILE"));
    return env;
}

WineResult Wine::run(const QStringList& args, int timeoutMs) const {
    QTemporaryFile out, err;
    WineResult result;
    // The files must be open before their names are used below, as QTemporaryFile has no name
    // until then. On failure the caller gets the defaults, exit code -1 and not finished.
    if (!out.open() || !err.open()) {
        return result;
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(out.fileName());
    process.setStandardErrorFile(err.fileName());
    process.start(QStringLiteral("wine"), args);
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    // A process killed after the timeout counts as a crash and gives -1. Check finished too, since
    // the exit code alone does not show that the program ran to its end.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = out.readAll();
    result.errors = err.readAll();
    return result;
}

WineResult Wine::helper(const QStringList& args, int timeoutMs) const {
    return run(QStringList{_helperExe} + args, timeoutMs);
}

QString Wine::backtraces(const QString& executable) const {
    const WineResult dump =
        run({QStringLiteral("winedbg"), QStringLiteral("--command"), QStringLiteral("bt all")});
    QString kept;
    bool inside = false;
    for (const QString& line : QString::fromLocal8Bit(dump.output).split(u'\n')) {
        // Each heading switches copying on or off, and the lines below it follow that choice until
        // the next heading. The heading itself is kept when it matches.
        if (line.startsWith(QStringLiteral("Backtracing for thread")))
            inside = line.contains(executable, Qt::CaseInsensitive);
        if (inside)
            kept += line + u'\n';
    }
    if (kept.isEmpty()) {
        // (A program that a debugger holds, or one that has ended, is not in the answer.)
        const WineResult list =
            run({QStringLiteral("winedbg"), QStringLiteral("--command"), QStringLiteral("info process")});
        // Both texts go into one arg() call, so a "%1" or "%2" inside the first is not itself
        // replaced.
        kept = QStringLiteral("no thread of %1 in winedbg's answer; the programs:\n%2")
                   .arg(executable, QString::fromLocal8Bit(list.output));
    }
    return kept;
}

QProcess* Wine::startHelper(const QStringList& args) {
    return start(QStringList{_helperExe} + args);
}

QProcess* Wine::start(const QStringList& args) {
    auto* process = new QProcess;
    // Listed before it starts, so the destructor frees it even if the start fails. The caller gets
    // the pointer in that case too and can check its state().
    _started.append(process);
    process->setProcessEnvironment(environment());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QStringLiteral("wine"), args);
    process->waitForStarted(kPatienceMs);
    return process;
}

QString Wine::windowsPath(const QString& linuxPath) {
    QString path = QFileInfo(linuxPath).absoluteFilePath();
    path.replace(u'/', u'\\');
    return QStringLiteral("Z:") + path;
}

QString Wine::linuxPath(const QString& windowsPath) const {
    QString rest = windowsPath.mid(2);
    rest.replace(u'\\', u'/');
    const QString drive = windowsPath.left(2).toUpper();
    if (drive == QStringLiteral("Z:")) {
        return rest;
    }
    if (drive == QStringLiteral("C:")) {
        return prefix() + QStringLiteral("/drive_c") + rest;
    }
    return {};
}

QString Wine::windowsVariable(const QString& name) const {
    // With APPDATA the command becomes "echo %APPDATA%", which cmd expands; trimming drops the
    // line end it prints.
    const WineResult r =
        run({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("echo %%1%").arg(name)});
    return QString::fromUtf8(r.output).trimmed();
}

PasteTarget::PasteTarget(Wine& wine, const QString& folder, const QString& title)
    : _wine(wine), _stateFile(QDir(folder).filePath(QStringLiteral("target.json"))) {
    // A file left by an earlier target in this folder could otherwise pass for this one's state,
    // as both begin at generation 0.
    QFile::remove(_stateFile);
    QStringList args{QStringLiteral("target"), Wine::windowsPath(_stateFile)};
    if (!title.isEmpty()) {
        args << title;
    }
    _wine.startHelper(args);
}

PasteTarget::~PasteTarget() {
    // Only asks the helper to quit and does not wait; if it is still running when the Wine object
    // goes, it is killed there.
    writeFile(_stateFile + QStringLiteral(".cmd"), "quit\n");
}

QJsonObject PasteTarget::state() const {
    // Text that does not parse, such as a half-written file, gives an empty object. Its flags then
    // read as false, so waitUntilFocused() keeps polling.
    return QJsonDocument::fromJson(readFile(_stateFile)).object();
}

QString PasteTarget::text() const {
    return state().value(u"text").toString();
}

QStringList PasteTarget::keys() const {
    QStringList keys;
    for (const QJsonValue& k : state().value(u"keys").toArray()) {
        keys.append(k.toString());
    }
    return keys;
}

bool PasteTarget::waitUntilFocused() {
    return waitUntil(
        [&] {
            const QJsonObject s = state();
            return s.value(u"generation").toInt() == _generation && s.value(u"foreground").toBool() &&
                   s.value(u"focused").toBool();
        },
        kPatienceMs);
}

bool PasteTarget::reset() {
    // Raised before the command is written, so that after the first reset a state still showing 0
    // no longer matches 1.
    ++_generation;
    if (!writeFile(_stateFile + QStringLiteral(".cmd"), "reset\n")) {
        return false;
    }
    // The order matters: text and keys are read only once the new generation has been seen, and
    // anything typed in between makes this false.
    return waitUntilFocused() && text().isEmpty() && keys().isEmpty();
}

} // namespace tidewick::test
