// The control side (the sender command and tests): endpoints under /control and direct hooks.
#include "dev_service.h"

#include "http_types.h"

#include <QJsonArray>
#include <QWebSocket>

namespace tidewick::devservice {

namespace {

// Longest wait a control call may ask for, in milliseconds: 300000 is five minutes, and that exact
// value is still accepted.
constexpr int maxWaitMs = 300000;

// Takes wait_ms from the JSON body when one is passed and from the query string when body is null,
// so a POST ignores a query parameter of that name. A missing query parameter means 0, which is no
// wait, while text such as "abc" clears ok and ends in a 400. waitMs is written just on success
// and refusal just on failure, so the caller must return refusal when this gives false.
bool waitParameter(const HttpCall& call, const QJsonObject* body, int& waitMs, HttpReply& refusal) {
    qint64 wait = 0;
    bool ok = true;
    if (body) {
        ok = readInteger(*body, "wait_ms", wait);
    } else if (call.query.hasQueryItem(QStringLiteral("wait_ms"))) {
        wait = call.queryValue(QStringLiteral("wait_ms")).toLongLong(&ok);
    }
    if (!ok || wait < 0 || wait > maxWaitMs) {
        refusal = HttpReply::error(400, QStringLiteral("wait_ms 应为 0 到 %1 的整数").arg(maxWaitMs));
        return false;
    }
    waitMs = int(wait);
    return true;
}

} // namespace

// Gate that the control endpoints call before they look at the path or body. It compares the whole
// Authorization header with "bearer " plus the control token, and on a mismatch it fills refusal
// with a 401 that the caller returns unchanged.
bool DevService::controlAuthorized(const HttpCall& call, HttpReply& refusal) const {
    const QByteArray header = call.header("authorization");
    const QByteArray expected = "bearer " + _controlToken.toUtf8();
    QByteArray presented = header;
    // The scheme word is matched without regard to case, the token exactly. "Bearer AbC" has 10
    // bytes, so its first 7 become "bearer " and "AbC" stays as sent.
    if (presented.size() > 7) {
        presented.replace(0, 7, presented.left(7).toLower());
    }
    if (!sameBytes(presented, expected)) {
        refusal = HttpReply::error(401, QStringLiteral("控制令牌无效"));
        return false;
    }
    return true;
}

// Default target for requests that name no terminal. It returns an empty string both when no
// terminal is registered and when there are several, so callers must treat empty as "ask for an
// explicit id".
QString DevService::onlyTerminal() const {
    return _terminals.size() == 1 ? _terminals.begin()->first : QString();
}

// ---- direct hooks ----

QString DevService::createPairingCode(int ttlSeconds) {
    QString code;
    do {
        code = randomText(6, QLatin1StringView("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"));
    } while (_pairingCodes.count(code) > 0);
    _pairingCodes[code] = {code, now() + std::max(1, ttlSeconds), false};
    // Codes stay in the map for a day after they expire. One created with a ttl of 600 can go
    // 87000 seconds after its creation, at the next call that makes a code. The iterator must be
    // taken from erase(), since the erased one is no longer valid.
    for (auto it = _pairingCodes.begin(); it != _pairingCodes.end();) {
        it = it->second.expiresAt < now() - 86400 ? _pairingCodes.erase(it) : std::next(it);
    }
    scheduleSave();
    return code;
}

// Creates the terminal or renews the credential of an existing one. An existing record keeps its
// settings and creation time; just the secret hash and the registration time change. Registering
// again with the same secret leaves open sessions running.
void DevService::registerTerminal(const QString& terminalId, const QString& secret) {
    const QByteArray hash = hashSecret(secret);
    auto it = _terminals.find(terminalId);
    if (it == _terminals.end()) {
        TerminalRecord t;
        t.id = terminalId;
        t.createdAt = now();
        t.settings.displayName = QStringLiteral("桌面接收端 %1").arg(terminalId.left(4));
        it = _terminals.emplace(terminalId, t).first;
    } else if (!sameBytes(it->second.secretHash, hash)) {
        // Sessions opened with the old credential end with it.
        closeSockets(terminalId);
    }
    it->second.secretHash = hash;
    it->second.registeredAt = now();
    scheduleSave();
    emit terminalRegistered(terminalId);
}

QStringList DevService::terminalIds() const {
    QStringList ids;
    for (const auto& [id, t] : _terminals) {
        ids.append(id);
    }
    return ids;
}

// Replaces the settings as a whole, so a caller that wants to change one field must start from the
// current settings, as controlTerminalCall does. An unknown terminal is ignored without a signal
// to the caller.
void DevService::setTerminalSettings(const QString& terminalId, const TerminalSettings& settings) {
    const auto it = _terminals.find(terminalId);
    if (it != _terminals.end()) {
        it->second.settings = settings;
        scheduleSave();
    }
}

// Hands out a copy, so changing the result does not alter the stored record; use
// setTerminalSettings for that.
std::optional<TerminalRecord> DevService::terminal(const QString& terminalId) const {
    const auto it = _terminals.find(terminalId);
    if (it == _terminals.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Validates both arguments before it touches any state, so a false result leaves the current plan
// as it was. Each successful call with a paid plan starts a new period at the present moment, even
// if the same plan was already set.
bool DevService::setPlan(const QString& planCode, const QString& billingCycle) {
    const PlanRecord* plan = findPlan(planCode);
    if (!plan || (billingCycle != QLatin1StringView("month") && billingCycle != QLatin1StringView("year"))) {
        return false;
    }
    _planCode = plan->code;
    _billingCycle = billingCycle;
    if (plan->monthlyPriceCents > 0) {
        // Calendar arithmetic, not a fixed number of seconds: a monthly period started on 31
        // January ends on the last day of February at the same time of day.
        const QDateTime start = QDateTime::currentDateTime();
        _periodStart = start.toSecsSinceEpoch();
        _periodEnd = (billingCycle == QLatin1StringView("year") ? start.addYears(1) : start.addMonths(1))
                         .toSecsSinceEpoch();
    } else {
        // A plan without a monthly price has no period, so the bounds left by an earlier paid plan
        // must be cleared here.
        _periodStart = 0;
        _periodEnd = 0;
    }
    scheduleSave();
    return true;
}

QString DevService::planCode() const {
    return _planCode;
}

void DevService::setAiCharsUsed(qint64 chars) {
    _aiCharsUsed = std::max<qint64>(0, chars);
    scheduleSave();
}

// Keeps one release per app and platform, under a key of the form app/platform; a later call for
// the same pair overwrites the earlier entry, even if its build number is lower. A missing release
// time is filled with the current time.
void DevService::setLatestRelease(const ReleaseRecord& release) {
    ReleaseRecord r = release;
    if (r.releasedAt <= 0) {
        r.releasedAt = now();
    }
    _releases[r.app + u'/' + r.platform] = r;
    scheduleSave();
}

// The id in the passed item is ignored and the next number from the counter is assigned. The
// caller's item is not changed, so the returned id is the way to find the stored record.
qint64 DevService::addInboxItem(const InboxItem& item) {
    InboxItem i = item;
    i.id = _nextInboxId++;
    if (i.createdAt <= 0) {
        i.createdAt = now();
    }
    if (i.contentType.isEmpty()) {
        i.contentType = QStringLiteral("text");
    }
    _inbox[i.id] = i;
    scheduleSave();
    return i.id;
}

// The map is ordered by id and ids are handed out in rising order, so walking it backwards gives
// the newest items first.
QList<InboxItem> DevService::inboxItems(const QString& terminalId) const {
    QList<InboxItem> out;
    for (auto it = _inbox.rbegin(); it != _inbox.rend(); ++it) {
        if (it->second.terminalId == terminalId) {
            out.append(it->second);
        }
    }
    return out;
}

QList<FeedbackRecord> DevService::feedback() const {
    QList<FeedbackRecord> out;
    for (auto it = _feedback.rbegin(); it != _feedback.rend(); ++it) {
        out.append(it->second);
    }
    return out;
}

bool DevService::replyFeedback(qint64 feedbackId, const QString& reply) {
    const auto it = _feedback.find(feedbackId);
    if (it == _feedback.end()) {
        return false;
    }
    it->second.reply = reply;
    it->second.repliedAt = now();
    it->second.updatedAt = it->second.repliedAt;
    scheduleSave();
    return true;
}

// Calls done exactly once: at once if there is nothing to wait for, otherwise when finishDelivery
// runs the waiter or the timeout passes, whichever comes first. done gets no result, so it must
// look at the delivery itself to learn whether it finished. An unknown id counts as nothing to
// wait for.
void DevService::waitForDelivery(qint64 id, int timeoutMs, std::function<void()> done) {
    const auto it = _deliveries.find(id);
    if (timeoutMs <= 0 || it == _deliveries.end() || it->second.status == QLatin1StringView("success") ||
        it->second.status == QLatin1StringView("failed")) {
        done();
        return;
    }
    // The waiter map and the timer each hold their own copy of the lambda, so the flag has to be
    // shared through a pointer. A plain bool captured by value would let both copies call done and
    // answer the same request twice.
    auto fired = std::make_shared<bool>(false);
    auto once = [fired, done = std::move(done)] {
        if (!*fired) {
            *fired = true;
            done();
        }
    };
    // After a timeout this entry stays in the map until the delivery finishes; the flag then turns
    // the late call into a no-op.
    _deliveryWaiters.emplace(id, once);
    QTimer::singleShot(timeoutMs, this, once);
}

// ---- control endpoints ----

HttpReply DevService::controlPairingCodeCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    qint64 ttl = 600;
    if (!call.body.trimmed().isEmpty()) {
        QJsonObject body;
        if (!jsonBody(call, body, refusal)) {
            return refusal;
        }
        if (!readInteger(body, "ttl_seconds", ttl) || ttl < 1 || ttl > 86400) {
            return HttpReply::error(400, QStringLiteral("ttl_seconds 应为 1 到 86400 的整数"));
        }
    }
    const QString code = createPairingCode(int(ttl));
    return HttpReply::json(201,
                           JsonText().add("code", code).add("expires_at", _pairingCodes[code].expiresAt));
}

HttpReply DevService::controlTerminalsCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QList<JsonText> terminals;
    for (const auto& [id, t] : _terminals) {
        terminals.append(JsonText()
                             .add("terminal_id", id)
                             .add("display_name", t.settings.displayName)
                             .add("open_sockets", openSocketCount(id))
                             .add("created_at", t.createdAt)
                             .add("registered_at", t.registeredAt)
                             .add("last_seen_at", t.lastSeenAt));
    }
    return HttpReply::json(200, JsonText().add("terminals", terminals));
}

// Serves two routes on one terminal: POST <id>/disconnect and PATCH <id>. The terminal is looked
// up before the route is checked, so an unknown id gives "no such terminal" even when the rest of
// the path is wrong too.
HttpReply DevService::controlTerminalCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    // For "/control/terminals/ab12/disconnect" this yields "ab12" and "disconnect". value(0) gives
    // an empty string instead of failing if the list had no such element.
    const QStringList parts = call.path.mid(QStringLiteral("/control/terminals/").size()).split(u'/');
    const auto it = _terminals.find(parts.value(0));
    if (it == _terminals.end()) {
        return HttpReply::error(404, QStringLiteral("终端不存在"));
    }
    QJsonObject body;
    if (!call.body.trimmed().isEmpty() && !jsonBody(call, body, refusal)) {
        return refusal;
    }
    if (call.method == "POST" && parts.size() == 2 && parts[1] == QLatin1StringView("disconnect")) {
        bool abort = false;
        if (!readFlag(body, "abort", abort)) {
            return HttpReply::error(400, QStringLiteral("abort 必须是布尔值"));
        }
        return HttpReply::json(200, JsonText().add("closed", closeSockets(it->first, abort)));
    }
    if (call.method != "PATCH" || parts.size() != 1) {
        return HttpReply::error(404, QStringLiteral("接口不存在：%1").arg(call.path));
    }
    // Edits a copy of the current settings, so fields that are not sent keep their value, and a
    // type error in a later field discards the changes read before it.
    TerminalSettings s = it->second.settings;
    if (!readText(body, "display_name", s.displayName) ||
        !readText(body, "paste_shortcut", s.pasteShortcut) || !readFlag(body, "auto_enter", s.autoEnter) ||
        !readFlag(body, "trim_whitespace", s.trimWhitespace) ||
        !readText(body, "text_case_mode", s.textCaseMode)) {
        return HttpReply::error(400, QStringLiteral("终端设置的字段类型不正确"));
    }
    setTerminalSettings(it->first, s);
    // The iterator is still valid here because setTerminalSettings assigns into the existing
    // record, so this shows the settings as just stored.
    return HttpReply::json(200, JsonText().add("terminal", it->second.configJson()));
}

