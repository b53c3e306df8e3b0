#pragma once

// Stand-in relay service for running the receiver, integration tests and benchmarks.
//
// One port serves the REST API, the session WebSocket at /api/agent/ws, the object store
// (/oss/upload/<object>, /oss/files/<object>/<name>) and the control endpoints (/control/...,
// protected by the control token). Start it in-process on port 0 on the caller's event loop:
//
//     tidewick::devservice::DevService service({.port = 0});
//     const quint16 port = service.start();          // 0 on failure, see errorString()
//     const QString code = service.createPairingCode();
//
// Direct hooks for tests (all synchronous, on the service's thread):
//   createPairingCode, registerTerminal          pairing without / with a code
//   queueText, queueFile, queuePaste             queue a delivery; pushed at once when the terminal
//                                                is connected, else when it connects
//   acks, deliveries, delivery                   what the terminal acknowledged, and the deliveries
//   openSocketCount, closeSockets                sessions per terminal; close them (server drop)
//   setPlan, setLatestRelease, addInboxItem,     service data that the receiver reads
//   inboxItems, feedback, replyFeedback,
//   setTerminalSettings, setAiCharsUsed
//   failNext, delayNext, dropNext, clearFaults   make the next N answers of an endpoint fail,
//                                                come late or break off (time-out tests)
//   requests                                     the requests received (method, path, headers, body)
//   setPushWindow, setNextDeliveryId             push pipelining; large delivery ids
// Signals: ackReceived, socketConnected, socketDisconnected, terminalRegistered, pastePushed.

#include "front_server.h"
#include "records.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class QTemporaryDir;
class QWebSocket;

namespace tidewick::devservice {

class FrontServer;
struct RequestHead;
class StoreExchange;

struct DevServiceOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8790;
    // JSON file that keeps the data across restarts (written atomically); empty keeps it in memory.
    QString statePath;
    // Empty: a random token is made at start.
    QString controlToken;
    // The account's plan when there is no saved state.
    QString planCode = QStringLiteral("medium");
};

// A paste that the phone sends to a terminal. Unset shortcut and Enter take the terminal's settings.
struct PasteRequest {
    QString terminalId;
    QString body;
    QString contentType = QStringLiteral("text");
    QString fileName;
    qint64 fileSize = 0;
    QString downloadUrl;
    std::optional<QString> pasteShortcut;
    std::optional<bool> autoEnter;
};

struct RequestRecord {
    QByteArray method;
    QString path;
    QString query;
    HeaderPairs headers;
    QByteArray body;
    int status = 0;
};

enum class FaultKind {
    Fail,  // answer with the given status and {"error": text}
    Delay, // answer normally after the delay
    Drop,  // close the connection without answering
};

struct HttpCall;
struct HttpReply;

class DevService final : public QObject {
    Q_OBJECT

public:
    explicit DevService(DevServiceOptions options = {}, QObject* parent = nullptr);
    ~DevService() override;

    // Loads the state file (if any) and listens. Returns the bound port, 0 on failure.
    quint16 start();
    bool isListening() const;
    QString errorString() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    QString controlToken() const;

    // Pairing.
    QString createPairingCode(int ttlSeconds = 600);
    // Registers (or re-registers) a terminal directly, as a valid code would.
    void registerTerminal(const QString& terminalId, const QString& secret);
    QStringList terminalIds() const;
    void setTerminalSettings(const QString& terminalId, const TerminalSettings& settings);
    std::optional<TerminalRecord> terminal(const QString& terminalId) const;

    // Deliveries. Each returns the new delivery id, or 0 when the terminal is unknown.
    qint64 queuePaste(const PasteRequest& paste);
    qint64 queueText(const QString& terminalId, const QString& body,
                     std::optional<QString> pasteShortcut = {}, std::optional<bool> autoEnter = {});
    // Stores the bytes in the object store and queues a file delivery that links to them.
    qint64 queueFile(const QString& terminalId, const QString& fileName, const QByteArray& content);
    QList<AckRecord> acks() const;
    // Newest first; all terminals when terminalId is empty.
    QList<DeliveryRecord> deliveries(const QString& terminalId = {}) const;
    std::optional<DeliveryRecord> delivery(qint64 id) const;
    void setNextDeliveryId(qint64 id);
    // How many pushed deliveries may wait for their acknowledgement at once (default 1).
    void setPushWindow(int window);

