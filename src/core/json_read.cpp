/*
 * Turns exceptions into text, reads JSON fields with type checks, and writes JSON with its own
 * escaping, number format and key order. Most readers treat an absent key and null alike and throw
 * JsonFormatError for a wrong type. Writing runs recursively through writeValue, which relies on
 * writeString, writeNumber and keyRank; IndentedObjectWriter produces the same layout field by
 * field, in its caller's order. storedStringSize repeats the length rules of writeString, so the
 * two have to change together.
 */
#include "core/json_read.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tidewick {

QString errorText(const std::exception& error) {
    // The receiver's own errors give their QString directly; the text of other exceptions is read
    // as UTF-8.
    if (const auto* own = dynamic_cast<const TextError*>(&error)) {
        return own->message();
    }
    return QString::fromUtf8(error.what());
}

QString errorTextForLog(const std::exception& error) {
    const QString text = errorText(error);
    const auto* own = dynamic_cast<const TextError*>(&error);
    if (own == nullptr || own->technical().isEmpty()) {
        return text;
    }
    return text + QStringLiteral("（") + own->technical() + QStringLiteral("）");
}

namespace json {

namespace {

[[noreturn]] void wrongType(QLatin1StringView key, const char* expected) {
    throw JsonFormatError(QStringLiteral("字段 %1 的类型无效，应为%2").arg(key, QString::fromUtf8(expected)));
}

} // namespace

namespace {

// The exact integer a JSON number holds, when it holds one (integers beyond 2^53 included).
std::optional<qint64> exactInteger(const QJsonValue& value) {
    // toInteger() returns the given default when the value is not a whole number in range, so two
    // different defaults expose that case. 42 gives 42 twice, while 1.5 gives the lowest and then
    // the highest value. The lowest value itself still counts as exact, because both calls return
    // it.
    const qint64 low = value.toInteger(std::numeric_limits<qint64>::min());
    const qint64 high = value.toInteger(std::numeric_limits<qint64>::max());
    if (low == high) {
        return low;
    }
    return std::nullopt;
}

} // namespace

qint64 toInteger(const QJsonValue& value) {
    if (const auto exact = exactInteger(value)) {
        return *exact;
    }
    // Only fractions, numbers out of range and values that are not numbers get here. Fractions are
    // cut towards zero, 2.9 to 2 and -2.9 to -2, and a value that is no number counts as 0.
    const double d = value.toDouble();
    if (std::isnan(d)) {
        return 0;
    }
    const double t = std::trunc(d);
    // Converting a double outside the qint64 range is undefined in C++, so both ends are clamped
    // first: 1e19 gives the highest value. The limit is 2^63, as the highest qint64 has no exact
    // double.
    if (t >= 9.2233720368547758e18) {
        return std::numeric_limits<qint64>::max();
    }
    if (t <= -9.2233720368547758e18) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(t);
}

QString readText(const QJsonObject& obj, QLatin1StringView key, const QString& fallback) {
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) {
        return fallback;
    }
    if (!v.isString()) {
        wrongType(key, "文本");
    }
    return v.toString();
}

qint64 readInt(const QJsonObject& obj, QLatin1StringView key, qint64 fallback) {
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) {
        return fallback;
    }
    if (!v.isDouble()) {
        wrongType(key, "数字");
    }
    // A fraction is accepted and cut off, not refused as a wrong type.
    return toInteger(v);
}

bool readFlag(const QJsonObject& obj, QLatin1StringView key, bool fallback) {
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) {
        return fallback;
    }
    if (!v.isBool()) {
        wrongType(key, "布尔值");
    }
    return v.toBool();
}

// Unlike readText, this lets the caller tell an absent or null key from a stored empty text.
std::optional<QString> readOptionalText(const QJsonObject& obj, QLatin1StringView key) {
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!v.isString()) {
        wrongType(key, "文本");
    }
    return v.toString();
}

QJsonArray readArray(const QJsonObject& obj, QLatin1StringView key) {
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) {
        return {};
    }
    if (!v.isArray()) {
        wrongType(key, "列表");
    }
    return v.toArray();
}

// A value of another type gives an empty list here, where readArray would throw.
QJsonArray readArrayLenient(const QJsonObject& obj, QLatin1StringView key) {
    const QJsonValue v = obj.value(key);
    return v.isArray() ? v.toArray() : QJsonArray();
}

// Called only for its exception: an absent key, null and any string pass.
void checkText(const QJsonObject& obj, QLatin1StringView key) {
    (void)readText(obj, key);
}