// Validates the request, picks the terminal, optionally attaches an uploaded file, then queues the
// paste. Everything that can be refused is checked before queuePaste, so an error answer means
// that nothing was queued.
HttpReply DevService::controlSendCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    PasteRequest paste;
    QString shortcut;
    bool autoEnter = true;
    QString token;
    int waitMs = 0;
    if (!readText(body, "terminal_id", paste.terminalId) || !readText(body, "body", paste.body) ||
        !readText(body, "content_type", paste.contentType) || !readText(body, "file_name", paste.fileName) ||
        !readInteger(body, "file_size", paste.fileSize) ||
        !readText(body, "download_url", paste.downloadUrl) || !readText(body, "paste_shortcut", shortcut) ||
        !readFlag(body, "auto_enter", autoEnter) || !readText(body, "upload_token", token)) {
        return HttpReply::error(400, QStringLiteral("发送请求的字段类型不正确"));
    }
    if (!waitParameter(call, &body, waitMs, refusal)) {
        return refusal;
    }
    // Leaving out terminal_id works just while exactly one terminal is registered. With none or
    // several the request is refused, and the message gives the current count.
    if (paste.terminalId.isEmpty()) {
        paste.terminalId = onlyTerminal();
        if (paste.terminalId.isEmpty()) {
            return HttpReply::error(
                400,
                QStringLiteral("请用 terminal_id 指定终端（当前已绑定 %1 个终端）").arg(_terminals.size()));
        }
    }
    if (_terminals.find(paste.terminalId) == _terminals.end()) {
        return HttpReply::error(404, QStringLiteral("终端不存在：%1").arg(paste.terminalId));
    }
    // The optional fields are set just when the request carries a value. Left unset, they make
    // queuePaste use the terminal's own settings; copying the local defaults, such as autoEnter =
    // true, would override those settings on every send.
    if (hasValue(body, "paste_shortcut")) {
        paste.pasteShortcut = shortcut;
    }
    if (hasValue(body, "auto_enter")) {
        paste.autoEnter = autoEnter;
    }
    // An upload token turns the paste into a file delivery. Just tickets with an empty terminalId
    // are considered, so a token that belongs to a terminal's own upload does not match here.
    if (!token.isEmpty()) {
        UploadTicket* ticket = nullptr;
        for (auto& [objectId, t] : _tickets) {
            if (t.terminalId.isEmpty() && sameBytes(t.token.toUtf8(), token.toUtf8())) {
                ticket = &t;
            }
        }
        const auto object = ticket ? _objects.find(ticket->objectId) : _objects.end();
        // An unknown token, an upload that has not arrived and a vanished object all get the same
        // 409. The null test must come first, since ticket is dereferenced right after it.
        if (!ticket || !ticket->uploaded || object == _objects.end()) {
            return HttpReply::error(409, QStringLiteral("文件尚未上传完成"));
        }
        ticket->completed = true;
        // The stored object's type, name, size and link replace whatever the request gave in those
        // fields, so the frame describes the file that was really uploaded.
        paste.contentType = object->second.mimeType;
        paste.fileName = object->second.fileName;
        paste.fileSize = object->second.size;
        paste.downloadUrl = downloadUrl(publicBase(call.header("host")), object->second);
    }
    if (paste.contentType.isEmpty()) {
        paste.contentType = QStringLiteral("text");
    }
    _lastSenderIp = call.remote.toString();
    const qint64 id = queuePaste(paste);
    HttpReply reply;
    // The paste is already queued at this point; the deferred part just decides when the answer
    // goes out. A timeout therefore cancels nothing: the reply is still 201 and carries the
    // delivery's status at that moment. With wait_ms 0 it goes out immediately.
    reply.deferred = [this, id, waitMs](std::function<void(HttpReply)> send) {
        waitForDelivery(id, waitMs, [this, id, send] {
            send(HttpReply::json(201, JsonText().add("delivery", _deliveries[id].controlJson())));
        });
    };
    return reply;
}