    // Sessions.
    int openSocketCount(const QString& terminalId) const;
    // Closes every session of the terminal: a close handshake, or a reset when abort is true.
    int closeSockets(const QString& terminalId, bool abort = false);

    // Account data.
    bool setPlan(const QString& planCode, const QString& billingCycle = QStringLiteral("month"));
    QString planCode() const;
    void setAiCharsUsed(qint64 chars);
    void setLatestRelease(const ReleaseRecord& release);
    qint64 addInboxItem(const InboxItem& item);
    QList<InboxItem> inboxItems(const QString& terminalId) const;
    QList<FeedbackRecord> feedback() const;
    bool replyFeedback(qint64 feedbackId, const QString& reply);

    // Fault injection. An endpoint is a path such as "/api/agent/deliveries"; it also covers the
    // paths below it ("/api/agent/mobile-inbox" covers ".../12"); "/oss" covers the object store
    // and "/api/agent/ws" the session handshake (Fail and Drop only).
    void failNext(const QString& endpoint, int count = 1, int status = 500,
                  const QString& error = QStringLiteral("服务暂时不可用"));
    void delayNext(const QString& endpoint, int count, int delayMs);
    void dropNext(const QString& endpoint, int count = 1);
    void clearFaults();

    // Requests received, oldest first (the last 1000; object-store bodies are not kept).
    QList<RequestRecord> requests() const;
    void clearRequests();

    // Writes the state file now (it is otherwise written shortly after each change).
    bool saveState();

signals:
    void ackReceived(qint64 deliveryId, bool ok, const QString& error);
    void socketConnected(const QString& terminalId);
    void socketDisconnected(const QString& terminalId);
    void terminalRegistered(const QString& terminalId);
    void pastePushed(const QString& terminalId, qint64 deliveryId);

private:
    friend class StoreExchange;

    struct Fault {
        FaultKind kind = FaultKind::Fail;
        int count = 0;
        int status = 500;
        QString error;
        int delayMs = 0;
    };
    struct Session {
        QWebSocket* socket = nullptr;
        QString terminalId;
        quint64 sequence = 0;
        QSet<qint64> inFlight;
    };
    using Handler = std::function<HttpReply(const HttpCall&)>;
    struct Route {
        QString path;
        bool prefix = false;
        QByteArray method;
        Handler handler;
    };

