#include "core/service_models.h"

#include "core/errors.h"
#include "core/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

void checkInt(const QJsonObject& json, QLatin1StringView key) {
    (void)json::readInt(json, key);
}
void checkFlag(const QJsonObject& json, QLatin1StringView key) {
    (void)json::readFlag(json, key);
}

// The text form of one release note: a text as it is, anything else as its compact JSON text
// (a number in decimal, null as "null").
QString noteText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

} // namespace

// ---- TwTerminalConfig ----

TwTerminalConfig TwTerminalConfig::fromTerminalJson(const QJsonObject& json) {
    TwTerminalConfig c;
    c.displayName = json::readText(json, "display_name"_L1);
    c.textCaseMode = json::readText(json, "text_case_mode"_L1, u"default"_s);
    c.pasteShortcut = json::readText(json, "paste_shortcut"_L1, u"ctrl_shift_v"_s);
    c.autoEnter = json::readFlag(json, "auto_enter"_L1, true);
    c.trimWhitespace = json::readFlag(json, "trim_whitespace"_L1, true);
    c.aiOptimizeEnabled = json::readFlag(json, "ai_optimize_enabled"_L1);
    c.aiProviderId = json::readInt(json, "ai_provider_id"_L1);
    c.aiSemanticFriendly = json::readFlag(json, "ai_semantic_friendly"_L1);
    return c;
}

QJsonObject TwTerminalConfig::toJson() const {
    return QJsonObject{
        {"display_name"_L1, displayName},       {"text_case_mode"_L1, textCaseMode},
        {"paste_shortcut"_L1, pasteShortcut},   {"auto_enter"_L1, autoEnter},
        {"trim_whitespace"_L1, trimWhitespace}, {"ai_optimize_enabled"_L1, aiOptimizeEnabled},
        {"ai_provider_id"_L1, aiProviderId},    {"ai_semantic_friendly"_L1, aiSemanticFriendly},
    };
}

TwTerminalConfig TwTerminalConfig::copyWith(const Changes& c) const {
    TwTerminalConfig next = *this;
    if (c.displayName)
        next.displayName = *c.displayName;
    if (c.textCaseMode)
        next.textCaseMode = *c.textCaseMode;
    if (c.pasteShortcut)
        next.pasteShortcut = *c.pasteShortcut;
    if (c.autoEnter)
        next.autoEnter = *c.autoEnter;
    if (c.trimWhitespace)
        next.trimWhitespace = *c.trimWhitespace;
    if (c.aiOptimizeEnabled)
        next.aiOptimizeEnabled = *c.aiOptimizeEnabled;
    if (c.aiProviderId)
        next.aiProviderId = *c.aiProviderId;
    if (c.aiSemanticFriendly)
        next.aiSemanticFriendly = *c.aiSemanticFriendly;
    return next;
}

// ---- TwAIProviderOption ----

TwAIProviderOption TwAIProviderOption::fromJson(const QJsonObject& json) {
    TwAIProviderOption o;
    o.id = json::readInt(json, "id"_L1);
    o.providerName = json::readText(json, "provider_name"_L1);
    return o;
}

QJsonObject TwAIProviderOption::toJson() const {
    return QJsonObject{{"id"_L1, id}, {"provider_name"_L1, providerName}};
}

// ---- AgentHomeContext ----

AgentHomeContext AgentHomeContext::fromJson(const QJsonObject& json) {
    AgentHomeContext c;
    c.senderPhone = json::readText(json, "sender_phone"_L1);
    c.senderIp = json::readText(json, "sender_ip"_L1);
    c.terminalName = json::readText(json, "terminal_name"_L1);
    c.membershipName = json::readText(json, "membership_name"_L1, u"免费版"_s);
    json::checkText(json, "membership_code"_L1);
    return c;
}

QJsonObject AgentHomeContext::toJson() const {
    return QJsonObject{
        {"sender_phone"_L1, senderPhone},
        {"sender_ip"_L1, senderIp},
        {"terminal_name"_L1, terminalName},
        {"membership_name"_L1, membershipName},
    };
}