HttpReply DevService::controlDeliveriesCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    if (call.path.startsWith(QLatin1StringView("/control/deliveries/"))) {
        bool ok = false;
        const qint64 id = call.path.section(u'/', -1).toLongLong(&ok);
        if (!ok || _deliveries.find(id) == _deliveries.end()) {
            return HttpReply::error(404, QStringLiteral("投递不存在"));
        }
        int waitMs = 0;
        if (!waitParameter(call, nullptr, waitMs, refusal)) {
            return refusal;
        }
        HttpReply reply;
        reply.deferred = [this, id, waitMs](std::function<void(HttpReply)> send) {
            waitForDelivery(id, waitMs, [this, id, send] {
                send(HttpReply::json(200, JsonText().add("delivery", _deliveries[id].controlJson())));
            });
        };
        return reply;
    }
    const QString terminalId = call.queryValue(QStringLiteral("terminal_id"));
    const std::optional<ListPage> page = listPage(
        call, 50, 2000, newestValues(_deliveries),
        [&](const DeliveryRecord& d) { return terminalId.isEmpty() || d.terminalId == terminalId; },
        [](const DeliveryRecord& d) { return d.controlJson(); }, refusal);
    if (!page) {
        return refusal;
    }
    return HttpReply::json(200, page->json("deliveries", false));
}

