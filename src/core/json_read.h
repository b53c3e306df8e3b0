#pragma once

// Lenient keys, strict types: a missing key or null takes the default, any number becomes an
// integer truncated toward zero, and any other JSON type throws JsonFormatError.

#include "core/errors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tidewick::json {

QString readText(const QJsonObject& obj, QLatin1StringView key, const QString& fallback = QString());
qint64 readInt(const QJsonObject& obj, QLatin1StringView key, qint64 fallback = 0);
bool readFlag(const QJsonObject& obj, QLatin1StringView key, bool fallback = false);
// An optional text: null or missing gives nothing, a text gives itself, anything else throws.
std::optional<QString> readOptionalText(const QJsonObject& obj, QLatin1StringView key);
// A list: missing or null gives an empty array; anything but an array throws.
QJsonArray readArray(const QJsonObject& obj, QLatin1StringView key);
// A list in a service answer: anything but an array gives an empty array.
QJsonArray readArrayLenient(const QJsonObject& obj, QLatin1StringView key);
// Checks that a key holds a text or null without keeping it.
void checkText(const QJsonObject& obj, QLatin1StringView key);

// A JSON number as an integer, truncated toward zero (exact for integers beyond 2^53).
qint64 toInteger(const QJsonValue& value);

// Parses JSON text; throws JsonFormatError with the reader's message on a syntax error.
QJsonValue parse(const QByteArray& text);

// The number of bytes the text takes between the quotes of a JSON string as our files write it
// (UTF-8, control characters, quotes and backslashes escaped).
qint64 storedStringSize(const QString& text);
// Where to cut a text to keep at most `keep` UTF-16 code units of its beginning without splitting a
// surrogate pair: `keep`, or one less when that would leave half a pair. The text's length when it
// is not longer.
qsizetype cutPoint(const QString& text, qsizetype keep);

// Writes JSON with two-space indentation. Object keys follow the documented order of our files
// (see the key table in json_read.cpp); other keys follow in alphabetical order.
QByteArray writeIndented(const QJsonValue& value);

// Writes an object as writeIndented would, nested `depth` levels deep (its closing bracket indented
// by 2 × depth spaces), member by member in the order given (the caller keeps to the key table):
// the state file's entries are written this way, one at a time, without a JSON tree for each.
class IndentedObjectWriter {
public:
    IndentedObjectWriter(QByteArray& out, int depth);
    IndentedObjectWriter& text(const char* key, const QString& value);
    IndentedObjectWriter& integer(const char* key, qint64 value);
    // Closes the object (an object without members is written as "{}").
    void end();

private:
    void _key(const char* key);

    QByteArray& _out;
    int _depth;
    bool _empty = true;
};

// An object whose keys keep the order they are given in.
using OrderedObject = QList<QPair<QString, QJsonValue>>;
// Compact JSON text of an ordered object (nested containers are written compactly as well).
QByteArray writeCompact(const OrderedObject& object);

} // namespace tidewick::json