QString AgentHomeContext::senderSummary() const {
    const QString phone = senderPhone.isEmpty() ? u"—"_s : senderPhone;
    const QString ip = senderIp.isEmpty() ? u"—"_s : senderIp;
    return phone + u'\n' + ip;
}

// ---- MobileInboxEntry ----

MobileInboxEntry MobileInboxEntry::fromJson(const QJsonObject& json) {
    MobileInboxEntry e;
    e.id = json::readInt(json, "id"_L1);
    e.body = json::readText(json, "body"_L1);
    e.createdAt = json::readInt(json, "created_at"_L1);
    e.contentType = json::readText(json, "content_type"_L1, u"text"_s);
    e.fileName = json::readText(json, "file_name"_L1);
    e.fileSize = json::readInt(json, "file_size"_L1);
    e.downloadUrl = json::readText(json, "download_url"_L1);
    return e;
}

QJsonObject MobileInboxEntry::toJson() const {
    return QJsonObject{
        {"id"_L1, id},
        {"body"_L1, body},
        {"created_at"_L1, createdAt},
        {"content_type"_L1, contentType},
        {"file_name"_L1, fileName},
        {"file_size"_L1, fileSize},
        {"download_url"_L1, downloadUrl},
    };
}

// ---- PlanRights ----

PlanRights PlanRights::fromJson(const QJsonObject& json) {
    PlanRights r;
    r.dailyMessageLimit = json::readInt(json, "daily_message_limit"_L1);
    r.messageBodyLimit = json::readInt(json, "message_body_limit"_L1);
    r.terminalLimit = json::readInt(json, "terminal_limit"_L1);
    r.allowUpload = json::readFlag(json, "allow_upload"_L1);
    r.allowDownlink = json::readFlag(json, "allow_downlink"_L1);
    r.allowExclusiveSupport = json::readFlag(json, "allow_exclusive_support"_L1);
    r.aiOptimizeCharLimit = json::readInt(json, "ai_optimize_char_limit"_L1);
    r.monthlyTrafficBytes = json::readInt(json, "monthly_traffic_bytes"_L1);
    return r;
}

void PlanRights::writeTo(QJsonObject& json) const {
    json.insert("daily_message_limit"_L1, dailyMessageLimit);
    json.insert("message_body_limit"_L1, messageBodyLimit);
    json.insert("terminal_limit"_L1, terminalLimit);
    json.insert("allow_upload"_L1, allowUpload);
    json.insert("allow_downlink"_L1, allowDownlink);
    json.insert("allow_exclusive_support"_L1, allowExclusiveSupport);
    json.insert("ai_optimize_char_limit"_L1, aiOptimizeCharLimit);
    json.insert("monthly_traffic_bytes"_L1, monthlyTrafficBytes);
}

// ---- TwMembershipPlan ----

TwMembershipPlan TwMembershipPlan::fromJson(const QJsonObject& json) {
    TwMembershipPlan p;
    p.code = json::readText(json, "code"_L1, u"free"_s);
    p.name = json::readText(json, "name"_L1, u"免费版"_s);
    p.monthlyPriceCents = json::readInt(json, "monthly_price_cents"_L1);
    p.yearlyPriceCents = json::readInt(json, "yearly_price_cents"_L1);
    // The rights one by one: a plan lists allow_priority_custom among them, and of several keys of a
    // wrong type the first in this order is the one reported.
    p.rights.dailyMessageLimit = json::readInt(json, "daily_message_limit"_L1);
    p.rights.messageBodyLimit = json::readInt(json, "message_body_limit"_L1);
    p.rights.terminalLimit = json::readInt(json, "terminal_limit"_L1);
    p.rights.allowUpload = json::readFlag(json, "allow_upload"_L1);
    p.rights.allowDownlink = json::readFlag(json, "allow_downlink"_L1);
    p.rights.allowExclusiveSupport = json::readFlag(json, "allow_exclusive_support"_L1);
    p.allowPriorityCustom = json::readFlag(json, "allow_priority_custom"_L1);
    p.rights.aiOptimizeCharLimit = json::readInt(json, "ai_optimize_char_limit"_L1);
    p.rights.monthlyTrafficBytes = json::readInt(json, "monthly_traffic_bytes"_L1);
    checkFlag(json, "allow_ai_semantic_optimize"_L1);
    return p;
}

