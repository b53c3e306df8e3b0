#include "core/network_failure.h"

#include <QRegularExpression>

namespace tidewick::http {

using namespace Qt::StringLiterals;

namespace {

QString hostNotFound(const QString& host) {
    return host.isEmpty() ? u"找不到服务端主机，请检查服务端地址或网络"_s
                          : u"找不到服务端主机 %1，请检查服务端地址或网络"_s.arg(host);
}

} // namespace

NetworkFailure classifyNetworkError(QNetworkReply::NetworkError error, const QString& host) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return {true, u"连接被拒绝"_s};
    case QNetworkReply::RemoteHostClosedError:
        return {true, u"连接被服务端关闭"_s};
    case QNetworkReply::HostNotFoundError:
        return {true, hostNotFound(host)};
    case QNetworkReply::TimeoutError:
        return {true, u"连接超时"_s};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {true, u"网络暂时不可用"_s};
    case QNetworkReply::UnknownNetworkError:
        return {true, u"网络错误"_s};
    case QNetworkReply::ProxyConnectionRefusedError:
        return {true, u"代理服务器拒绝了连接"_s};
    case QNetworkReply::ProxyConnectionClosedError:
        return {true, u"连接被代理服务器关闭"_s};
    case QNetworkReply::ProxyNotFoundError:
        return {true, u"找不到代理服务器"_s};
    case QNetworkReply::ProxyTimeoutError:
        return {true, u"连接代理服务器超时"_s};
    case QNetworkReply::SslHandshakeFailedError:
        return {false, u"无法与服务端建立安全连接（证书无效或加密协议不被接受）"_s};
    case QNetworkReply::ProtocolUnknownError:
        return {false, u"服务端地址的协议不受支持，请使用以 https:// 开头的地址"_s};
    case QNetworkReply::OperationCanceledError:
        return {false, u"请求已取消"_s};
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return {false, u"代理服务器要求身份验证"_s};
    case QNetworkReply::TooManyRedirectsError:
        return {false, u"服务端跳转次数过多，请检查服务端地址"_s};
    case QNetworkReply::InsecureRedirectError:
        return {false, u"服务端要求跳转到不安全的地址，已拒绝"_s};
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        return {false, u"服务端的应答不符合协议"_s};
    default:
        return {false, u"网络请求失败"_s};
    }
}

NetworkFailure classifySocketError(QAbstractSocket::SocketError error, const QString& host) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return classifyNetworkError(QNetworkReply::ConnectionRefusedError, host);
    case QAbstractSocket::RemoteHostClosedError:
        return classifyNetworkError(QNetworkReply::RemoteHostClosedError, host);
    case QAbstractSocket::HostNotFoundError:
        return classifyNetworkError(QNetworkReply::HostNotFoundError, host);
    case QAbstractSocket::SocketTimeoutError:
        return classifyNetworkError(QNetworkReply::TimeoutError, host);
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return classifyNetworkError(QNetworkReply::TemporaryNetworkFailureError, host);
    case QAbstractSocket::ProxyConnectionRefusedError:
        return classifyNetworkError(QNetworkReply::ProxyConnectionRefusedError, host);
    case QAbstractSocket::ProxyConnectionClosedError:
        return classifyNetworkError(QNetworkReply::ProxyConnectionClosedError, host);
    case QAbstractSocket::ProxyNotFoundError:
        return classifyNetworkError(QNetworkReply::ProxyNotFoundError, host);
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return classifyNetworkError(QNetworkReply::ProxyTimeoutError, host);
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return classifyNetworkError(QNetworkReply::ProxyAuthenticationRequiredError, host);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return classifyNetworkError(QNetworkReply::SslHandshakeFailedError, host);
    default:
        return {false, u"网络连接失败"_s};
    }
}

QString withDefaultScheme(const QString& address) {
    const QString trimmed = address.trimmed();
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    if (trimmed.isEmpty() || scheme.match(trimmed).hasMatch()) {
        return trimmed;
    }
    return u"https://"_s + trimmed;
}

} // namespace tidewick::http
