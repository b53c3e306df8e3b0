#include "core/service_http.h"

#include "core/json_read.h"
#include "core/network_failure.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>

namespace tidewick::http {

using namespace Qt::StringLiterals;

namespace {

// The base address and the path parsed as one address. A failure names the address as configured,
// never the path of the call that was about to be made.
QUrl parseAddress(const QString& base, const QString& path) {
    QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        throw ReceiverException(u"服务端地址无效：%1"_s.arg(addressForDisplay(base)));
    }
    return url;
}

// What the user reads about a redirect that was not followed: where it pointed (scheme, host and
// port only), so that a service address that moved can be corrected.
QString refusedRedirectText(const QUrl& from, const QByteArray& location) {
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    const QString where = target.isValid() && !target.host().isEmpty()
                              ? target
                                    .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::RemoveUserInfo)
                                    .toString()
                              : u"其他地址"_s;
    return u"服务端要求跳转到 %1，为保护终端凭据已拒绝，请检查服务端地址"_s.arg(where);
}

// Form-encodes a query value the way HTML forms do (space as "+").
QString formEncode(const QString& value) {
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value, "*"));
    encoded.replace(u"%20"_s, u"+"_s);
    return encoded;
}

} // namespace

QUrl agentUri(const AgentConfig& config, const QString& pathAndQuery) {
    const QUrl url = parseAddress(trimServerUrl(config.serverUrl), pathAndQuery);
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList parts;
    bool replaced = false;
    for (const auto& [key, value] : items) {
        if (key == u"terminal_id") {
            if (replaced) {
                continue;
            }
            replaced = true;
            parts.append(formEncode(key) + u'=' + formEncode(config.terminalId));
        } else {
            parts.append(formEncode(key) + u'=' + formEncode(value));
        }
    }
    if (!replaced) {
        parts.append(u"terminal_id="_s + formEncode(config.terminalId));
    }
    QUrl result = url;
    result.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return result;
}

QUrl baseUri(const AgentConfig& config, const QString& path) {
    return parseAddress(trimServerUrl(config.serverUrl), path);
}

Headers agentHeaders(const AgentConfig& config, bool json) {
    Headers headers{{"Accept", "application/json"}, {"Authorization", "Bearer " + config.secret.toUtf8()}};
    if (json) {
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    return headers;
}

QString withoutAddressSecrets(QString text, const QUrl& url) {
    if (url.isEmpty()) {
        return text;
    }
    const QString shown = addressForDisplay(url.toString(QUrl::FullyEncoded));
    // Longest first, so that a form that contains another is replaced whole.
    QStringList forms{url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(),
                      url.toString(QUrl::RemovePassword)};
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& form : forms) {
        if (!form.isEmpty() && form != shown) {
            text.replace(form, shown);
        }
    }
    return text;
}

