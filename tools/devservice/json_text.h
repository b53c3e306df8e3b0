#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tidewick::devservice {

// Builds the text of one JSON object with its members in the order they are added
// (QJsonObject would sort them). Strings are written as UTF-8.
class JsonText final {
public:
    JsonText& add(const char* key, const QString& value);
    JsonText& add(const char* key, const char* value);
    JsonText& add(const char* key, qint64 value);
    JsonText& add(const char* key, int value);
    JsonText& add(const char* key, bool value);
    JsonText& add(const char* key, const QStringList& values);
    JsonText& add(const char* key, const JsonText& object);
    JsonText& add(const char* key, const QList<JsonText>& objects);
    JsonText& addNull(const char* key);
    // Adds an already encoded JSON value.
    JsonText& addRaw(const char* key, const QByteArray& json);

    QByteArray text() const;

private:
    void key(const char* name);

    QByteArray _members;
};

QByteArray jsonString(const QString& value);

// Reading client bodies. Every reader leaves `out` untouched when the key is missing or null and
// returns false only when the key holds a value of another JSON type.
bool readText(const QJsonObject& object, const char* key, QString& out);
bool readFlag(const QJsonObject& object, const char* key, bool& out);
// Integers: any JSON number, truncated toward zero.
bool readInteger(const QJsonObject& object, const char* key, qint64& out);
// Whether the key is present with a non-null value.
bool hasValue(const QJsonObject& object, const char* key);
// A JSON number truncated toward zero (exact for 64-bit integers); nullopt for other types.
std::optional<qint64> toInteger(const QJsonValue& value);

} // namespace tidewick::devservice