QJsonValue parse(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject()) {
            return doc.object();
        }
        if (doc.isArray()) {
            return doc.array();
        }
    }
    // A scalar at the top level ("x", 42, null): QJsonDocument rejects it, so read it inside an array.
    QJsonParseError wrappedError{};
    // The size check keeps the brackets from making bad input valid: "1,2" would become a list of
    // two and is refused, as is empty text, which becomes an empty list.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1) {
        return wrapped.array().at(0);
    }
    if (error.error == QJsonParseError::NoError) {
        throw JsonFormatError(QStringLiteral("JSON 格式错误"));
    }
    // Reports the first attempt's error, because positions in the wrapped text are shifted by the
    // added bracket.
    throw JsonFormatError(
        QStringLiteral("JSON 格式错误：%1 (位置 %2)").arg(error.errorString()).arg(error.offset));
}

namespace {

// The documented key order of agent.json and desktop-state.json. Within every object these files
// hold, the keys appear in the order of this table.
int keyRank(const QString& key) {
    // Never destroyed: a store's writer thread may still encode a file while the program exits.
    static const QHash<QString, int>& ranks = *new QHash<QString, int>([] {
        // The position is the rank: server_url is 0, terminal_id 1, secret 2. One list serves
        // objects at every level, so moving a key changes its place wherever it occurs.
        const char* const order[] = {
            "server_url",
            "terminal_id",
            "secret",
            "registered",
            "delivery_mode",
            "messages",
            "logs",
            "hidden_delivery_ids",
            "id",
            "delivery_id",
            "body",
            "received_at",
            "day",
            "status",
            "status_detail",
            "content_type",
            "file_name",
            "file_size",
            "download_url",
            "text_length",
            "timestamp",
            "level",
            "message",
        };
        QHash<QString, int> h;
        int i = 0;
        for (const char* k : order) {
            h.insert(QString::fromLatin1(k), i++);
        }
        return h;
    }());
    // Unknown keys share the highest rank and so come after the known ones; the comparison in
    // writeValue then orders them by name.
    return ranks.value(key, std::numeric_limits<int>::max());
}

void writeString(QByteArray& out, const QString& s) {
    // Encodes UTF-16 to UTF-8 and escapes in one pass, straight into `out` (the state file writes
    // some ten thousand strings per save).
    const qsizetype start = out.size();
    // The writes below go through a raw pointer without bounds checks, so this reserve has to
    // cover the worst case: two quotes plus six bytes per UTF-16 unit. Two units need 14 bytes at
    // most.
    out.resize(start + 2 + 6 * s.size()); // the most one unit can take is an escape: 6 bytes
    // Fetched after the resize, which may move the buffer.
    char* d = out.data() + start;
    *d++ = '"';
    const auto* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* const end = p + s.size();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *d++ = char(c);
                continue;
            }
            *d++ = '\\';
            switch (c) {
            case u'"':
                *d++ = '"';
                break;
            case u'\\':
                *d++ = '\\';
                break;
            case u'\n':
                *d++ = 'n';
                break;
            case u'\r':
                *d++ = 'r';
                break;
            case u'\t':
                *d++ = 't';
                break;
            case u'\b':
                *d++ = 'b';
                break;
            case u'\f':
                *d++ = 'f';
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                *d++ = 'u';
                *d++ = '0';
                *d++ = '0';
                *d++ = hex[c >> 4];
                *d++ = hex[c & 0xF];
            }
            }
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            // Also consumes the low half. The pair D83D DE00 becomes U+1F600, written as the four
            // bytes F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *d++ = char(0xF0 | (u >> 18));
            *d++ = char(0x80 | ((u >> 12) & 0x3F));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate: written as the UTF-8 converter writes it (its replacement).
            const QByteArray replaced = QString(QChar(c)).toUtf8();
            for (const char r : replaced) {
                *d++ = r;
            }
        }
    }
    *d++ = '"';
    // Cuts off the unused part of the reserve, so that the next append follows directly after the
    // closing quote.
    out.resize(d - out.constData());
}

} // namespace

// Counts the content without the two surrounding quotes: a"b gives 1 + 2 + 1 = 4, while
// writeString adds 6 bytes for it.
qint64 storedStringSize(const QString& text) {
    // The lengths writeString produces, unit by unit.
    qint64 size = 0;
    const auto* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                size += 1;
            } else if (c == u'"' || c == u'\\' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\b' ||
                       c == u'\f') {
                size += 2;
            } else {
                size += 6;
            }
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
            // Skips the low half, so the pair is counted once, as four bytes.
            ++p;
            size += 4;
        } else {
            // A character of the basic plane, or a lone surrogate (written as its replacement).
            size += QChar::isSurrogate(c) ? QString(QChar(c)).toUtf8().size() : 3;
        }
    }
    return size;
}

