#include "core/errors.h"
#include "core/network_failure.h"
#include "core/service_http.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

AgentConfig paired(const QString& url) {
    return AgentConfig{url, u"终端 1&x"_s, u" sec "_s, true, {}};
}

} // namespace

TEST(ServiceHttp, AgentAddresses) {
    const std::pair<QString, QString> cases[] = {
        {u"https://h.example:8443/ "_s,
         u"https://h.example:8443/api/agent/mobile-inbox?limit=20&offset=0&terminal_id="_s},
        {u"https://h.example//"_s,
         u"https://h.example//api/agent/mobile-inbox?limit=20&offset=0&terminal_id="_s},
    };
    for (const auto& [server, prefix] : cases) {
        const QUrl url = http::agentUri(paired(server), u"/api/agent/mobile-inbox?limit=20&offset=0"_s);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), prefix + u"%E7%BB%88%E7%AB%AF+1%26x"_s)
            << server.toStdString();
    }
    // An existing terminal_id keeps its place and takes the configured value.
    const QUrl kept = http::agentUri(paired(u"http://h"_s), u"/p?terminal_id=old&b=2"_s);
    EXPECT_EQ(kept.query(QUrl::FullyEncoded), u"terminal_id=%E7%BB%88%E7%AB%AF+1%26x&b=2"_s);
    EXPECT_THROW(http::agentUri(paired(u"   "_s), u"/p"_s), ReceiverException);
    EXPECT_THROW(http::agentUri(paired(u"not an address"_s), u"/p"_s), ReceiverException);
}

TEST(ServiceHttp, ErrorTextsNameAddressesWithoutUserInformation) {
    // An address the network layer cannot use is named without what may be a password.
    try {
        (void)http::agentUri(paired(u"https://me:pa/ss@h"_s), u"/p"_s);
        ADD_FAILURE() << "no error";
    } catch (const ReceiverException& e) {
        EXPECT_EQ(e.message(), u"服务端地址无效：https://h"_s);
    }
    // A platform text that names the request's address, in any of its forms.
    const QUrl url =
        http::agentUri(paired(u"https://me:pw%40x@h.example:8443"_s), u"/api/agent/deliveries"_s);
    ASSERT_EQ(url.password(), u"pw@x"_s);
    for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        EXPECT_EQ(http::withoutAddressSecrets(u"Error transferring %1 - server replied: x"_s.arg(form), url),
                  u"Error transferring https://h.example:8443/api/agent/deliveries - server replied: x"_s)
            << form.toStdString();
    }
    EXPECT_EQ(http::withoutAddressSecrets(u"Connection refused"_s, url), u"Connection refused"_s);
}

