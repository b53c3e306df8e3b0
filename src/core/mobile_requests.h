#pragma once

// Small helpers shared by the service feature operations (the feature objects under features/).

#include "core/json_read.h"
#include "core/service_http.h"
#include "core/util/paging.h"

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <optional>

namespace tidewick::mobile {

// An agent request: the agent address of the path (with terminal_id) and the agent headers; a body
// makes it a JSON request.
inline http::Request agentRequest(const AgentConfig& config, QByteArray method, const QString& pathAndQuery,
                                  std::chrono::milliseconds limit,
                                  std::optional<json::OrderedObject> body = std::nullopt) {
    if (config.secret.trimmed().isEmpty()) {
        // An agent request without its credential can only be refused: it is not sent.
        throw ReceiverException(QStringLiteral("请先完成接收端绑定"));
    }
    http::Request request;
    request.method = std::move(method);
    request.url = http::agentUri(config, pathAndQuery);
    request.headers = http::agentHeaders(config, body.has_value());
    if (body) {
        request.body = http::jsonBody(*body);
    }
    request.limit = limit;
    return request;
}

// A public request: the base address + path, "Accept: application/json" only, no credentials.
inline http::Request publicGet(const AgentConfig& config, const QString& path,
                               std::chrono::milliseconds limit) {
    http::Request request;
    request.url = http::baseUri(config, path);
    request.headers = {{"Accept", "application/json"}};
    request.redirects = http::Redirects::NoLessSafe;
    request.limit = limit;
    return request;
}

// The answer's JSON object; nothing when the answer is JSON of another kind. Throws JsonFormatError
// when it is not JSON at all.
inline std::optional<QJsonObject> answerObject(const http::Response& response) {
    const QJsonValue value = http::parseJson(response);
    if (!value.isObject()) {
        return std::nullopt;
    }
    return value.toObject();
}

// The object of an answer with status 200; nothing for any other status or body. For the loads that
// keep what they show when the service cannot answer.
inline std::optional<QJsonObject> okAnswerObject(const http::Response& response) {
    if (response.status != 200) {
        return std::nullopt;
    }
    return answerObject(response);
}

// The refusal of a request answered with another status than the expected one.
[[noreturn]] inline void refuse(const http::Response& response) {
    throw ReceiverException(http::parseErrorBody(response.text));
}

// The JSON object of an answer with the status 200. Another status throws its refusal; an answer
// that is JSON of another kind throws a ReceiverException with `invalid`.
inline QJsonObject expectObject(const http::Response& response, const QString& invalid) {
    if (response.status != 200) {
        refuse(response);
    }
    std::optional<QJsonObject> answer = answerObject(response);
    if (!answer) {
        throw ReceiverException(invalid);
    }
    return std::move(*answer);
}

// "limit=20&offset=<(page - 1) × 20>" of a paged list.
inline QString pageQuery(qint64 page, int pageSize) {
    return QStringLiteral("limit=%1&offset=%2").arg(pageSize).arg((page - 1) * pageSize);
}

// Pages of a list and the requested page limited to them (core/util/paging.h).
using tidewick::clampedPage;
using tidewick::totalPages;

} // namespace tidewick::mobile