HttpReply DevService::controlAcksCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    const QString terminalId = call.queryValue(QStringLiteral("terminal_id"));
    const std::optional<ListPage> page = listPage(
        call, 50, 20000, newestItems(_acks),
        [&](const AckRecord& a) { return terminalId.isEmpty() || a.terminalId == terminalId; },
        [](const AckRecord& a) { return a.toJson(); }, refusal);
    if (!page) {
        return refusal;
    }
    return HttpReply::json(200, page->json("acks", false));
}

// First step of sending a file from the control side: the ticket returned here leads to an upload,
// and its token is then passed to controlSendCall as upload_token.
HttpReply DevService::controlUploadPrepareCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    QString fileName;
    QString mimeType = QStringLiteral("application/octet-stream");
    // Zero is a valid size for an empty file, so "not given" needs a negative start value that the
    // check below rejects.
    qint64 size = -1;
    if (!readText(body, "file_name", fileName) || !readText(body, "mime_type", mimeType) ||
        !readInteger(body, "file_size", size)) {
        return HttpReply::error(400, QStringLiteral("上传请求的字段类型不正确"));
    }
    fileName = fileName.trimmed();
    if (fileName.isEmpty() || size < 0 || mimeType.isEmpty()) {
        return HttpReply::error(400, QStringLiteral("需要 file_name 与 file_size"));
    }
    // The empty first argument names no terminal; controlSendCall looks for its upload token among
    // tickets whose terminalId is empty.
    const UploadTicket& ticket = makeTicket({}, fileName, size, mimeType);
    return HttpReply::json(200, ticketJson(ticket, publicBase(call.header("host"))));
}

