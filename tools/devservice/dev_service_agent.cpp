// The REST endpoints that the receiver calls.
#include "dev_service.h"

#include "http_types.h"

#include <QRegularExpression>
#include <QUrl>

namespace tidewick::devservice {

namespace {

// Answers the receiver's REST calls from the maps that DevService holds. Apart from pairing, the
// plan catalogue and the release lookup, a handler starts with authorize, which yields the calling
// terminal or fills the refusal to send back. Handlers that write check plan rights and fields
// first and change data last, so a refused call leaves the data as it was. Pairing comes before
// the authorized calls because it creates the terminal record. A file upload runs from prepare,
// which issues a ticket, through the object store to complete, which turns the ticket into an
// inbox item. Inbox posts and completed uploads add to the usage days that membership and
// statistics read back.
struct AiProvider {
    qint64 id;
    const char* name;
};

// Serves both as the list offered by aiProvidersCall and as the set of ids that
// patchTerminalConfigCall accepts, so an entry added or removed here changes both.
constexpr AiProvider aiProviders[] = {
    {1, "通用大模型"},
    {2, "轻量快速模型"},
    {3, "自定义兼容接口"},
};

// The LL suffix makes the product 64-bit; 4 GiB is 4294967296, which does not fit a 32-bit int.
// The 413 text in uploadPrepareCall states the same limit and has to change with it.
constexpr qint64 maxUploadBytes = 4LL * 1024 * 1024 * 1024;
constexpr qint64 ticketLifetimeSeconds = 3600;

QString maskedPhone(const QString& phone) {
    // Below seven characters the first three and last four would overlap and repeat digits, so
    // such a number is returned unmasked.
    if (phone.size() < 7) {
        return phone;
    }
    // 13800008000 becomes 138****8000. The four stars are fixed and do not show how many digits
    // were left out.
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

// The key is plain ASCII, but kind is Chinese text in UTF-8 and has to be decoded as such.
HttpReply typeError(const char* key, const char* kind) {
    return HttpReply::error(
        400, QStringLiteral("%1 必须是%2").arg(QLatin1StringView(key), QString::fromUtf8(kind)));
}

} // namespace

// Needs no authorization, because the terminal gets its credentials only here. The pairing code is
// the proof instead, and it works once.
HttpReply DevService::registerTerminalCall(const HttpCall& call) {
    QJsonObject body;
    HttpReply refusal;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    QString code;
    QString terminalId;
    QString secret;
    if (!readText(body, "code", code) || !readText(body, "terminal_id", terminalId) ||
        !readText(body, "secret", secret)) {
        return HttpReply::error(400, QStringLiteral("code、terminal_id、secret 必须是文本"));
    }
    // Lets a user type the code in lower case or with stray spaces: " ab12 " is looked up as
    // "AB12". The keys of _pairingCodes must therefore be upper case.
    code = code.trimmed().toUpper();
    if (code.isEmpty()) {
        return HttpReply::error(400, QStringLiteral("匹配码不能为空"));
    }
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!idPattern.match(terminalId).hasMatch()) {
        return HttpReply::error(
            400, QStringLiteral("终端标识无效：只能由 1 到 64 个字母、数字、下划线或连字符组成"));
    }
    static const QRegularExpression secretPattern(QStringLiteral("^[\\x21-\\x7e]{8,256}$"));
    if (!secretPattern.match(secret).hasMatch()) {
        return HttpReply::error(400, QStringLiteral("终端凭证无效：需要 8 到 256 个可见 ASCII 字符"));
    }
    const auto codeIt = _pairingCodes.find(code);
    if (codeIt == _pairingCodes.end()) {
        return HttpReply::error(400, QStringLiteral("匹配码无效，请在手机端重新生成"));
    }
    // Tested before expiry, so a code that is both used and expired is reported as used.
    if (codeIt->second.used) {
        return HttpReply::error(400, QStringLiteral("匹配码已被使用，请在手机端重新生成"));
    }
    // The comparison is strict: a code is still accepted during the second that equals expiresAt.
    if (codeIt->second.expiresAt < now()) {
        return HttpReply::error(400, QStringLiteral("匹配码已过期，请在手机端重新生成"));
    }
    // Spent only after all the checks have passed, so a request with a malformed id or secret does
    // not cost the user the code.
    codeIt->second.used = true;
    registerTerminal(terminalId, secret);
    // Read after registerTerminal, which has to have stored the record by now; operator[] would
    // otherwise insert an empty one. The reply takes the display name from the stored settings.
    const TerminalRecord& t = _terminals[terminalId];
    return HttpReply::json(
        201, JsonText().add("terminal",
                            JsonText().add("terminal_id", t.id).add("display_name", t.settings.displayName)));
}

HttpReply DevService::deliveriesCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    const std::optional<ListPage> page = listPage(
        call, 50, 2000, newestValues(_deliveries),
        [&](const DeliveryRecord& d) { return d.terminalId == terminal->id; },
        [](const DeliveryRecord& d) { return d.agentJson(); }, refusal);
    if (!page) {
        return refusal;
    }
    return HttpReply::json(200, page->json("deliveries", true));
}

