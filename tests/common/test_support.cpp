#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>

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

} // namespace tidewick::test