HttpReply DevService::controlMembershipCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    QString code;
    QString cycle = QStringLiteral("month");
    if (!readText(body, "plan_code", code) || !readText(body, "billing_cycle", cycle)) {
        return HttpReply::error(400, QStringLiteral("plan_code 和 billing_cycle 必须是文本"));
    }
    if (!setPlan(code, cycle)) {
        return HttpReply::error(400, QStringLiteral("未知的会员方案或计费周期：%1 / %2").arg(code, cycle));
    }
    return HttpReply::json(200, JsonText().add("membership", membershipJson()));
}

HttpReply DevService::controlReleaseCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    ReleaseRecord r;
    // Starts below zero so that a request without build_number is refused, while build 0 stays
    // valid.
    r.buildNumber = -1;
    if (!readText(body, "app", r.app) || !readText(body, "platform", r.platform) ||
        !readText(body, "version", r.version) || !readInteger(body, "build_number", r.buildNumber) ||
        !readText(body, "title", r.title) || !readText(body, "download_url", r.downloadUrl) ||
        !readFlag(body, "force_update", r.forceUpdate)) {
        return HttpReply::error(400, QStringLiteral("版本信息的字段类型不正确"));
    }
    // A missing or null notes field means no notes. Anything else must be an array made up of
    // strings; one element of another type rejects the whole release before it is stored.
    const QJsonValue notes = body.value(QLatin1StringView("notes"));
    if (!notes.isUndefined() && !notes.isNull()) {
        if (!notes.isArray()) {
            return HttpReply::error(400, QStringLiteral("notes 必须是文本数组"));
        }
        for (const QJsonValue& n : notes.toArray()) {
            if (!n.isString()) {
                return HttpReply::error(400, QStringLiteral("notes 必须是文本数组"));
            }
            r.notes.append(n.toString());
        }
    }
    if (r.version.trimmed().isEmpty() || r.buildNumber < 0) {
        return HttpReply::error(400, QStringLiteral("需要 version 与不小于 0 的 build_number"));
    }
    setLatestRelease(r);
    return HttpReply::json(200, JsonText().add("latest", _releases[r.app + u'/' + r.platform].toJson()));
}

