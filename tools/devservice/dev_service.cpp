/*
 * Runs a local HTTP and WebSocket service that answers the receiver's /api calls, is steered
 * through /control routes and methods such as failNext, and keeps objects under /oss/. start()
 * prepares storage and routes, then listens with a front server that shows the head of a
 * connection's request to routeConnection; what that does not take goes on to QHttpServer. From
 * there serveHttp applies a waiting fault, dispatch picks the handler from the route table, and
 * the reply is recorded before it is written. Terminals, queues, usage and faults are members of
 * the one service object, and changes are saved through a short timer.
 */
#include "dev_service.h"

#include "front_server.h"
#include "http_types.h"
#include "store_exchange.h"

#include <QDir>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

namespace tidewick::devservice {

namespace {

constexpr qsizetype maxRequestRecords = 1000;
// Limits the copy kept in the request record, 65536 bytes; the handler still gets the whole body.
constexpr qsizetype maxRecordedBody = 64 * 1024;

// The names must equal the method strings passed to addRoute, because dispatch compares them byte
// for byte. UNKNOWN matches no route, so such a request ends in 404 or 405.
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// The responder writes straight to the connection, so the order is fixed: status line, headers,
// then body. The cast lets through a status number that has no name in Qt's enum.
void writeReply(QHttpServerResponder& responder, const HttpReply& reply) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& [name, value] : reply.headers) {
        responder.writeHeader(name, value);
    }
    // Every REST connection carries one request: the object store, which streams bodies itself,
    // can then always see a new request on a new connection.
    responder.writeHeader("Connection", "close");
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}

} // namespace

// On false, refusal holds the 400 reply to send and out is unchanged. An empty body fails to
// parse; "[1]" parses but is refused because it is not an object.
bool jsonBody(const HttpCall& call, QJsonObject& out, HttpReply& refusal) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(call.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        refusal = HttpReply::error(400, QStringLiteral("请求体不是有效的 JSON 对象"));
        return false;
    }
    out = doc.object();
    return true;
}

// Missing parameters take the defaults; bad ones are refused, not clamped. With a maxLimit of 100,
// limit=100 passes while limit=0 and limit=101 give 400. Use limit and offset only when the result
// is true, since a refused value may already have been stored in them.
bool paging(const HttpCall& call, int defaultLimit, int maxLimit, qint64& limit, qint64& offset,
            HttpReply& refusal) {
    limit = defaultLimit;
    offset = 0;
    bool ok = true;
    if (call.query.hasQueryItem(QStringLiteral("limit"))) {
        // For text such as "abc", or a number beyond 64 bits, the conversion returns 0 and clears
        // ok.
        limit = call.queryValue(QStringLiteral("limit")).toLongLong(&ok);
        if (!ok || limit < 1 || limit > maxLimit) {
            refusal =
                HttpReply::error(400, QStringLiteral("limit 参数无效，应为 1 到 %1 的整数").arg(maxLimit));
            return false;
        }
    }
    if (call.query.hasQueryItem(QStringLiteral("offset"))) {
        offset = call.queryValue(QStringLiteral("offset")).toLongLong(&ok);
        if (!ok || offset < 0) {
            refusal = HttpReply::error(400, QStringLiteral("offset 参数无效，应为不小于 0 的整数"));
            return false;
        }
    }
    return true;
}

JsonText ListPage::json(const char* key, bool withPaging) const {
    JsonText j;
    j.add(key, items).add("total", total);
    if (withPaging) {
        j.add("limit", limit).add("offset", offset);
    }
    return j;
}

// Prepares the service without opening a port; that is left to start(). _planCode is read from
// _options, because the parameter has been moved from by then, so _options must be declared before
// it in the class.
DevService::DevService(DevServiceOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _planCode(_options.planCode) {
    _clock.start();
    // With no token configured a random one is made, and controlToken() is the way to learn it.
    _controlToken = _options.controlToken.isEmpty() ? randomText(32) : _options.controlToken;
    if (!findPlan(_planCode)) {
        _planCode = QStringLiteral("medium");
    }
    // Single shot with a 100 ms wait, so changes that come close together can share one write of
    // the state.
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(100);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { saveState(); });

    ReleaseRecord release;
    release.version = QStringLiteral("1.0.12");
    release.buildNumber = 15;
    release.title = QStringLiteral("潮汐灯芯接收端 1.0.12");
    release.notes = {QStringLiteral("首个公开版本")};
    release.downloadUrl = QStringLiteral("/downloads/tidewick-receiver-1.0.12.exe");
    release.releasedAt = now();
    // The map stores a copy under "app/platform", so the same record can be altered below and
    // stored again for the second platform.
    _releases.emplace(release.app + u'/' + release.platform, release);
    // The Linux program asks for its own platform and is offered the Debian package.
    release.platform = QStringLiteral("linux");
    release.downloadUrl = QStringLiteral("/downloads/tidewick-desktop_1.0.12_amd64.deb");
    _releases.emplace(release.app + u'/' + release.platform, release);
}