HttpReply DevService::terminalConfigCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    return HttpReply::json(200, JsonText().add("terminal", terminal->configJson()));
}

// Changes only the AI settings that the body names. New values are gathered in locals and written
// together once they have all been checked, so an error in the last field does not leave the
// earlier ones applied.
HttpReply DevService::patchTerminalConfigCall(const HttpCall& call) {
    HttpReply refusal;
    TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    // The plan is checked before the fields: with a limit of zero the answer is 403 whatever the
    // body contains. findPlan's result is used without a null test here and in the other handlers,
    // so _planCode must name a plan of the catalogue.
    if (findPlan(_planCode)->aiOptimizeCharLimit <= 0) {
        return HttpReply::error(403, QStringLiteral("当前会员不支持 AI 文字优化校正"));
    }
    // The locals start from the stored values, so a field left out of the body is written back
    // unchanged.
    bool enabled = terminal->aiOptimizeEnabled;
    bool semantic = terminal->aiSemanticFriendly;
    qint64 provider = terminal->aiProviderId;
    QString key;
    if (!readFlag(body, "ai_optimize_enabled", enabled)) {
        return typeError("ai_optimize_enabled", "布尔值");
    }
    if (!readFlag(body, "ai_semantic_friendly", semantic)) {
        return typeError("ai_semantic_friendly", "布尔值");
    }
    if (!readInteger(body, "ai_provider_id", provider)) {
        return typeError("ai_provider_id", "数字");
    }
    if (!readText(body, "ai_api_key", key)) {
        return typeError("ai_api_key", "文本");
    }
    // The id is checked only when the body sends one. A stored id that is not in the table thus
    // does not block a change to the other settings.
    if (hasValue(body, "ai_provider_id")) {
        const bool known = std::any_of(std::begin(aiProviders), std::end(aiProviders),
                                       [provider](const AiProvider& p) { return p.id == provider; });
        if (!known) {
            return HttpReply::error(400, QStringLiteral("AI 服务商不存在：%1").arg(provider));
        }
    }
    terminal->aiOptimizeEnabled = enabled;
    terminal->aiSemanticFriendly = semantic;
    terminal->aiProviderId = provider;
    // Only the fact that a key was given is kept; the key text is dropped at the end of the call.
    // A blank or missing key leaves the flag alone, so this call can set it but not clear it.
    if (!key.trimmed().isEmpty()) {
        terminal->aiApiKeySet = true;
    }
    scheduleSave();
    return HttpReply::json(200, JsonText().add("terminal", terminal->configJson()));
}

// Combines account data, which is shared by all terminals, with the caller's own display name. The
// phone number goes into this reply in its masked form.
HttpReply DevService::homeContextCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    const PlanRecord* plan = findPlan(_planCode);
    return HttpReply::json(200, JsonText()
                                    .add("sender_phone", maskedPhone(_accountPhone))
                                    .add("sender_ip", _lastSenderIp)
                                    .add("terminal_name", terminal->settings.displayName)
                                    .add("membership_name", plan->name)
                                    .add("membership_code", plan->code));
}

HttpReply DevService::aiProvidersCall(const HttpCall& call) {
    HttpReply refusal;
    if (!authorize(call, refusal)) {
        return refusal;
    }
    QList<JsonText> providers;
    // Uses the same test as patchTerminalConfigCall, so providers are offered exactly when that
    // call would let one be chosen. Other plans get status 200 with an empty list, not an error.
    if (findPlan(_planCode)->aiOptimizeCharLimit > 0) {
        for (const AiProvider& p : aiProviders) {
            providers.append(JsonText().add("id", p.id).add("provider_name", p.name));
        }
    }
    return HttpReply::json(200, JsonText().add("providers", providers));
}