HttpReply DevService::controlFeedbackCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QList<JsonText> items;
    for (const FeedbackRecord& f : feedback()) {
        items.append(f.toJson());
    }
    return HttpReply::json(200, JsonText().add("items", items).add("total", qint64(items.size())));
}

// Expects "<id>/reply" after the prefix. The number's parse result is not acted on until the body
// has been checked, so a bad id with an empty reply gets the 400 for the reply, not the 404.
HttpReply DevService::controlFeedbackReplyCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    const QStringList parts = call.path.mid(QStringLiteral("/control/feedback/").size()).split(u'/');
    bool ok = false;
    const qint64 id = parts.value(0).toLongLong(&ok);
    if (parts.size() != 2 || parts[1] != QLatin1StringView("reply")) {
        return HttpReply::error(404, QStringLiteral("接口不存在：%1").arg(call.path));
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    QString reply;
    if (!readText(body, "reply", reply) || reply.trimmed().isEmpty()) {
        return HttpReply::error(400, QStringLiteral("回复内容不能为空"));
    }
    // ok must be tested first: a failed parse leaves id at 0, which must not be used for a lookup.
    // The reply is stored trimmed.
    if (!ok || !replyFeedback(id, reply.trimmed())) {
        return HttpReply::error(404, QStringLiteral("反馈不存在"));
    }
    return HttpReply::json(200, JsonText().add("item", _feedback[id].toJson()));
}

// Adds a record to a terminal's inbox without creating a delivery, so nothing is pushed over the
// socket by this call.
HttpReply DevService::controlInboxCall(const HttpCall& call) {
    HttpReply refusal;
    if (!controlAuthorized(call, refusal)) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    InboxItem item;
    if (!readText(body, "terminal_id", item.terminalId) || !readText(body, "body", item.body) ||
        !readText(body, "content_type", item.contentType) || !readText(body, "file_name", item.fileName) ||
        !readInteger(body, "file_size", item.fileSize) || !readText(body, "download_url", item.downloadUrl)) {
        return HttpReply::error(400, QStringLiteral("下发记录的字段类型不正确"));
    }
    // If no single terminal can be chosen, the id stays empty and the lookup below answers 404,
    // unlike controlSendCall, which answers 400.
    if (item.terminalId.isEmpty()) {
        item.terminalId = onlyTerminal();
    }
    if (_terminals.find(item.terminalId) == _terminals.end()) {
        return HttpReply::error(404, QStringLiteral("终端不存在：%1").arg(item.terminalId));
    }
    const qint64 id = addInboxItem(item);
    return HttpReply::json(201, JsonText().add("item", _inbox[id].toJson()));
}

} // namespace tidewick::devservice