DevService::~DevService() {
    // An active timer means a change is not written yet. The timer ends with this object, so the
    // state is saved now.
    if (_saveTimer.isActive()) {
        saveState();
    }
    // Sessions first: their close signals must not reach a half-destroyed service.
    for (auto& [socket, session] : _sessions) {
        // Disconnecting comes before abort(), which emits signals at once; otherwise a slot of
        // this object could run while the loop is still walking _sessions.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    _sessions.clear();
}

// Returns the listening port, or 0 on failure. Calling it again while the service listens changes
// nothing and returns the same port.
quint16 DevService::start() {
    if (_front && _front->isListening()) {
        return _port;
    }
    if (!_options.statePath.isEmpty()) {
        // Objects lie beside the state file: "state.json" gets the folder "state.json.objects",
        // which outlives the process. Without a state path nothing is loaded, and a temporary
        // folder is used that goes away with _memoryStore.
        _objectsDir = _options.statePath + QStringLiteral(".objects");
        if (!loadState()) {
            return 0;
        }
    } else {
        _memoryStore = std::make_unique<QTemporaryDir>();
        if (!_memoryStore->isValid()) {
            _errorString = QStringLiteral("无法创建临时对象存储目录：%1").arg(_memoryStore->errorString());
            return 0;
        }
        _objectsDir = _memoryStore->path();
    }
    if (!QDir().mkpath(_objectsDir)) {
        _errorString = QStringLiteral("无法创建对象存储目录：%1").arg(_objectsDir);
        return 0;
    }

    _http = std::make_unique<QHttpServer>();
    // Routes are in place before the port opens, so the first connection already finds them.
    setUpRoutes();
    auto* front = new FrontServer(
        [this](QTcpSocket* socket, const RequestHead& head) { return routeConnection(socket, head); });
    if (!front->listen(_options.address, _options.port)) {
        _errorString = QStringLiteral("无法监听 %1:%2：%3")
                           .arg(_options.address.toString())
                           .arg(_options.port)
                           .arg(front->errorString());
        // Nothing owns the front server yet at this point, so it is deleted by hand.
        delete front;
        _http.reset();
        return 0;
    }
    _front = front;
    // QHttpServer accepts only a server that is already listening, hence listen() above. On
    // success it becomes the parent of front and deletes it later.
    _http->bind(front);
    // Read back from the socket because a configured port of 0 lets the system choose one.
    _port = front->serverPort();
    connect(_http.get(), &QHttpServer::newWebSocketConnection, this, [this] { acceptSessions(); });
    _ackSweepTimer.setInterval(5000);
    connect(&_ackSweepTimer, &QTimer::timeout, this, [this] { releaseStaleInFlight(); });
    _ackSweepTimer.start();
    // Queues that already exist when the service starts are pumped once here instead of waiting
    // for a later event.
    for (auto& [id, queue] : _pending) {
        Q_UNUSED(queue);
        pump(id);
    }
    return _port;
}

bool DevService::isListening() const {
    return _front && _front->isListening();
}

QString DevService::errorString() const {
    return _errorString;
}

quint16 DevService::port() const {
    return _port;
}

QUrl DevService::baseUrl() const {
    return QUrl(publicBase({}));
}

QString DevService::controlToken() const {
    return _controlToken;
}

qint64 DevService::now() const {
    return QDateTime::currentSecsSinceEpoch();
}

qint64 DevService::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

// Builds the address that clients are told to use. A service bound to a wildcard address has no
// single reachable one, so the Host header the client itself used is taken when it is well formed.
QString DevService::publicBase(const QByteArray& hostHeader) const {
    const QHostAddress& a = _options.address;
    const bool any = a == QHostAddress(QHostAddress::Any) || a == QHostAddress(QHostAddress::AnyIPv4) ||
                     a == QHostAddress(QHostAddress::AnyIPv6);
    if (any) {
        static const QRegularExpression hostPattern(
            QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
        const QString host = QString::fromLatin1(hostHeader);
        if (!host.isEmpty() && hostPattern.match(host).hasMatch()) {
            return QStringLiteral("http://") + host;
        }
        return QStringLiteral("http://127.0.0.1:%1").arg(_port);
    }
    // An IPv6 address needs brackets in a URL, or its colons could not be told from the one before
    // the port.
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        return QStringLiteral("http://[%1]:%2").arg(a.toString()).arg(_port);
    }
    return QStringLiteral("http://%1:%2").arg(a.toString()).arg(_port);
}

void DevService::addRoute(const QString& path, const QByteArray& method, Handler handler, bool prefix) {
    _routes.push_back({path, prefix, method, std::move(handler)});
}

void DevService::setUpRoutes() {
    // Turns a pointer to a member function into a handler bound to this object. The routes are
    // members of the service, so they do not outlive the captured pointer.
    auto bind = [this](HttpReply (DevService::*fn)(const HttpCall&)) {
        return [this, fn](const HttpCall& call) { return (this->*fn)(call); };
    };
    addRoute(QStringLiteral("/api/terminals/register"), "POST", bind(&DevService::registerTerminalCall));
    addRoute(QStringLiteral("/api/agent/deliveries"), "GET", bind(&DevService::deliveriesCall));
    addRoute(QStringLiteral("/api/agent/terminal-config"), "GET", bind(&DevService::terminalConfigCall));
    addRoute(QStringLiteral("/api/agent/terminal-config"), "PATCH",
             bind(&DevService::patchTerminalConfigCall));
    addRoute(QStringLiteral("/api/agent/home-context"), "GET", bind(&DevService::homeContextCall));
    addRoute(QStringLiteral("/api/agent/ai-providers"), "GET", bind(&DevService::aiProvidersCall));
    addRoute(QStringLiteral("/api/agent/mobile-inbox"), "GET", bind(&DevService::inboxListCall));
    addRoute(QStringLiteral("/api/agent/mobile-inbox"), "POST", bind(&DevService::inboxPostCall));
    // A prefix route needs something after its slash: ".../mobile-inbox/5" matches here, while the
    // bare ".../mobile-inbox" belongs to the exact routes above.
    addRoute(QStringLiteral("/api/agent/mobile-inbox/"), "DELETE", bind(&DevService::inboxDeleteCall), true);
    addRoute(QStringLiteral("/api/agent/oss/uploads/prepare"), "POST", bind(&DevService::uploadPrepareCall));
    addRoute(QStringLiteral("/api/agent/oss/uploads/complete"), "POST",
             bind(&DevService::uploadCompleteCall));
    addRoute(QStringLiteral("/api/membership/plans"), "GET", bind(&DevService::plansCall));
    addRoute(QStringLiteral("/api/agent/membership"), "GET", bind(&DevService::membershipCall));
    addRoute(QStringLiteral("/api/agent/usage/stats"), "GET", bind(&DevService::usageStatsCall));
    addRoute(QStringLiteral("/api/app/releases"), "GET", bind(&DevService::releasesCall));
    addRoute(QStringLiteral("/api/agent/feedback"), "GET", bind(&DevService::feedbackListCall));
    addRoute(QStringLiteral("/api/agent/feedback"), "POST", bind(&DevService::feedbackPostCall));

    addRoute(QStringLiteral("/control/pairing-codes"), "POST", bind(&DevService::controlPairingCodeCall));
    addRoute(QStringLiteral("/control/terminals"), "GET", bind(&DevService::controlTerminalsCall));
    addRoute(QStringLiteral("/control/terminals/"), "PATCH", bind(&DevService::controlTerminalCall), true);
    addRoute(QStringLiteral("/control/terminals/"), "POST", bind(&DevService::controlTerminalCall), true);
    addRoute(QStringLiteral("/control/deliveries"), "POST", bind(&DevService::controlSendCall));
    addRoute(QStringLiteral("/control/deliveries"), "GET", bind(&DevService::controlDeliveriesCall));
    addRoute(QStringLiteral("/control/deliveries/"), "GET", bind(&DevService::controlDeliveriesCall), true);
    addRoute(QStringLiteral("/control/acks"), "GET", bind(&DevService::controlAcksCall));
    addRoute(QStringLiteral("/control/uploads/prepare"), "POST", bind(&DevService::controlUploadPrepareCall));
    addRoute(QStringLiteral("/control/membership"), "PUT", bind(&DevService::controlMembershipCall));
    addRoute(QStringLiteral("/control/releases/latest"), "PUT", bind(&DevService::controlReleaseCall));
    addRoute(QStringLiteral("/control/feedback"), "GET", bind(&DevService::controlFeedbackCall));
    addRoute(QStringLiteral("/control/feedback/"), "POST", bind(&DevService::controlFeedbackReplyCall), true);
    addRoute(QStringLiteral("/control/inbox"), "POST", bind(&DevService::controlInboxCall));

    // Only authorised handshakes reach the HTTP server (see refuseHandshake); this route lets it
    // upgrade them. It must not answer.
    _http->route(QStringLiteral("/api/agent/ws"), [](QHttpServerResponder&&) {});
    // Apart from the WebSocket path, QHttpServer knows no routes, so its handler for unmatched
    // requests receives the REST calls. That gives faults, recording and the 404 and 405 replies
    // one common path.
    _http->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        serveHttp(request, std::move(responder));
    });
}