HttpReply DevService::inboxListCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    const std::optional<ListPage> page = listPage(
        call, 20, 100, newestValues(_inbox), [&](const InboxItem& i) { return i.terminalId == terminal->id; },
        [](const InboxItem& i) { return i.toJson(); }, refusal);
    if (!page) {
        return refusal;
    }
    return HttpReply::json(200, page->json("items", true));
}

// Sends text from the terminal to the phone's inbox and counts it as one downlink message.
HttpReply DevService::inboxPostCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    const PlanRecord* plan = findPlan(_planCode);
    if (!plan->allowDownlink) {
        return HttpReply::error(403, QStringLiteral("当前会员不支持下发文本到手机"));
    }
    QString text;
    if (!readText(body, "body", text)) {
        return typeError("body", "文本");
    }
    // Trimming comes before both length checks, so text of spaces alone is refused as empty and
    // surrounding blanks do not count towards the plan's limit.
    text = text.trimmed();
    if (text.isEmpty()) {
        return HttpReply::error(400, QStringLiteral("下发正文不能为空"));
    }
    // QString::size counts UTF-16 units, so a character outside the basic plane, such as most
    // emoji, uses two of the allowed number.
    if (text.size() > plan->messageBodyLimit) {
        return HttpReply::error(
            400, QStringLiteral("正文超过当前会员的字数上限（%1 字）").arg(plan->messageBodyLimit));
    }
    InboxItem item;
    item.terminalId = terminal->id;
    item.body = text;
    // The id is assigned inside addInboxItem, and the local item does not receive it. That is why
    // the reply is built from the stored entry.
    const qint64 id = addInboxItem(item);
    UsageDay usage;
    // Usage is recorded here by the handler; membershipJson later shows it in the day's message
    // count.
    usage.downlinkCount = 1;
    addUsage(now(), usage);
    return HttpReply::json(201, JsonText().add("item", _inbox[id].toJson()));
}

HttpReply DevService::inboxDeleteCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    bool ok = false;
    // Takes the last path segment: ".../mobile-inbox/12" gives 12. Text, a number too large for 64
    // bits or an empty segment after a trailing slash clears ok and leads to the 400 below.
    const qint64 id = call.path.section(u'/', -1).toLongLong(&ok);
    if (!ok || id < 1) {
        return HttpReply::error(400, QStringLiteral("下发记录编号无效"));
    }
    const auto it = _inbox.find(id);
    // An item of another terminal gets the same 404 as a missing one, so the caller cannot tell
    // the two apart. Deleting the same item twice gives 404 the second time.
    if (it == _inbox.end() || it->second.terminalId != terminal->id) {
        return HttpReply::error(404, QStringLiteral("下发记录不存在"));
    }
    _inbox.erase(it);
    scheduleSave();
    return HttpReply::json(200, JsonText().add("ok", true).add("id", id));
}

// Creates the permission to upload one object. The object id becomes part of the upload URL, the
// signature goes into a request header, and the token is what uploadCompleteCall later looks for.
UploadTicket& DevService::makeTicket(const QString& terminalId, const QString& fileName, qint64 size,
                                     const QString& mimeType) {
    UploadTicket ticket;
    ticket.token = randomText(40);
    ticket.objectId = randomText(32);
    ticket.signature = randomText(40);
    ticket.terminalId = terminalId;
    ticket.fileName = fileName;
    ticket.mimeType = mimeType;
    ticket.declaredSize = size;
    ticket.expiresAt = now() + ticketLifetimeSeconds;
    scheduleSave();
    // Keyed by object id. The returned reference points into the std::map, where it survives the
    // insertion of other tickets and ends when this entry is erased.
    return _tickets[ticket.objectId] = ticket;
}

// Gives the uploader what it needs for the PUT: the address, the method and the headers to send.
// The token is for the completing call and is not among those headers.
JsonText DevService::ticketJson(const UploadTicket& ticket, const QString& base) const {
    return JsonText()
        .add("upload_token", ticket.token)
        .add("upload_url", base + QStringLiteral("/oss/upload/") + ticket.objectId)
        .add("method", "PUT")
        .add("headers",
             JsonText().add("Content-Type", ticket.mimeType).add("X-Upload-Signature", ticket.signature))
        .add("expires_at", ticket.expiresAt);
}

QString DevService::downloadUrl(const QString& base, const StoredObject& object) const {
    // The file name is percent-encoded, including any slash, so it stays a single path segment: "a
    // b/c.txt" becomes "a%20b%2Fc.txt".
    return base + QStringLiteral("/oss/files/") + object.id + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(object.fileName));
}

