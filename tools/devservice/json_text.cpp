/*
 * Writes JSON objects as text in insertion order and reads typed values out of parsed ones. On the
 * writing side each add method calls key() for the comma and name and then appends exactly one
 * value to a shared buffer; text() puts the braces around it. On the reading side the read
 * functions report a wrong type by returning false, and integers pass through toInteger(), which
 * guards the range.
 */
#include "json_text.h"

#include <cmath>

namespace tidewick::devservice {

QByteArray jsonString(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        // Bytes of multi-byte UTF-8 characters are negative where char is signed; without this
        // cast they would pass the test below 0x20 and be escaped as control characters.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out.append(buf);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
    return out;
}

// An empty buffer means this is the first member, so no comma is written. The caller must append
// one value straight afterwards.
void JsonText::key(const char* name) {
    if (!_members.isEmpty()) {
        _members.append(',');
    }
    _members.append(jsonString(QString::fromUtf8(name)));
    _members.append(':');
}

JsonText& JsonText::add(const char* name, const QString& value) {
    key(name);
    _members.append(jsonString(value));
    return *this;
}

// Without this overload a string literal would convert to bool rather than QString and be written
// as true.
JsonText& JsonText::add(const char* name, const char* value) {
    return add(name, QString::fromUtf8(value));
}

JsonText& JsonText::add(const char* name, qint64 value) {
    key(name);
    _members.append(QByteArray::number(value));
    return *this;
}

// Without this overload a plain int would be ambiguous between the qint64 and bool versions.
JsonText& JsonText::add(const char* name, int value) {
    return add(name, static_cast<qint64>(value));
}

JsonText& JsonText::add(const char* name, bool value) {
    key(name);
    _members.append(value ? "true" : "false");
    return *this;
}

JsonText& JsonText::add(const char* name, const QStringList& values) {
    key(name);
    _members.append('[');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) {
            _members.append(',');
        }
        _members.append(jsonString(values.at(i)));
    }
    _members.append(']');
    return *this;
}

JsonText& JsonText::add(const char* name, const JsonText& object) {
    key(name);
    _members.append(object.text());
    return *this;
}

JsonText& JsonText::add(const char* name, const QList<JsonText>& objects) {
    key(name);
    _members.append('[');
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i > 0) {
            _members.append(',');
        }
        _members.append(objects.at(i).text());
    }
    _members.append(']');
    return *this;
}

JsonText& JsonText::addNull(const char* name) {
    key(name);
    _members.append("null");
    return *this;
}

// The bytes go in unchecked, so json must be one complete JSON value or the whole object becomes
// invalid.
JsonText& JsonText::addRaw(const char* name, const QByteArray& json) {
    key(name);
    _members.append(json);
    return *this;
}

// The braces are not stored, so members can still be added after a call. With no members the
// result is {}.
QByteArray JsonText::text() const {
    return '{' + _members + '}';
}

bool hasValue(const QJsonObject& object, const char* key) {
    const QJsonValue v = object.value(QLatin1StringView(key));
    return !v.isUndefined() && !v.isNull();
}

bool readText(const QJsonObject& object, const char* key, QString& out) {
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    if (!v.isString()) {
        return false;
    }
    out = v.toString();
    return true;
}

// Only a real JSON boolean counts; 1 or "true" returns false.
bool readFlag(const QJsonObject& object, const char* key, bool& out) {
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    if (!v.isBool()) {
        return false;
    }
    out = v.toBool();
    return true;
}

std::optional<qint64> toInteger(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // The smallest qint64 marks "not exactly an integer". 42 returns at once, while 3.7 yields the
    // marker and is truncated to 3 below, as -2.5 is to -2.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(sentinel);
    if (exact != sentinel) {
        return exact;
    }
    const double d = std::trunc(value.toDouble());
    // The limit lies just under 2^63, about 9.223e18, because casting a double outside the qint64
    // range is undefined. A value such as 1e300 gives nullopt.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

// A number too large for toInteger() also returns false, and out keeps its value.
bool readInteger(const QJsonObject& object, const char* key, qint64& out) {
    const QJsonValue v = object.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    const auto n = toInteger(v);
    if (!n) {
        return false;
    }
    out = *n;
    return true;
}

} // namespace tidewick::devservice
