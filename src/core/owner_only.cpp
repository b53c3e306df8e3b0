#include "core/owner_only.h"

#include <QDir>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace tidewick {

using namespace Qt::StringLiterals;

#ifndef Q_OS_WIN
namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The mode of a file or folder itself; a symbolic link is left alone (the mode of what it points to
// is not ours to set).
QString setMode(const QString& path, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        return systemError(errno);
    }
    if (S_ISLNK(info.st_mode) || (info.st_mode & 07777) == mode) {
        return {};
    }
    if (::chmod(name.constData(), mode) != 0) {
        return systemError(errno);
    }
    return {};
}

} // namespace
#endif

bool makeOwnerOnlyFolder(const QString& folder) {
#ifdef Q_OS_WIN
    // The profile's own access list applies (a folder made with Qt's permissions would get one of
    // its own instead).
    return QDir().mkpath(folder);
#else
    const QFileInfo info(folder);
    if (info.isDir()) {
        return true;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // Made with its final mode at once, never open to others for a moment.
    if (QDir().mkdir(info.absoluteFilePath(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return true;
    }
    return QFileInfo(folder).isDir(); // made by someone else meanwhile
#endif
}

QString restrictFileToOwner(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return {};
#else
    return setMode(path, S_IRUSR | S_IWUSR);
#endif
}

QStringList restrictFolderToOwner(const QString& folder) {
    QStringList failures;
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
#else
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink()) {
        return failures;
    }
    if (const QString error = setMode(folder, S_IRWXU); !error.isEmpty()) {
        failures.append(u"%1：%2"_s.arg(QDir::toNativeSeparators(folder), error));
    }
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            continue;
        }
        if (const QString error = restrictFileToOwner(entry.absoluteFilePath()); !error.isEmpty()) {
            failures.append(u"%1：%2"_s.arg(entry.fileName(), error));
        }
    }
#endif
    return failures;
}

} // namespace tidewick
