/*
 * Gives tests whole-file reads and writes, readable Qt strings in failure messages, a folder near
 * the path limit and an environment cut off from the user's home. Failed file and folder steps
 * show up as an empty value or false, not as exceptions, so callers have to check results.
 * isolatedEnvironment makes its folders before it returns, so a child can be started with the
 * result at once.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>
#include <utility>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must sit in the
// namespace of Qt's own types, which the macro opens when Qt is built with one.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
void PrintTo(const QByteArray& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tidewick::test {

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // An error gives -1, which equals no size, so errors and short writes both return false.
    return f.write(data) == data.size();
}

QString folderAtPathLimit(const QString& base) {
#ifdef Q_OS_LINUX
    // Paths handed to the system hold at most 4095 bytes. The folder leaves room for
    // "/desktop-state.json" and a save's ".XXXXXX" suffix (26 bytes), with 4 to spare.
    constexpr qsizetype length = 4095 - 30;
    QString folder = base;
    if (length - folder.size() < 2) {
        return QString();
    }
    // Common Linux file systems limit one name to 255 bytes, so depth comes from many 200-letter
    // names. From a 20-character base, 20 passes leave 25 characters, which a slash and 24 letters
    // fill to exactly 4065.
    while (length - folder.size() > 201) {
        folder += u'/' + QString(200, u'd');
    }
    folder += u'/' + QString(length - folder.size() - 1, u'd');
    return QDir().mkpath(folder) ? folder : QString();
#else
    Q_UNUSED(base);
    return QString();
#endif
}

QProcessEnvironment isolatedEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString base = QDir(root).absolutePath();
    const QString runtime = base + QStringLiteral("/runtime");
    const std::pair<const char*, QString> folders[] = {
        {"HOME", base},
        {"XDG_CONFIG_HOME", base + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", base + QStringLiteral("/.local/share")},
        {"XDG_CACHE_HOME", base + QStringLiteral("/.cache")},
        {"XDG_STATE_HOME", base + QStringLiteral("/.local/state")},
        {"XDG_RUNTIME_DIR", runtime},
        {"USERPROFILE", base + QStringLiteral("/profile")},
    };
    for (const auto& [name, folder] : folders) {
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(name), QDir::toNativeSeparators(folder));
    }
    // The runtime folder must be the user's alone, or programs refuse it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

} // namespace tidewick::test
