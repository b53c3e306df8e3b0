#pragma once

// How every REST call reaches the service: addresses, headers, time limits, reading answers and
// turning failures into the texts the user reads.

#include "core/errors.h"
#include "core/json_read.h"
#include "core/models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

namespace tidewick::http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Absolute address of an agent request: the trimmed service address followed by the path (which
// may carry a query), with terminal_id set in the query (kept in place when present, else last).
// Throws ReceiverException when the result is not a usable address (naming the service address only).
QUrl agentUri(const AgentConfig& config, const QString& pathAndQuery);
// Service address + path for the calls that carry no credentials.
QUrl baseUri(const AgentConfig& config, const QString& path);
// Accept, Authorization and (for a JSON body) Content-Type, in that order.
Headers agentHeaders(const AgentConfig& config, bool json = false);
// A platform error text about a request to `url`, with that address in any of its text forms
// replaced by addressForDisplay's form of it.
QString withoutAddressSecrets(QString text, const QUrl& url);
// The service's error text of a refused request.
QString parseErrorBody(const QString& body);
// Decodes an answer by the charset of its Content-Type: JSON without one as UTF-8, anything
// else without one as ISO-8859-1.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

struct Response {
    int status = 0;
    QByteArray contentType;
    QByteArray raw;
    QString text; // decoded by decodeBody
};

// Where a redirect of a request may lead.
enum class Redirects {
    // Only to the same scheme, host and port: the requests that carry the credential (in a header or
    // in the body), whose headers and body a redirect would hand to whoever it points at.
    SameOrigin,
    // Also to another host, but never from https to http: requests without credentials.
    NoLessSafe,
};

// Far above any answer the service gives (2000 history entries of ordinary texts take a few MiB),
// and small enough that a runaway or hostile answer never fills the memory.
inline constexpr qint64 defaultAnswerLimit = 16 * 1024 * 1024;

struct Request {
    QByteArray method = "GET";
    Redirects redirects = Redirects::SameOrigin;
    QUrl url;
    Headers headers;
    std::optional<QByteArray> body;
    // Streams the body from this device instead (its size must be known); not owned.
    QIODevice* bodyDevice = nullptr;
    // Kept alive for as long as the reply exists (the owner of a streamed body device).
    std::shared_ptr<QObject> keepAlive;
    qint64 bodyLength = -1;
    std::chrono::milliseconds limit{15'000};
    // The most an answer's body may hold; a larger one is aborted unread.
    qint64 answerLimit = defaultAnswerLimit;
};

// Sends the request and waits for the answer within its time limit. Any HTTP status is an answer.
// Throws TimeoutError when the limit passes first, ReceiverException when the answer's body is
// larger than its limit (the request is aborted in both cases, and whenever the call ends before
// the answer is in), ConnectionError when the connection could not be made or kept, RedirectRefusedError
// when the answer redirects where the request may not follow, TransportError for any other
// transport failure (TLS included).
QCoro::Task<Response> send(QNetworkAccessManager& client, Request request);

// The body of a JSON request: the object's JSON text as UTF-8, keys in the order given.
QByteArray jsonBody(const json::OrderedObject& object);
// Parses an answer's text as JSON (JsonFormatError on a syntax error).
QJsonValue parseJson(const Response& response);

// The user-facing text of a failure, the one classification of every service call: the operation's
// time-out text, "无法连接服务端：" and the connection failure's reason in Chinese, the text of a
// refused redirect, a ReceiverException's message, or the error's own text (a transport failure's
// Chinese reason). The platform's English text is never part of it (see errorTextForLog).
QString failureText(const std::exception& error, const QString& timeoutText);

} // namespace tidewick::http