QString parseErrorBody(const QString& body) {
    if (body.isEmpty()) {
        return u"登记失败"_s;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonValue message = doc.object().value("error"_L1);
        if (message.isString()) {
            return message.toString();
        }
    }
    return body;
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    QByteArray mime;
    const QList<QByteArray> parts = contentType.split(';');
    if (!parts.isEmpty()) {
        mime = parts.first().trimmed().toLower();
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.toLower().startsWith("charset=")) {
            charset = param.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    if (charset.isEmpty()) {
        if (mime == "application/json") {
            return QString::fromUtf8(body);
        }
        return QString::fromLatin1(body);
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        // A charset we do not know: read the bytes one to one rather than failing.
        return QString::fromLatin1(body);
    }
    return decoder.decode(body);
}

QCoro::Task<Response> send(QNetworkAccessManager& client, Request request) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.redirects == Redirects::SameOrigin ? QNetworkRequest::SameOriginRedirectPolicy
                                                                : QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request.headers) {
        req.setRawHeader(name, value);
    }
    if (request.bodyDevice != nullptr && request.bodyLength >= 0) {
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.bodyLength);
    }
    QNetworkReply* reply = nullptr;
    if (request.bodyDevice != nullptr) {
        reply = client.sendCustomRequest(req, request.method, request.bodyDevice);
    } else if (request.body) {
        reply = client.sendCustomRequest(req, request.method, *request.body);
    } else {
        reply = client.sendCustomRequest(req, request.method);
    }
    // The reply is deleted by the event loop once this call is done with it, never from inside its own
    // signal. (A deleteLater connected to finished() before the await below would run first and
    // drop the awaiter's resumption with the reply: the call would never complete.) A reply still
    // running when this call ends early (time limit, an answer too large, the call itself given
    // up) is aborted first: Qt keeps only a few connections per host, and a request that nobody
    // waits for must not hold one of them.
    struct ReplyRelease {
        QPointer<QNetworkReply> reply;
        ~ReplyRelease() {
            if (!reply) {
                return;
            }
            if (!reply->isFinished()) {
                reply->abort();
            }
            if (reply) {
                reply->deleteLater();
            }
        }
    } release{reply};
    if (request.keepAlive) {
        // The connection holds the owner until the reply is destroyed.
        QObject::connect(reply, &QObject::destroyed, reply, [owner = request.keepAlive] {});
    }
    // The answer is taken out of the reply as it arrives, so that Qt's bounded read buffer never
    // stalls the transfer, and one larger than the limit is not read any further. The state
    // outlives this call: the abort below runs inside the reply's own signal and may end this call
    // before it returns.
    struct Answer {
        QByteArray body;
        bool tooLarge = false;
    };
    const auto answer = std::make_shared<Answer>();
    const qint64 answerLimit = request.answerLimit;
    const auto drain = [reply, answer, answerLimit](qint64 total) {
        if (answer->tooLarge) {
            return;
        }
        answer->body += reply->readAll();
        if (answer->body.size() <= answerLimit && total <= answerLimit) {
            return;
        }
        answer->tooLarge = true;
        answer->body = {};
        reply->abort();
    };
    // Qt reads the answer on a thread of its own; a bounded buffer keeps it from reading far ahead
    // of what is drained here.
    reply->setReadBufferSize(std::min<qint64>(answerLimit + 1, qint64(1) << 20));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [drain](qint64, qint64 total) { drain(total); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [drain] { drain(0); });
    const auto finished = co_await qCoro(reply, &QNetworkReply::finished, request.limit);
    if (!finished.has_value()) {
        // The limit passed first: the request is aborted as this call ends.
        throw TimeoutError(u"请求超时"_s);
    }
    if (!release.reply) {
        throw TransportError(u"请求已取消"_s);
    }
    drain(0); // what arrived with the end of the answer
    if (answer->tooLarge) {
        throw ReceiverException(
            u"服务端响应过大（超过 %1 MiB），已停止读取"_s.arg(answerLimit / (1024 * 1024)));
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        throw RedirectRefusedError(refusedRedirectText(request.url, reply->rawHeader("Location")));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const NetworkFailure failure = classifyNetworkError(reply->error(), request.url.host());
        QString technical = withoutAddressSecrets(reply->errorString(), request.url);
        if (failure.connection) {
            throw ConnectionError(failure.reason, std::move(technical));
        }
        throw TransportError(failure.reason, std::move(technical));
    }
    Response response;
    response.status = status.toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (response.contentType.isEmpty()) {
        response.contentType = reply->rawHeader("Content-Type");
    }
    response.raw = std::move(answer->body);
    response.text = decodeBody(response.raw, response.contentType);
    co_return response;
}

QByteArray jsonBody(const json::OrderedObject& object) {
    return json::writeCompact(object);
}

QJsonValue parseJson(const Response& response) {
    return json::parse(response.text.toUtf8());
}

QString failureText(const std::exception& error, const QString& timeoutText) {
    if (dynamic_cast<const TimeoutError*>(&error) != nullptr) {
        return timeoutText;
    }
    if (const auto* connection = dynamic_cast<const ConnectionError*>(&error)) {
        return u"无法连接服务端："_s + connection->message();
    }
    if (const auto* redirect = dynamic_cast<const RedirectRefusedError*>(&error)) {
        return redirect->message();
    }
    return errorText(error);
}

} // namespace tidewick::http