// Gives the length to cut at, at most keep, without splitting a surrogate pair. For one letter
// followed by an emoji (three units) and keep 2, the cut would fall inside the pair, so the result
// is 1. A negative keep gives 0 for any text.
qsizetype cutPoint(const QString& text, qsizetype keep) {
    if (text.size() <= keep) {
        return text.size();
    }
    if (keep > 0 && text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate()) {
        return keep - 1;
    }
    return std::max<qsizetype>(0, keep);
}

namespace {

void writeNumber(QByteArray& out, const QJsonValue& v) {
    const double d = v.toDouble();
    // Whole numbers are written digit by digit from the integer, as going through the double would
    // lose precision beyond 2^53.
    if (const auto exact = exactInteger(v)) {
        out += QByteArray::number(*exact);
    } else if (std::isfinite(d)) {
        // Seventeen significant digits are enough to read back the same double, at the price of
        // forms such as 0.10000000000000001.
        out += QByteArray::number(d, 'g', 17);
    } else {
        // JSON has no notation for infinity or NaN.
        out += "null";
    }
}

// Starts at the current end of out, where the caller has already put the indentation and any key.
// Children are indented by 2 * (depth + 1) spaces and the closing bracket by 2 * depth, so at
// depth 0 that is 2 and 0.
void writeValue(QByteArray& out, const QJsonValue& v, int depth) {
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray closing(2 * depth, ' ');
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += v.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        writeNumber(out, v);
        break;
    case QJsonValue::String:
        writeString(out, v.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += "[]";
            break;
        }
        out += "[\n";
        for (qsizetype i = 0; i < a.size(); ++i) {
            out += indent;
            writeValue(out, a.at(i), depth + 1);
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += closing;
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) {
            out += "{}";
            break;
        }
        QStringList keys = o.keys();
        // Known keys come first in table order and the rest by name: zeta, secret and alpha are
        // written as secret, alpha, zeta.
        std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            const int ra = keyRank(a);
            const int rb = keyRank(b);
            return ra != rb ? ra < rb : a < b;
        });
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += indent;
            writeString(out, keys[i]);
            out += ": ";
            writeValue(out, o.value(keys[i]), depth + 1);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += closing;
        out += '}';
        break;
    }
    }
}

} // namespace

IndentedObjectWriter::IndentedObjectWriter(QByteArray& out, int depth) : _out(out), _depth(depth) {}

void IndentedObjectWriter::_key(const char* key) {
    // The first key opens the object and each later one ends the line before it, so no comma is
    // left over when end() follows.
    _out += _empty ? "{\n" : ",\n";
    _empty = false;
    _out.append(2 * (_depth + 1), ' ');
    _out += '"';
    // The key is appended without escaping, so it must not contain quotes, backslashes or control
    // characters.
    _out += key;
    _out += "\": ";
}

IndentedObjectWriter& IndentedObjectWriter::text(const char* key, const QString& value) {
    _key(key);
    writeString(_out, value);
    return *this;
}

IndentedObjectWriter& IndentedObjectWriter::integer(const char* key, qint64 value) {
    _key(key);
    _out += QByteArray::number(value);
    return *this;
}

// Has to follow the last field, as nothing else writes the closing brace. Without any field no
// brace has been opened yet, so both are written here.
void IndentedObjectWriter::end() {
    if (_empty) {
        _out += "{}";
        return;
    }
    _out += '\n';
    _out.append(2 * _depth, ' ');
    _out += '}';
}

QByteArray writeCompact(const OrderedObject& object) {
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : object) {
        if (!first) {
            out += ',';
        }
        first = false;
        writeString(out, key);
        out += ':';
        // QJsonDocument holds only an array or an object at its top, so scalars take the last
        // branch. Keys inside nested objects come in QJsonDocument's order, not in that of
        // keyRank.
        if (value.isArray()) {
            out += QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        } else if (value.isObject()) {
            out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        } else {
            // Scalars add no line breaks or indentation, so the depth has no effect here.
            writeValue(out, value, 0);
        }
    }
    out += '}';
    return out;
}

// The result ends with the value itself, without a final line break.
QByteArray writeIndented(const QJsonValue& value) {
    QByteArray out;
    writeValue(out, value, 0);
    return out;
}

} // namespace json
} // namespace tidewick