TEST(ServiceHttp, AgentHeadersInOrder) {
    const auto headers = http::agentHeaders(paired(u"http://h"_s), true);
    ASSERT_EQ(headers.size(), 3);
    EXPECT_EQ(headers[0], qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    EXPECT_EQ(headers[1], qMakePair(QByteArray("Authorization"), QByteArray("Bearer  sec ")));
    EXPECT_EQ(headers[2], qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    EXPECT_EQ(http::agentHeaders(paired(u"http://h"_s)).size(), 2);
}

TEST(ServiceHttp, ErrorBodies) {
    const std::pair<QString, QString> cases[] = {
        {QString(), u"登记失败"_s},
        {uR"({"error":"匹配码已失效"})"_s, u"匹配码已失效"_s},
        {uR"({"error":404})"_s, uR"({"error":404})"_s},
        {uR"({"message":"x"})"_s, uR"({"message":"x"})"_s},
        {u"<html>bad gateway</html>"_s, u"<html>bad gateway</html>"_s},
        {uR"(["error"])"_s, uR"(["error"])"_s},
    };
    for (const auto& [body, text] : cases) {
        EXPECT_EQ(http::parseErrorBody(body), text) << body.toStdString();
    }
}

TEST(ServiceHttp, CharsetDecoding) {
    const QByteArray utf8 = u"中文"_s.toUtf8();
    EXPECT_EQ(http::decodeBody(utf8, "application/json"), u"中文"_s);
    EXPECT_EQ(http::decodeBody(utf8, "Application/JSON ; charset=\"UTF-8\""), u"中文"_s);
    EXPECT_EQ(http::decodeBody(utf8, "text/plain"), QString::fromLatin1(utf8));
    EXPECT_EQ(http::decodeBody(utf8, ""), QString::fromLatin1(utf8));
    EXPECT_EQ(http::decodeBody("caf\xe9", "text/plain; charset=iso-8859-1"), u"café"_s);
    const QByteArray utf16 = QByteArray::fromHex("2d4e8765"); // "中文" as UTF-16LE
    EXPECT_EQ(http::decodeBody(utf16, "application/json; charset=utf-16le"), u"中文"_s);
    EXPECT_EQ(http::decodeBody("abc", "application/json; charset=no-such-charset"), u"abc"_s);
}

TEST(ServiceHttp, FailureTexts) {
    const QString timeout = u"请求超时了"_s;
    EXPECT_EQ(http::failureText(TimeoutError(u"x"_s), timeout), timeout);
    EXPECT_EQ(http::failureText(ConnectionError(u"连接被拒绝"_s, u"Connection refused"_s), timeout),
              u"无法连接服务端：连接被拒绝"_s);
    EXPECT_EQ(http::failureText(TransportError(u"请求已取消"_s, u"Operation canceled"_s), timeout),
              u"请求已取消"_s);
    EXPECT_EQ(http::failureText(ReceiverException(u"拒绝"_s), timeout), u"拒绝"_s);
    EXPECT_EQ(http::failureText(JsonFormatError(u"JSON 格式错误"_s), timeout), u"JSON 格式错误"_s);
    EXPECT_EQ(http::failureText(std::runtime_error("boom"), timeout), u"boom"_s);
}

TEST(ServiceHttp, DeepNestingIsAFormatErrorNotACrash) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    http::Response response;
    response.text = QString::fromLatin1(deep);
    EXPECT_THROW(http::parseJson(response), JsonFormatError);
}

TEST(ServiceHttp, NetworkFailuresInChinese) {
    struct Case {
        QNetworkReply::NetworkError error;
        bool connection;
        QString reason;
    };
    const Case cases[] = {
        {QNetworkReply::ConnectionRefusedError, true, u"连接被拒绝"_s},
        {QNetworkReply::RemoteHostClosedError, true, u"连接被服务端关闭"_s},
        {QNetworkReply::HostNotFoundError, true, u"找不到服务端主机 h.example，请检查服务端地址或网络"_s},
        {QNetworkReply::TimeoutError, true, u"连接超时"_s},
        {QNetworkReply::TemporaryNetworkFailureError, true, u"网络暂时不可用"_s},
        {QNetworkReply::ProxyNotFoundError, true, u"找不到代理服务器"_s},
        {QNetworkReply::SslHandshakeFailedError, false,
         u"无法与服务端建立安全连接（证书无效或加密协议不被接受）"_s},
        {QNetworkReply::ProtocolUnknownError, false,
         u"服务端地址的协议不受支持，请使用以 https:// 开头的地址"_s},
        {QNetworkReply::OperationCanceledError, false, u"请求已取消"_s},
        {QNetworkReply::ContentNotFoundError, false, u"网络请求失败"_s},
    };
    for (const Case& c : cases) {
        const http::NetworkFailure failure = http::classifyNetworkError(c.error, u"h.example"_s);
        EXPECT_EQ(failure.connection, c.connection) << int(c.error);
        EXPECT_EQ(failure.reason, c.reason) << int(c.error);
    }
    // The session's socket errors read the same.
    const std::pair<QAbstractSocket::SocketError, QString> sockets[] = {
        {QAbstractSocket::ConnectionRefusedError, u"连接被拒绝"_s},
        {QAbstractSocket::HostNotFoundError, u"找不到服务端主机，请检查服务端地址或网络"_s},
        {QAbstractSocket::SocketTimeoutError, u"连接超时"_s},
        {QAbstractSocket::SslHandshakeFailedError,
         u"无法与服务端建立安全连接（证书无效或加密协议不被接受）"_s},
        {QAbstractSocket::UnknownSocketError, u"网络连接失败"_s},
    };
    for (const auto& [error, reason] : sockets) {
        EXPECT_EQ(http::classifySocketError(error).reason, reason) << int(error);
    }
    // The platform's text is kept for the run log only.
    const ConnectionError refused(u"连接被拒绝"_s, u"Connection refused"_s);
    EXPECT_EQ(errorText(refused), u"连接被拒绝"_s);
    EXPECT_EQ(errorTextForLog(refused), u"连接被拒绝（Connection refused）"_s);
    EXPECT_EQ(errorTextForLog(ReceiverException(u"拒绝"_s)), u"拒绝"_s);
}

TEST(ServiceHttp, AddressesWithoutSchemeAreHttps) {
    const std::pair<QString, QString> cases[] = {
        {u"tw.example.com"_s, u"https://tw.example.com"_s},
        {u" localhost:8080/ "_s, u"https://localhost:8080/"_s},
        {u"10.0.0.2/relay"_s, u"https://10.0.0.2/relay"_s},
        {u"http://h:1"_s, u"http://h:1"_s},
        {u"HTTPS://h"_s, u"HTTPS://h"_s},
        {u"ftp://h"_s, u"ftp://h"_s},
        {u"  "_s, QString()},
    };
    for (const auto& [typed, address] : cases) {
        EXPECT_EQ(http::withDefaultScheme(typed), address) << typed.toStdString();
    }
}
