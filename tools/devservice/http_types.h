#pragma once

#include "front_server.h"
#include "json_text.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <vector>

namespace tidewick::devservice {

// One REST request as the handlers see it.
struct HttpCall {
    QByteArray method;
    QString path;
    QUrlQuery query;
    HeaderPairs headers; // names in lower case
    QByteArray body;
    QHostAddress remote;

    QByteArray header(QByteArrayView lowerName) const {
        for (const auto& [name, value] : headers) {
            if (name == lowerName) {
                return value;
            }
        }
        return {};
    }
    QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderPairs headers;
    // Set for answers that come later: called with the function that sends the final reply.
    std::function<void(std::function<void(HttpReply)>)> deferred;

    static HttpReply json(int status, const JsonText& object) {
        return {status, object.text(), "application/json", {}, {}};
    }
    static HttpReply error(int status, const QString& text) {
        return json(status, JsonText().add("error", text));
    }
};

// Parses the body as a JSON object; otherwise fills `refusal` with a 400 answer.
bool jsonBody(const HttpCall& call, QJsonObject& out, HttpReply& refusal);
// Reads "limit" and "offset" from the query: limit 1..maxLimit (default defaultLimit), offset >= 0.
bool paging(const HttpCall& call, int defaultLimit, int maxLimit, qint64& limit, qint64& offset,
            HttpReply& refusal);

// One page of a list that is shown newest first.
struct ListPage {
    qint64 limit = 0;
    qint64 offset = 0;
    // How many items the whole list holds.
    qint64 total = 0;
    QList<JsonText> items;

    // {"<key>":[...],"total":n}, followed by "limit" and "offset" where the answer echoes its paging.
    JsonText json(const char* key, bool withPaging) const;
};

// The values of a map keyed in the order of arrival, newest first (views would do, but clang's
// sanitizer build cannot use them with this standard library).
template <class Map>
std::vector<std::reference_wrapper<const typename Map::mapped_type>> newestValues(const Map& map) {
    std::vector<std::reference_wrapper<const typename Map::mapped_type>> values;
    values.reserve(map.size());
    for (auto it = map.rbegin(); it != map.rend(); ++it) {
        values.push_back(std::cref(it->second));
    }
    return values;
}

// The items of a list in the order of arrival, newest first.
template <class List>
std::vector<std::reference_wrapper<const typename List::value_type>> newestItems(const List& list) {
    std::vector<std::reference_wrapper<const typename List::value_type>> items;
    items.reserve(list.size());
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        items.push_back(std::cref(*it));
    }
    return items;
}

// Reads the paging of `call` (see paging) and takes that page of the records in `newestFirst` that
// `keep` accepts, each written by `write`. Without a page, `refusal` holds the 400 answer.
template <class Range, class Keep, class Write>
std::optional<ListPage> listPage(const HttpCall& call, int defaultLimit, int maxLimit, Range&& newestFirst,
                                 Keep keep, Write write, HttpReply& refusal) {
    ListPage page;
    if (!paging(call, defaultLimit, maxLimit, page.limit, page.offset, refusal)) {
        return std::nullopt;
    }
    for (const auto& record : newestFirst) {
        if (!keep(record)) {
            continue;
        }
        if (page.total >= page.offset && page.total - page.offset < page.limit) {
            page.items.append(write(record));
        }
        ++page.total;
    }
    return page;
}

} // namespace tidewick::devservice
