#pragma once

// Field tables: each record lists its fields once (key, forms, where the value lives, how it is
// coded), and every form of the record is written or read from that one list.

#include "json_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <span>
#include <type_traits>
#include <utility>
#include <variant>

namespace tidewick::devservice::fields {

// The forms a record is written in. A field names every form that carries it; the members of a
// JSON form come in the order of the table.
enum Form : unsigned {
    Stored = 1u << 0,  // the state file (a QJsonObject, so member order does not matter there)
    Wire = 1u << 1,    // the record's answer on the REST side
    History = 1u << 2, // deliveries: the receiver's delivery history
    Frame = 1u << 3,   // deliveries: the paste frame pushed on the session
    Terms = 1u << 4,   // plans: the terms the membership answer repeats
};

enum class Coding {
    Plain,
    // Seconds since the epoch, kept as a number but written as ISO-8601 text in JSON forms.
    IsoTimeOnWire,
};

template <class R, class T> struct Slot {
    const T& (*get)(const R&);
    T& (*ref)(R&);
};

template <class R> struct Field {
    const char* key;
    unsigned forms;
    std::variant<Slot<R, QString>, Slot<R, qint64>, Slot<R, bool>, Slot<R, QStringList>, Slot<R, QByteArray>>
        slot;
    Coding coding = Coding::Plain;
};

namespace detail {
template <class M> struct MemberOf;
template <class C, class T> struct MemberOf<T C::*> { using type = C; };
} // namespace detail

// The field at the end of a path of members, e.g. at<&Terminal::settings, &Settings::name>("name", ...).
template <auto First, auto... Rest>
Field<typename detail::MemberOf<decltype(First)>::type> at(const char* key, unsigned forms,
                                                           Coding coding = Coding::Plain) {
    using R = typename detail::MemberOf<decltype(First)>::type;
    using T = std::remove_cvref_t<decltype(((std::declval<R&>().*First).*....*Rest))>;
    return {key, forms,
            Slot<R, T>{[](const R& r) -> const T& { return ((r.*First).*....*Rest); },
                       [](R& r) -> T& { return ((r.*First).*....*Rest); }},
            coding};
}

namespace detail {
inline void put(JsonText& out, const char* key, const QString& v, Coding) {
    out.add(key, v);
}
inline void put(JsonText& out, const char* key, qint64 v, Coding coding) {
    if (coding == Coding::IsoTimeOnWire) {
        out.add(key, QDateTime::fromSecsSinceEpoch(v, QTimeZone::utc()).toString(Qt::ISODate));
    } else {
        out.add(key, v);
    }
}
inline void put(JsonText& out, const char* key, bool v, Coding) {
    out.add(key, v);
}
inline void put(JsonText& out, const char* key, const QStringList& v, Coding) {
    out.add(key, v);
}
inline void put(JsonText& out, const char* key, const QByteArray& v, Coding) {
    out.add(key, QString::fromLatin1(v.toHex()));
}

inline QJsonValue stored(const QString& v) {
    return v;
}
inline QJsonValue stored(qint64 v) {
    return v;
}
inline QJsonValue stored(bool v) {
    return v;
}
inline QJsonValue stored(const QStringList& v) {
    return QJsonArray::fromStringList(v);
}
inline QJsonValue stored(const QByteArray& v) {
    return QString::fromLatin1(v.toHex());
}

// Each reader leaves `out` as it is when the value is missing or of another type.
inline void take(const QJsonValue& v, QString& out) {
    if (v.isString()) {
        out = v.toString();
    }
}
inline void take(const QJsonValue& v, qint64& out) {
    out = toInteger(v).value_or(out);
}
inline void take(const QJsonValue& v, bool& out) {
    if (v.isBool()) {
        out = v.toBool();
    }
}
inline void take(const QJsonValue& v, QStringList& out) {
    if (v.isArray()) {
        out.clear();
        for (const QJsonValue& item : v.toArray()) {
            if (item.isString()) {
                out.append(item.toString());
            }
        }
    }
}
inline void take(const QJsonValue& v, QByteArray& out) {
    if (v.isString()) {
        out = QByteArray::fromHex(v.toString().toLatin1());
    }
}
} // namespace detail

// Appends the members of `form` to `out`, in table order.
template <class R>
JsonText& write(JsonText& out, const R& record, std::type_identity_t<std::span<const Field<R>>> table,
                Form form) {
    for (const Field<R>& f : table) {
        if (f.forms & form) {
            std::visit([&](const auto& slot) { detail::put(out, f.key, slot.get(record), f.coding); },
                       f.slot);
        }
    }
    return out;
}

template <class R>
JsonText json(const R& record, std::type_identity_t<std::span<const Field<R>>> table, Form form) {
    JsonText out;
    write(out, record, table, form);
    return out;
}

template <class R>
QJsonObject toState(const R& record, std::type_identity_t<std::span<const Field<R>>> table) {
    QJsonObject o;
    for (const Field<R>& f : table) {
        if (f.forms & Stored) {
            std::visit(
                [&](const auto& slot) {
                    o.insert(QLatin1StringView(f.key), detail::stored(slot.get(record)));
                },
                f.slot);
        }
    }
    return o;
}

// Reads the stored fields into `record`; what is missing or mistyped keeps the value `record` has.
template <class R>
R fromState(R record, const QJsonObject& o, std::type_identity_t<std::span<const Field<R>>> table) {
    for (const Field<R>& f : table) {
        if (f.forms & Stored) {
            std::visit(
                [&](const auto& slot) { detail::take(o.value(QLatin1StringView(f.key)), slot.ref(record)); },
                f.slot);
        }
    }
    return record;
}

} // namespace tidewick::devservice::fields