QJsonObject TwMembershipPlan::toJson() const {
    QJsonObject json{
        {"code"_L1, code},
        {"name"_L1, name},
        {"monthly_price_cents"_L1, monthlyPriceCents},
        {"yearly_price_cents"_L1, yearlyPriceCents},
        {"allow_priority_custom"_L1, allowPriorityCustom},
    };
    rights.writeTo(json);
    return json;
}

// ---- TwMembershipStatus ----

namespace {

// `primary` when it is present and not null, else `secondary`; both follow the text rule.
QString readTextWithFallback(const QJsonObject& json, QLatin1StringView primary, QLatin1StringView secondary,
                             const QString& fallback) {
    if (const auto value = json::readOptionalText(json, primary)) {
        return *value;
    }
    return json::readText(json, secondary, fallback);
}

} // namespace

TwMembershipStatus TwMembershipStatus::fromJson(const QJsonObject& json) {
    TwMembershipStatus s;
    s.code = readTextWithFallback(json, "plan_code"_L1, "code"_L1, u"free"_s);
    s.name = readTextWithFallback(json, "plan_name"_L1, "name"_L1, u"免费版"_s);
    s.rights = PlanRights::fromJson(json);
    s.periodStart = json::readInt(json, "period_start"_L1);
    s.periodEnd = json::readInt(json, "period_end"_L1);
    s.messageUsedToday = json::readInt(json, "message_used_today"_L1);
    s.messageDownlinkToday = json::readInt(json, "message_downlink_today"_L1);
    s.messageUplinkToday =
        json.contains("message_uplink_today"_L1) || json.contains("message_downlink_today"_L1)
            ? json::readInt(json, "message_uplink_today"_L1)
            : s.messageUsedToday;
    s.trafficUsedMonth = json::readInt(json, "traffic_used_month"_L1);
    s.trafficDownlinkMonth = json::readInt(json, "traffic_downlink_month"_L1);
    s.trafficUplinkMonth =
        json.contains("traffic_uplink_month"_L1) || json.contains("traffic_downlink_month"_L1)
            ? json::readInt(json, "traffic_uplink_month"_L1)
            : s.trafficUsedMonth;
    s.terminalUsed = json::readInt(json, "terminal_used"_L1);
    s.aiOptimizeCharsUsed = json::readInt(json, "ai_optimize_chars_used"_L1);
    s.exclusiveSupportWechat = json::readText(json, "exclusive_support_wechat"_L1);
    checkInt(json, "monthly_price_cents"_L1);
    checkInt(json, "yearly_price_cents"_L1);
    checkFlag(json, "allow_priority_custom"_L1);
    checkFlag(json, "allow_ai_semantic_optimize"_L1);
    json::checkText(json, "billing_cycle"_L1);
    return s;
}

QJsonObject TwMembershipStatus::toJson() const {
    QJsonObject json{
        {"plan_code"_L1, code},
        {"plan_name"_L1, name},
        {"period_start"_L1, periodStart},
        {"period_end"_L1, periodEnd},
        {"message_used_today"_L1, messageUsedToday},
        {"message_uplink_today"_L1, messageUplinkToday},
        {"message_downlink_today"_L1, messageDownlinkToday},
        {"traffic_used_month"_L1, trafficUsedMonth},
        {"traffic_uplink_month"_L1, trafficUplinkMonth},
        {"traffic_downlink_month"_L1, trafficDownlinkMonth},
        {"terminal_used"_L1, terminalUsed},
        {"ai_optimize_chars_used"_L1, aiOptimizeCharsUsed},
        {"exclusive_support_wechat"_L1, exclusiveSupportWechat},
    };
    rights.writeTo(json);
    return json;
}

// ---- TwUsageStats ----