// The first route that fits both path and method wins. Routes that fit the path alone have their
// methods collected: PUT on /api/agent/feedback gives 405 with "Allow: GET, POST", while a path
// that fits no route gives 404.
HttpReply DevService::dispatch(const HttpCall& call) {
    QList<QByteArray> allowed;
    for (const Route& route : _routes) {
        const bool match = route.prefix
                               ? call.path.startsWith(route.path) && call.path.size() > route.path.size()
                               : call.path == route.path;
        if (!match) {
            continue;
        }
        if (route.method == call.method) {
            return route.handler(call);
        }
        allowed.append(route.method);
    }
    if (allowed.isEmpty()) {
        return HttpReply::error(404, QStringLiteral("接口不存在：%1").arg(call.path));
    }
    HttpReply reply =
        HttpReply::error(405, QStringLiteral("不支持的请求方法 %1").arg(QString::fromLatin1(call.method)));
    reply.headers.append({"Allow", allowed.join(", ")});
    return reply;
}

void DevService::serveHttp(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    HttpCall call;
    call.method = methodName(request.method());
    call.path = request.url().path();
    call.query = request.query();
    for (const auto& [name, value] : request.headers()) {
        // Names are stored in lower case because HTTP header names ignore case and lookups such as
        // the one in authorize use lower case.
        call.headers.append({name.toLower(), value});
    }
    call.body = request.body();
    call.remote = request.remoteAddress();

    // The responder can be moved but not copied, while the lambdas below are copied into timers
    // and deferred replies. Sharing it keeps it alive until the last copy is gone.
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    // Becomes null when the socket is deleted, which can happen while a delayed or deferred reply
    // is still on its way.
    QPointer<QTcpSocket> socket = shared->socket();
    // Records the request even if the client has left by now; only the writing is skipped then.
    auto send = [this, shared, socket, call](HttpReply reply) {
        recordRequest(call, reply.status);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        writeReply(*shared, reply);
    };
    auto answer = [this, call, send]() {
        HttpReply reply = dispatch(call);
        if (reply.deferred) {
            // The handler has not finished its answer yet: it receives send and calls it with the
            // final reply later.
            reply.deferred(send);
        } else {
            send(reply);
        }
    };

    // Checked before dispatch, so a failed or dropped request never reaches its handler and
    // changes no state there.
    if (const auto fault = takeFault(call.path)) {
        switch (fault->kind) {
        case FaultKind::Fail:
            send(HttpReply::error(fault->status, fault->error));
            return;
        case FaultKind::Drop:
            // Status 0 marks a request that got no reply.
            recordRequest(call, 0);
            if (socket) {
                socket->abort();
            }
            return;
        case FaultKind::Delay:
            // The handler itself runs after the delay, not just the reply, so it sees the state of
            // that later moment. With this as context, the call is cancelled if the service is
            // destroyed first.
            QTimer::singleShot(fault->delayMs, this, answer);
            return;
        }
    }
    answer();
}

