#pragma once

// The words a person reads about a network failure. The socket layer and the HTTP client report in
// English ("Connection refused", "Host x not found", SSL texts); every failure they report is told
// here in Chinese, and their own text is kept beside it for the run log only.

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

namespace tidewick::http {

struct NetworkFailure {
    // The platform could not open or keep the connection (refused, unreachable, name not found,
    // reset, a timed-out socket); reported as "无法连接服务端：" and the reason.
    bool connection = false;
    // The reason in Chinese, without the address's path.
    QString reason;
};

// The one classification of the HTTP client's failures. `host` is the host of the request, named
// where the reason is about it.
NetworkFailure classifyNetworkError(QNetworkReply::NetworkError error, const QString& host = {});
// The socket layer's failures (the WebSocket session), by the same table.
NetworkFailure classifySocketError(QAbstractSocket::SocketError error, const QString& host = {});

// An address as typed, with "https://" put in front when it names no scheme ("tw.example.com",
// "localhost:8080", "10.0.0.2/relay"). White space around it is removed; an empty text stays empty.
QString withDefaultScheme(const QString& address);

} // namespace tidewick::http
