#include "platform/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include "platform/win32/run_key.h"
#endif

using namespace Qt::StringLiterals;

namespace tidewick {

const QString LaunchAtLogin::entryName = u"tidewick_desktop"_s;
const QString LaunchAtLogin::backgroundOption = u"--background"_s;

namespace {

#ifndef Q_OS_WIN
QString autostartFile(const QString& folder) {
    return QDir(folder).filePath(LaunchAtLogin::entryName + u".desktop"_s);
}

// A string value of a desktop entry: backslash and line breaks escaped.
QString entryValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\') {
            out += u"\\\\"_s;
        } else if (c == u'\n') {
            out += u"\\n"_s;
        } else if (c == u'\r') {
            out += u"\\r"_s;
        } else if (c == u'\t') {
            out += u"\\t"_s;
        } else {
            out += c;
        }
    }
    return out;
}

// The program as one quoted argument of Exec: inside the quotes ", `, $ and \ are escaped with a
// backslash, and a literal % is doubled (field codes).
QString execArgument(const QString& program) {
    QString quoted = u"\""_s;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    return quoted + u'"';
}
#endif

} // namespace

QString LaunchAtLogin::defaultLocation() {
#ifdef Q_OS_WIN
    return QString::fromWCharArray(win32::userRunKey);
#else
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.trimmed().isEmpty()) {
        base = QDir::homePath() + u"/.config"_s;
    }
    return base + u"/autostart"_s;
#endif
}

LaunchAtLogin::LaunchAtLogin(QString program, QString iconPath, QString location)
    : _program(std::move(program)), _iconPath(std::move(iconPath)), _location(std::move(location)) {}

QString LaunchAtLogin::desktopEntry(const QString& program, const QString& iconPath) {
#ifdef Q_OS_WIN
    Q_UNUSED(program);
    Q_UNUSED(iconPath);
    return {};
#else
    // The Exec value is escaped twice: once for the command line, then as a string value.
    QString text = u"[Desktop Entry]\nType=Application\nName=潮汐灯芯接收端\n"_s;
    text += u"Exec="_s + entryValue(execArgument(program) + u' ' + backgroundOption) + u'\n';
    // The entry stays in the user's folder when the program is uninstalled; with TryExec the
    // desktop skips it while the program is missing, instead of failing at every login.
    text += u"TryExec="_s + entryValue(program) + u'\n';
    if (!iconPath.isEmpty()) {
        text += u"Icon="_s + entryValue(iconPath) + u'\n';
    }
    text += u"Terminal=false\nX-GNOME-Autostart-enabled=true\n"_s;
    return text;
#endif
}

bool LaunchAtLogin::isEnabled() const {
#ifdef Q_OS_WIN
    return win32::readUserString(_location.toStdWString(), entryName.toStdWString()).has_value();
#else
    QFile file(autostartFile(_location));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A desktop may switch an entry off by hiding it instead of removing it.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        if (l == "Hidden=true" || l == "X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
#endif
}

void LaunchAtLogin::setEnabled(bool enabled) {
#ifdef Q_OS_WIN
    try {
        if (enabled) {
            win32::writeUserString(_location.toStdWString(), entryName.toStdWString(),
                                   win32::quotedCommand(QDir::toNativeSeparators(_program).toStdWString()) +
                                       L" " + backgroundOption.toStdWString());
        } else {
            win32::deleteUserValue(_location.toStdWString(), entryName.toStdWString());
        }
    } catch (const win32::RegistryError& error) {
        throw std::runtime_error(error.what());
    }
#else
    const QString path = autostartFile(_location);
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            throw std::runtime_error(u"cannot remove %1"_s.arg(path).toStdString());
        }
        return;
    }
    if (!QDir().mkpath(_location)) {
        throw std::runtime_error(u"cannot create the folder %1"_s.arg(_location).toStdString());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntry(_program, _iconPath).toUtf8()) < 0 ||
        !file.commit()) {
        throw std::runtime_error(u"cannot write %1: %2"_s.arg(path, file.errorString()).toStdString());
    }
#endif
}

} // namespace tidewick