// True means the connection has been dealt with here; false passes it on to QHttpServer. Object
// requests therefore bypass serveHttp, and a WebSocket handshake goes on only when refuseHandshake
// does not refuse it.
bool DevService::routeConnection(QTcpSocket* socket, const RequestHead& head) {
    if (head.path.startsWith(QLatin1StringView("/oss/"))) {
        new StoreExchange(this, socket, head);
        return true;
    }
    if (head.path == QLatin1StringView("/api/agent/ws")) {
        return refuseHandshake(socket, head);
    }
    return false;
}

std::optional<DevService::Fault> DevService::takeFault(const QString& path) {
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        const QString& endpoint = it->first;
        // Matches the endpoint itself or a path below it: "/api/agent/feedback" covers
        // "/api/agent/feedback/7" but not "/api/agent/feedbacks". The index is in range because a
        // path that starts with the endpoint without being equal to it is longer.
        if (path == endpoint || (path.startsWith(endpoint) && path.at(endpoint.size()) == u'/')) {
            // Copied first, since erasing the entry would destroy it. A count of 2 serves two
            // requests: it drops to 1, then to 0, and the entry goes.
            Fault fault = it->second;
            if (--it->second.count <= 0) {
                _faults.erase(it);
            }
            return fault;
        }
    }
    return std::nullopt;
}