// First step of an upload: checks the plan and the announced file, then issues a ticket. No inbox
// item exists until uploadCompleteCall succeeds.
HttpReply DevService::uploadPrepareCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    if (!findPlan(_planCode)->allowUpload) {
        return HttpReply::error(403, QStringLiteral("当前会员不支持上传文件"));
    }
    QString purpose;
    QString fileName;
    QString mimeType = QStringLiteral("application/octet-stream");
    // Minus one marks a size that was not sent. Zero is a real size, so an empty file passes the
    // checks below.
    qint64 size = -1;
    if (!readText(body, "purpose", purpose) || !readText(body, "file_name", fileName) ||
        !readText(body, "mime_type", mimeType)) {
        return HttpReply::error(400, QStringLiteral("purpose、file_name、mime_type 必须是文本"));
    }
    if (!readInteger(body, "file_size", size)) {
        return typeError("file_size", "整数");
    }
    if (purpose != QLatin1StringView("mobile_inbox_file")) {
        return HttpReply::error(400, QStringLiteral("不支持的上传用途：%1").arg(purpose));
    }
    fileName = fileName.trimmed();
    if (fileName.isEmpty() || fileName.size() > 255) {
        return HttpReply::error(400, QStringLiteral("文件名不能为空，且不能超过 255 个字符"));
    }
    if (size < 0) {
        return HttpReply::error(400, QStringLiteral("缺少文件大小 file_size"));
    }
    // A file of exactly 4 GiB is still accepted.
    if (size > maxUploadBytes) {
        return HttpReply::error(413, QStringLiteral("文件过大，单个文件不能超过 4 GiB"));
    }
    // Allows just type and subtype. A value with parameters, such as "text/plain; charset=utf-8",
    // is refused because of the semicolon and the space. The accepted value is handed back as the
    // Content-Type header in the ticket.
    static const QRegularExpression mimePattern(QStringLiteral("^[A-Za-z0-9.+-]+/[A-Za-z0-9.+-]+$"));
    if (!mimePattern.match(mimeType).hasMatch()) {
        return HttpReply::error(400, QStringLiteral("mime_type 无效：%1").arg(mimeType));
    }
    const UploadTicket& ticket = makeTicket(terminal->id, fileName, size, mimeType);
    return HttpReply::json(200, ticketJson(ticket, publicBase(call.header("host"))));
}

// Last step of an upload: exchanges the token of a finished upload for an inbox item with a
// download link.
HttpReply DevService::uploadCompleteCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    QString token;
    if (!readText(body, "upload_token", token)) {
        return typeError("upload_token", "文本");
    }
    if (token.isEmpty()) {
        return HttpReply::error(400, QStringLiteral("缺少 upload_token"));
    }
    UploadTicket* ticket = nullptr;
    // Tickets are keyed by object id, not by token, so they have to be searched. The terminal must
    // match as well; another terminal's token ends in the 404 below.
    for (auto& [objectId, t] : _tickets) {
        if (sameBytes(t.token.toUtf8(), token.toUtf8()) && t.terminalId == terminal->id) {
            ticket = &t;
        }
    }
    if (!ticket) {
        return HttpReply::error(404, QStringLiteral("上传凭证不存在"));
    }
    if (ticket->completed) {
        return HttpReply::error(409, QStringLiteral("该上传已完成，不能重复提交"));
    }
    const auto object = _objects.find(ticket->objectId);
    // Both conditions are needed: the ticket has to be marked as uploaded, and the object has to
    // exist because its size and name are read below.
    if (!ticket->uploaded || object == _objects.end()) {
        return HttpReply::error(409, QStringLiteral("文件尚未上传完成"));
    }
    // From here on a repeated call is answered with 409, so one upload yields one inbox item and
    // is counted once.
    ticket->completed = true;
    InboxItem item;
    item.terminalId = terminal->id;
    item.contentType = ticket->mimeType;
    item.fileName = ticket->fileName;
    // Uses the size of the stored object, not the one declared in uploadPrepareCall; the usage
    // bytes below follow it.
    item.fileSize = object->second.size;
    item.downloadUrl = downloadUrl(publicBase(call.header("host")), object->second);
    const qint64 id = addInboxItem(item);
    UsageDay usage;
    usage.downlinkCount = 1;
    usage.downlinkBytes = item.fileSize;
    addUsage(now(), usage);
    return HttpReply::json(201, JsonText().add("item", _inbox[id].toJson()));
}