    // dev_service.cpp: plumbing.
    void setUpRoutes();
    void addRoute(const QString& path, const QByteArray& method, Handler handler, bool prefix = false);
    void serveHttp(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    HttpReply dispatch(const HttpCall& call);
    bool routeConnection(QTcpSocket* socket, const RequestHead& head);
    std::optional<Fault> takeFault(const QString& path);
    void recordRequest(const HttpCall& call, int status);
    QString publicBase(const QByteArray& hostHeader) const;
    void scheduleSave();
    bool loadState();
    QString objectPath(const QString& objectId) const;
    qint64 now() const;
    qint64 nowMs() const;
    // Checks "Authorization: Bearer" against the terminal named by the query's terminal_id.
    TerminalRecord* authorize(const HttpCall& call, HttpReply& refusal);
    void addUsage(qint64 atSeconds, const UsageDay& usage);
    UsageDay usageBetween(const QDate& first, const QDate& last) const;

    // dev_service_agent.cpp: the receiver's REST endpoints.
    HttpReply registerTerminalCall(const HttpCall& call);
    HttpReply deliveriesCall(const HttpCall& call);
    HttpReply terminalConfigCall(const HttpCall& call);
    HttpReply patchTerminalConfigCall(const HttpCall& call);
    HttpReply homeContextCall(const HttpCall& call);
    HttpReply aiProvidersCall(const HttpCall& call);
    HttpReply inboxListCall(const HttpCall& call);
    HttpReply inboxPostCall(const HttpCall& call);
    HttpReply inboxDeleteCall(const HttpCall& call);
    HttpReply uploadPrepareCall(const HttpCall& call);
    HttpReply uploadCompleteCall(const HttpCall& call);
    HttpReply plansCall(const HttpCall& call);
    HttpReply membershipCall(const HttpCall& call);
    HttpReply usageStatsCall(const HttpCall& call);
    HttpReply releasesCall(const HttpCall& call);
    HttpReply feedbackListCall(const HttpCall& call);
    HttpReply feedbackPostCall(const HttpCall& call);
    JsonText membershipJson() const;
    UploadTicket& makeTicket(const QString& terminalId, const QString& fileName, qint64 size,
                             const QString& mimeType);
    JsonText ticketJson(const UploadTicket& ticket, const QString& base) const;
    QString downloadUrl(const QString& base, const StoredObject& object) const;

    // dev_service_control.cpp: the sender's endpoints.
    bool controlAuthorized(const HttpCall& call, HttpReply& refusal) const;
    HttpReply controlPairingCodeCall(const HttpCall& call);
    HttpReply controlTerminalsCall(const HttpCall& call);
    HttpReply controlTerminalCall(const HttpCall& call);
    HttpReply controlSendCall(const HttpCall& call);
    HttpReply controlDeliveriesCall(const HttpCall& call);
    HttpReply controlAcksCall(const HttpCall& call);
    HttpReply controlUploadPrepareCall(const HttpCall& call);
    HttpReply controlMembershipCall(const HttpCall& call);
    HttpReply controlReleaseCall(const HttpCall& call);
    HttpReply controlFeedbackCall(const HttpCall& call);
    HttpReply controlFeedbackReplyCall(const HttpCall& call);
    HttpReply controlInboxCall(const HttpCall& call);
    void waitForDelivery(qint64 id, int timeoutMs, std::function<void()> done);
    QString onlyTerminal() const;

    // dev_service_session.cpp: the WebSocket session.
    bool refuseHandshake(QTcpSocket* socket, const RequestHead& head);
    void acceptSessions();
    void onFrame(Session* session, const QString& text);
    void onAck(Session* session, const QJsonObject& frame);
    void endSession(QWebSocket* socket);
    void pump(const QString& terminalId);
    Session* activeSession(const QString& terminalId);
    qint64 createDelivery(DeliveryRecord record);
    void finishDelivery(DeliveryRecord& record, bool ok, const QString& error);
    void releaseStaleInFlight();
    qint64 monotonicNs() const;

    DevServiceOptions _options;
    std::unique_ptr<QHttpServer> _http;
    FrontServer* _front = nullptr;
    QString _errorString;
    QString _controlToken;
    quint16 _port = 0;
    std::unique_ptr<QTemporaryDir> _memoryStore;
    QString _objectsDir;
    QTimer _saveTimer;
    QTimer _ackSweepTimer;
    quint64 _sessionSequence = 0;
    QElapsedTimer _clock;
    qint64 _clockBaseMs = 0;

    std::vector<Route> _routes;
    std::map<QString, Fault> _faults;
    std::deque<RequestRecord> _requests;

    // Data.
    std::map<QString, TerminalRecord> _terminals;
    std::map<QString, PairingCodeRecord> _pairingCodes;
    std::map<qint64, DeliveryRecord> _deliveries;
    std::map<QString, std::deque<qint64>> _pending;
    std::deque<AckRecord> _acks;
    std::map<qint64, InboxItem> _inbox;
    std::map<qint64, FeedbackRecord> _feedback;
    std::map<QString, ReleaseRecord> _releases;
    std::map<QString, UploadTicket> _tickets;
    std::map<QString, StoredObject> _objects;
    std::map<QDate, UsageDay> _usage;
    QString _planCode;
    QString _billingCycle = QStringLiteral("month");
    qint64 _periodStart = 0;
    qint64 _periodEnd = 0;
    qint64 _aiCharsUsed = 0;
    QString _accountPhone = QStringLiteral("13800008000");
    QString _lastSenderIp;
    qint64 _nextDeliveryId = 1;
    qint64 _nextInboxId = 1;
    qint64 _nextFeedbackId = 1;
    int _pushWindow = 1;

    std::map<QWebSocket*, std::unique_ptr<Session>> _sessions;
    std::multimap<qint64, std::function<void()>> _deliveryWaiters;
};

} // namespace tidewick::devservice