void DevService::failNext(const QString& endpoint, int count, int status, const QString& error) {
    // Replaces an earlier fault on the same endpoint, whatever its kind; delayNext and dropNext do
    // the same, so faults on one endpoint do not add up.
    _faults[endpoint] = {FaultKind::Fail, count, status, error, 0};
}

void DevService::delayNext(const QString& endpoint, int count, int delayMs) {
    _faults[endpoint] = {FaultKind::Delay, count, 0, {}, delayMs};
}

void DevService::dropNext(const QString& endpoint, int count) {
    _faults[endpoint] = {FaultKind::Drop, count, 0, {}, 0};
}

void DevService::clearFaults() {
    _faults.clear();
}

void DevService::recordRequest(const HttpCall& call, int status) {
    RequestRecord r;
    r.method = call.method;
    r.path = call.path;
    r.query = call.query.toString(QUrl::FullyEncoded);
    r.headers = call.headers;
    r.body = call.body.left(maxRecordedBody);
    r.status = status;
    _requests.push_back(std::move(r));
    // Drops the oldest records: adding number 1001 removes the first.
    while (qsizetype(_requests.size()) > maxRequestRecords) {
        _requests.pop_front();
    }
}

QList<RequestRecord> DevService::requests() const {
    return QList<RequestRecord>(_requests.begin(), _requests.end());
}

void DevService::clearRequests() {
    _requests.clear();
}

// Returns the terminal's record, or null with a 401 in refusal that the caller has to send.
// Success also updates the time the terminal was last seen.
TerminalRecord* DevService::authorize(const HttpCall& call, HttpReply& refusal) {
    const QString terminalId = call.queryValue(QStringLiteral("terminal_id"));
    if (terminalId.isEmpty()) {
        refusal = HttpReply::error(401, QStringLiteral("缺少终端标识 terminal_id"));
        return nullptr;
    }
    const QByteArray header = call.header("authorization");
    // "bearer " has 7 characters and is compared without regard to case. A header of exactly that
    // length has an empty secret and is refused.
    if (header.size() <= 7 || header.left(7).toLower() != "bearer ") {
        refusal = HttpReply::error(401, QStringLiteral("缺少终端凭证"));
        return nullptr;
    }
    const QString secret = QString::fromUtf8(header.mid(7));
    const auto it = _terminals.find(terminalId);
    // Hash even for unknown terminals so both refusals take the same path.
    const QByteArray presented = hashSecret(secret);
    // An unknown terminal and a wrong secret get the same reply, so the caller cannot tell which
    // of the two it was. Only the hash of the secret is stored, so hashes are compared.
    if (it == _terminals.end() || !sameBytes(presented, it->second.secretHash)) {
        refusal = HttpReply::error(401, QStringLiteral("终端凭证无效，请重新绑定"));
        return nullptr;
    }
    it->second.lastSeenAt = now();
    return &it->second;
}

void DevService::addUsage(qint64 atSeconds, const UsageDay& usage) {
    // Usage is summed per calendar day in local time, so calls at 23:59 and 00:01 count for
    // different days. The first use of a day creates its entry.
    _usage[QDateTime::fromSecsSinceEpoch(atSeconds).date()] += usage;
    scheduleSave();
}

// Both end days are included. Days without an entry add nothing, and a first day after the last
// gives an empty sum.
UsageDay DevService::usageBetween(const QDate& first, const QDate& last) const {
    UsageDay sum;
    for (auto it = _usage.lower_bound(first); it != _usage.end() && it->first <= last; ++it) {
        sum += it->second;
    }
    return sum;
}

QString DevService::objectPath(const QString& objectId) const {
    return QDir(_objectsDir).filePath(objectId);
}

} // namespace tidewick::devservice