// Needs no authorization: the catalogue is the same for all callers and holds no account data.
HttpReply DevService::plansCall(const HttpCall&) {
    QList<JsonText> plans;
    for (const PlanRecord& p : planCatalogue()) {
        plans.append(p.toJson());
    }
    return HttpReply::json(200, JsonText().add("plans", plans));
}

JsonText DevService::membershipJson() const {
    const PlanRecord& plan = *findPlan(_planCode);
    const QDate today = QDate::currentDate();
    const UsageDay day = usageBetween(today, today);
    const UsageDay month = usageBetween(QDate(today.year(), today.month(), 1), today);
    JsonText j;
    j.add("plan_code", plan.code).add("plan_name", plan.name).add("billing_cycle", _billingCycle);
    return plan.writeTerms(j)
        .add("period_start", _periodStart)
        .add("period_end", _periodEnd)
        .add("message_used_today", day.uplinkCount + day.downlinkCount)
        .add("message_uplink_today", day.uplinkCount)
        .add("message_downlink_today", day.downlinkCount)
        .add("traffic_used_month", month.uplinkBytes + month.downlinkBytes)
        .add("traffic_uplink_month", month.uplinkBytes)
        .add("traffic_downlink_month", month.downlinkBytes)
        .add("terminal_used", qint64(_terminals.size()))
        .add("ai_optimize_chars_used", _aiCharsUsed)
        .add("exclusive_support_wechat",
             plan.allowExclusiveSupport ? QStringLiteral("tidewick_support") : QString());
}

HttpReply DevService::membershipCall(const HttpCall& call) {
    HttpReply refusal;
    if (!authorize(call, refusal)) {
        return refusal;
    }
    return HttpReply::json(200, JsonText().add("membership", membershipJson()));
}

// Turns period and date into a first and last day, both included, and sums the usage between them.
// The date format depends on the period: yyyy-MM-dd, yyyy-MM or yyyy. Without a date the current
// day, month or year is used.
HttpReply DevService::usageStatsCall(const HttpCall& call) {
    HttpReply refusal;
    if (!authorize(call, refusal)) {
        return refusal;
    }
    // Only a missing period falls back to "day"; one that is present but empty matches no branch
    // and gets 400. An empty date, in contrast, counts as missing.
    const QString period = call.query.hasQueryItem(QStringLiteral("period"))
                               ? call.queryValue(QStringLiteral("period"))
                               : QStringLiteral("day");
    const QString date = call.queryValue(QStringLiteral("date"));
    const QDate today = QDate::currentDate();
    QDate first;
    QDate last;
    QString label;
    if (period == QLatin1StringView("day")) {
        first = date.isEmpty() ? today : QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        last = first;
        // An unparsable date still gets a label here, but the validity check after the branches
        // refuses the call before it is used.
        label = QStringLiteral("%1 年 %2 月 %3 日").arg(first.year()).arg(first.month()).arg(first.day());
    } else if (period == QLatin1StringView("month")) {
        first = date.isEmpty() ? QDate(today.year(), today.month(), 1)
                               : QDate::fromString(date, QStringLiteral("yyyy-MM"));
        // The day before the first of the next month is the month's last day, whatever its length:
        // 2024-02 gives 2024-03-01 and then 2024-02-29.
        last = first.isValid() ? first.addMonths(1).addDays(-1) : QDate();
        label = QStringLiteral("%1 年 %2 月").arg(first.year()).arg(first.month());
    } else if (period == QLatin1StringView("year")) {
        static const QRegularExpression yearPattern(QStringLiteral("^[0-9]{4}$"));
        // The pattern demands exactly four digits, since toInt alone would also take forms such as
        // "+999". Zero stands for a bad year and leaves first invalid, so "24" and "0000" both end
        // in the 400 below.
        const int year =
            date.isEmpty() ? today.year() : (yearPattern.match(date).hasMatch() ? date.toInt() : 0);
        first = year > 0 ? QDate(year, 1, 1) : QDate();
        last = first.isValid() ? QDate(year, 12, 31) : QDate();
        label = QStringLiteral("%1 年").arg(year);
    } else {
        return HttpReply::error(400, QStringLiteral("period 参数无效，应为 day、month 或 year"));
    }
    if (!first.isValid()) {
        return HttpReply::error(400, QStringLiteral("date 参数无效：%1").arg(date));
    }
    const UsageDay sum = usageBetween(first, last);
    const JsonText stats = JsonText()
                               .add("period", period)
                               .add("label", label)
                               .add("start_at", first.startOfDay().toSecsSinceEpoch())
                               .add("end_at", last.addDays(1).startOfDay().toSecsSinceEpoch())
                               .add("uplink_count", sum.uplinkCount)
                               .add("downlink_count", sum.downlinkCount)
                               .add("total_count", sum.uplinkCount + sum.downlinkCount)
                               .add("attachment_bytes", sum.uplinkBytes + sum.downlinkBytes)
                               .add("uplink_attachment_bytes", sum.uplinkBytes)
                               .add("downlink_attachment_bytes", sum.downlinkBytes)
                               .add("bandwidth_bytes", sum.bandwidthBytes);
    return HttpReply::json(200, JsonText().add("stats", stats));
}

