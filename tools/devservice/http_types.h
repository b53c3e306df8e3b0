#pragma once

#include "front_server.h"
#include "json_text.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <functional>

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

} // namespace tidewick::devservice