TwUsageStats TwUsageStats::fromJson(const QJsonObject& json) {
    TwUsageStats u;
    u.uplinkCount = json::readInt(json, "uplink_count"_L1);
    u.downlinkCount = json::readInt(json, "downlink_count"_L1);
    u.attachmentBytes = json::readInt(json, "attachment_bytes"_L1);
    u.uplinkAttachmentBytes = json::readInt(json, "uplink_attachment_bytes"_L1);
    u.downlinkAttachmentBytes = json::readInt(json, "downlink_attachment_bytes"_L1);
    u.bandwidthBytes = json::readInt(json, "bandwidth_bytes"_L1);
    json::checkText(json, "period"_L1);
    json::checkText(json, "label"_L1);
    checkInt(json, "start_at"_L1);
    checkInt(json, "end_at"_L1);
    checkInt(json, "total_count"_L1);
    return u;
}

QJsonObject TwUsageStats::toJson() const {
    return QJsonObject{
        {"uplink_count"_L1, uplinkCount},
        {"downlink_count"_L1, downlinkCount},
        {"attachment_bytes"_L1, attachmentBytes},
        {"uplink_attachment_bytes"_L1, uplinkAttachmentBytes},
        {"downlink_attachment_bytes"_L1, downlinkAttachmentBytes},
        {"bandwidth_bytes"_L1, bandwidthBytes},
    };
}

// ---- AppRelease / AppReleaseFeed ----

AppRelease AppRelease::fromJson(const QJsonObject& json) {
    AppRelease r;
    r.version = json::readText(json, "version"_L1);
    r.buildNumber = json::readInt(json, "build_number"_L1);
    for (const auto& note : json::readArrayLenient(json, "notes"_L1)) {
        r.notes.append(noteText(note));
    }
    r.downloadUrl = json::readText(json, "download_url"_L1);
    json::checkText(json, "app"_L1);
    json::checkText(json, "platform"_L1);
    json::checkText(json, "released_at"_L1);
    json::checkText(json, "title"_L1);
    checkFlag(json, "force_update"_L1);
    return r;
}

QJsonObject AppRelease::toJson() const {
    return QJsonObject{
        {"version"_L1, version},
        {"build_number"_L1, buildNumber},
        {"notes"_L1, QJsonArray::fromStringList(notes)},
        {"download_url"_L1, downloadUrl},
    };
}

AppReleaseFeed AppReleaseFeed::fromJson(const QJsonObject& json) {
    const QJsonValue latest = json.value("latest"_L1);
    AppRelease release = AppRelease::fromJson(latest.isObject() ? latest.toObject() : QJsonObject());
    // Every listed release must read cleanly, although only the latest one is kept.
    (void)readObjectElements<AppRelease>(json::readArrayLenient(json, "items"_L1), AppRelease::fromJson);
    return AppReleaseFeed{std::move(release)};
}

QJsonObject AppReleaseFeed::toJson() const {
    return QJsonObject{{"latest"_L1, latest.toJson()}};
}

// ---- OSSUploadPrepare ----

OSSUploadPrepare OSSUploadPrepare::fromJson(const QJsonObject& json) {
    const QJsonValue token = json.value("upload_token"_L1);
    const QJsonValue url = json.value("upload_url"_L1);
    if (!token.isString() || token.toString().isEmpty() || !url.isString() || url.toString().isEmpty()) {
        throw ReceiverException(u"无效上传凭证"_s);
    }
    const QUrl address(url.toString(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        throw ReceiverException(u"无效上传凭证"_s);
    }
    Headers headers;
    const QJsonObject given = json.value("headers"_L1).toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (it.value().isString()) {
            headers.append({it.key(), it.value().toString()});
        }
    }
    return OSSUploadPrepare{token.toString(), url.toString(), std::move(headers)};
}

// ---- FeedbackItem ----

FeedbackItem FeedbackItem::fromJson(const QJsonObject& json) {
    FeedbackItem f;
    f.contact = json::readText(json, "contact"_L1);
    f.content = json::readText(json, "content"_L1);
    f.reply = json::readText(json, "reply"_L1);
    f.createdAt = json::readInt(json, "created_at"_L1);
    checkInt(json, "id"_L1);
    checkInt(json, "replied_at"_L1);
    checkInt(json, "updated_at"_L1);
    json::checkText(json, "source"_L1);
    return f;
}

QJsonObject FeedbackItem::toJson() const {
    return QJsonObject{
        {"contact"_L1, contact},
        {"content"_L1, content},
        {"reply"_L1, reply},
        {"created_at"_L1, createdAt},
    };
}

} // namespace tidewick