// Needs no authorization. Looks up the one release stored for an app and platform; with neither
// given the key is "receiver/windows".
HttpReply DevService::releasesCall(const HttpCall& call) {
    QString app = call.queryValue(QStringLiteral("app"));
    QString platform = call.queryValue(QStringLiteral("platform"));
    if (app.isEmpty()) {
        app = QStringLiteral("receiver");
    }
    if (platform.isEmpty()) {
        platform = QStringLiteral("windows");
    }
    const auto it = _releases.find(app + u'/' + platform);
    if (it == _releases.end()) {
        // Having no release is a normal answer: status 200 with latest null and an empty list.
        return HttpReply::json(200, JsonText().addNull("latest").add("items", QList<JsonText>{}));
    }
    // Works on a copy, so the stored link stays relative and is completed anew for the host named
    // in each request.
    ReleaseRecord release = it->second;
    if (release.downloadUrl.startsWith(u'/')) {
        release.downloadUrl = publicBase(call.header("host")) + release.downloadUrl;
    }
    return HttpReply::json(
        200, JsonText().add("latest", release.toJson()).add("items", QList<JsonText>{release.toJson()}));
}

HttpReply DevService::feedbackListCall(const HttpCall& call) {
    HttpReply refusal;
    if (!authorize(call, refusal)) {
        return refusal;
    }
    const auto newestFirst = newestValues(_feedback);
    const std::optional<ListPage> page = listPage(
        call, 20, 100, newestFirst, [](const FeedbackRecord&) { return true; },
        [](const FeedbackRecord& f) { return f.toJson(); }, refusal);
    if (!page) {
        return refusal;
    }
    // The contact of the newest feedback that gave one, else the account's phone.
    QString defaultContact;
    for (const FeedbackRecord& f : newestFirst) {
        if (!f.contact.isEmpty()) {
            defaultContact = f.contact;
            break;
        }
    }
    if (defaultContact.isEmpty()) {
        defaultContact = _accountPhone;
    }
    return HttpReply::json(200, page->json("items", true).add("default_contact", defaultContact));
}

// Stores feedback under the caller's terminal. The content is required, while the contact may be
// empty; feedbackListCall skips empty contacts when it picks a default.
HttpReply DevService::feedbackPostCall(const HttpCall& call) {
    HttpReply refusal;
    const TerminalRecord* terminal = authorize(call, refusal);
    if (!terminal) {
        return refusal;
    }
    QJsonObject body;
    if (!jsonBody(call, body, refusal)) {
        return refusal;
    }
    QString contact;
    QString content;
    if (!readText(body, "contact", contact) || !readText(body, "content", content)) {
        return HttpReply::error(400, QStringLiteral("contact 和 content 必须是文本"));
    }
    contact = contact.trimmed();
    content = content.trimmed();
    // The checks run on the trimmed texts, and those are what is stored. Lengths are in UTF-16
    // units, as in inboxPostCall.
    if (content.isEmpty()) {
        return HttpReply::error(400, QStringLiteral("反馈内容不能为空"));
    }
    if (content.size() > 2000) {
        return HttpReply::error(400, QStringLiteral("反馈内容不能超过 2000 字"));
    }
    if (contact.size() > 100) {
        return HttpReply::error(400, QStringLiteral("联系方式不能超过 100 字"));
    }
    FeedbackRecord record;
    record.id = _nextFeedbackId++;
    record.terminalId = terminal->id;
    record.contact = contact;
    record.content = content;
    record.createdAt = now();
    // Copied instead of reading the clock again, so the two times of a new entry are equal even
    // when a second passes in between.
    record.updatedAt = record.createdAt;
    _feedback[record.id] = record;
    scheduleSave();
    return HttpReply::json(201, JsonText().add("item", record.toJson()));
}

} // namespace tidewick::devservice
