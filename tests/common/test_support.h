#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <iosfwd>

// Lets GoogleTest print Qt strings as text in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& value, std::ostream* os);
void PrintTo(const QByteArray& value, std::ostream* os);
QT_END_NAMESPACE

namespace tidewick::test {

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes a whole file, creating the folder; returns false on failure.
bool writeFile(const QString& path, const QByteArray& data);

} // namespace tidewick::test
