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
    Fields f;
    f.displayName = json::readText(json, "display_name"_L1);
    f.textCaseMode = json::readText(json, "text_case_mode"_L1, u"default"_s);
    f.pasteShortcut = json::readText(json, "paste_shortcut"_L1, u"ctrl_shift_v"_s);
    f.autoEnter = json::readFlag(json, "auto_enter"_L1, true);
    f.trimWhitespace = json::readFlag(json, "trim_whitespace"_L1, true);
    f.aiOptimizeEnabled = json::readFlag(json, "ai_optimize_enabled"_L1);
    f.aiProviderId = json::readInt(json, "ai_provider_id"_L1);
    f.aiSemanticFriendly = json::readFlag(json, "ai_semantic_friendly"_L1);
    return TwTerminalConfig(std::move(f));
}

QJsonObject TwTerminalConfig::toJson() const {
    return QJsonObject{
        {"display_name"_L1, _f.displayName},       {"text_case_mode"_L1, _f.textCaseMode},
        {"paste_shortcut"_L1, _f.pasteShortcut},   {"auto_enter"_L1, _f.autoEnter},
        {"trim_whitespace"_L1, _f.trimWhitespace}, {"ai_optimize_enabled"_L1, _f.aiOptimizeEnabled},
        {"ai_provider_id"_L1, _f.aiProviderId},    {"ai_semantic_friendly"_L1, _f.aiSemanticFriendly},
    };
}

TwTerminalConfig TwTerminalConfig::copyWith(const Changes& c) const {
    Fields f = _f;
    if (c.displayName)
        f.displayName = *c.displayName;
    if (c.textCaseMode)
        f.textCaseMode = *c.textCaseMode;
    if (c.pasteShortcut)
        f.pasteShortcut = *c.pasteShortcut;
    if (c.autoEnter)
        f.autoEnter = *c.autoEnter;
    if (c.trimWhitespace)
        f.trimWhitespace = *c.trimWhitespace;
    if (c.aiOptimizeEnabled)
        f.aiOptimizeEnabled = *c.aiOptimizeEnabled;
    if (c.aiProviderId)
        f.aiProviderId = *c.aiProviderId;
    if (c.aiSemanticFriendly)
        f.aiSemanticFriendly = *c.aiSemanticFriendly;
    return TwTerminalConfig(std::move(f));
}

// ---- TwAIProviderOption ----

TwAIProviderOption TwAIProviderOption::fromJson(const QJsonObject& json) {
    const qint64 id = json::readInt(json, "id"_L1);
    return TwAIProviderOption(id, json::readText(json, "provider_name"_L1));
}

QJsonObject TwAIProviderOption::toJson() const {
    return QJsonObject{{"id"_L1, _id}, {"provider_name"_L1, _providerName}};
}

// ---- AgentHomeContext ----

AgentHomeContext AgentHomeContext::fromJson(const QJsonObject& json) {
    QString phone = json::readText(json, "sender_phone"_L1);
    QString ip = json::readText(json, "sender_ip"_L1);
    QString terminalName = json::readText(json, "terminal_name"_L1);
    QString membershipName = json::readText(json, "membership_name"_L1, u"免费版"_s);
    json::checkText(json, "membership_code"_L1);
    return AgentHomeContext(std::move(phone), std::move(ip), std::move(terminalName),
                            std::move(membershipName));
}

QJsonObject AgentHomeContext::toJson() const {
    return QJsonObject{
        {"sender_phone"_L1, _senderPhone},
        {"sender_ip"_L1, _senderIp},
        {"terminal_name"_L1, _terminalName},
        {"membership_name"_L1, _membershipName},
    };
}

QString AgentHomeContext::senderSummary() const {
    const QString phone = _senderPhone.isEmpty() ? u"—"_s : _senderPhone;
    const QString ip = _senderIp.isEmpty() ? u"—"_s : _senderIp;
    return phone + u'\n' + ip;
}

// ---- MobileInboxEntry ----

MobileInboxEntry MobileInboxEntry::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = json::readInt(json, "id"_L1);
    f.body = json::readText(json, "body"_L1);
    f.createdAt = json::readInt(json, "created_at"_L1);
    f.contentType = json::readText(json, "content_type"_L1, u"text"_s);
    f.fileName = json::readText(json, "file_name"_L1);
    f.fileSize = json::readInt(json, "file_size"_L1);
    f.downloadUrl = json::readText(json, "download_url"_L1);
    return MobileInboxEntry(std::move(f));
}

QJsonObject MobileInboxEntry::toJson() const {
    return QJsonObject{
        {"id"_L1, _f.id},
        {"body"_L1, _f.body},
        {"created_at"_L1, _f.createdAt},
        {"content_type"_L1, _f.contentType},
        {"file_name"_L1, _f.fileName},
        {"file_size"_L1, _f.fileSize},
        {"download_url"_L1, _f.downloadUrl},
    };
}

// ---- TwMembershipPlan ----

TwMembershipPlan TwMembershipPlan::fromJson(const QJsonObject& json) {
    Fields f;
    f.code = json::readText(json, "code"_L1, u"free"_s);
    f.name = json::readText(json, "name"_L1, u"免费版"_s);
    f.monthlyPriceCents = json::readInt(json, "monthly_price_cents"_L1);
    f.yearlyPriceCents = json::readInt(json, "yearly_price_cents"_L1);
    f.dailyMessageLimit = json::readInt(json, "daily_message_limit"_L1);
    f.messageBodyLimit = json::readInt(json, "message_body_limit"_L1);
    f.terminalLimit = json::readInt(json, "terminal_limit"_L1);
    f.allowUpload = json::readFlag(json, "allow_upload"_L1);
    f.allowDownlink = json::readFlag(json, "allow_downlink"_L1);
    f.allowExclusiveSupport = json::readFlag(json, "allow_exclusive_support"_L1);
    f.allowPriorityCustom = json::readFlag(json, "allow_priority_custom"_L1);
    f.aiOptimizeCharLimit = json::readInt(json, "ai_optimize_char_limit"_L1);
    f.monthlyTrafficBytes = json::readInt(json, "monthly_traffic_bytes"_L1);
    checkFlag(json, "allow_ai_semantic_optimize"_L1);
    return TwMembershipPlan(std::move(f));
}

QJsonObject TwMembershipPlan::toJson() const {
    return QJsonObject{
        {"code"_L1, _f.code},
        {"name"_L1, _f.name},
        {"monthly_price_cents"_L1, _f.monthlyPriceCents},
        {"yearly_price_cents"_L1, _f.yearlyPriceCents},
        {"daily_message_limit"_L1, _f.dailyMessageLimit},
        {"message_body_limit"_L1, _f.messageBodyLimit},
        {"terminal_limit"_L1, _f.terminalLimit},
        {"allow_upload"_L1, _f.allowUpload},
        {"allow_downlink"_L1, _f.allowDownlink},
        {"allow_exclusive_support"_L1, _f.allowExclusiveSupport},
        {"allow_priority_custom"_L1, _f.allowPriorityCustom},
        {"ai_optimize_char_limit"_L1, _f.aiOptimizeCharLimit},
        {"monthly_traffic_bytes"_L1, _f.monthlyTrafficBytes},
    };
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
    Fields f;
    f.code = readTextWithFallback(json, "plan_code"_L1, "code"_L1, u"free"_s);
    f.name = readTextWithFallback(json, "plan_name"_L1, "name"_L1, u"免费版"_s);
    f.dailyMessageLimit = json::readInt(json, "daily_message_limit"_L1);
    f.messageBodyLimit = json::readInt(json, "message_body_limit"_L1);
    f.terminalLimit = json::readInt(json, "terminal_limit"_L1);
    f.allowUpload = json::readFlag(json, "allow_upload"_L1);
    f.allowDownlink = json::readFlag(json, "allow_downlink"_L1);
    f.allowExclusiveSupport = json::readFlag(json, "allow_exclusive_support"_L1);
    f.aiOptimizeCharLimit = json::readInt(json, "ai_optimize_char_limit"_L1);
    f.monthlyTrafficBytes = json::readInt(json, "monthly_traffic_bytes"_L1);
    f.periodStart = json::readInt(json, "period_start"_L1);
    f.periodEnd = json::readInt(json, "period_end"_L1);
    f.messageUsedToday = json::readInt(json, "message_used_today"_L1);
    f.messageDownlinkToday = json::readInt(json, "message_downlink_today"_L1);
    f.messageUplinkToday =
        json.contains("message_uplink_today"_L1) || json.contains("message_downlink_today"_L1)
            ? json::readInt(json, "message_uplink_today"_L1)
            : f.messageUsedToday;
    f.trafficUsedMonth = json::readInt(json, "traffic_used_month"_L1);
    f.trafficDownlinkMonth = json::readInt(json, "traffic_downlink_month"_L1);
    f.trafficUplinkMonth =
        json.contains("traffic_uplink_month"_L1) || json.contains("traffic_downlink_month"_L1)
            ? json::readInt(json, "traffic_uplink_month"_L1)
            : f.trafficUsedMonth;
    f.terminalUsed = json::readInt(json, "terminal_used"_L1);
    f.aiOptimizeCharsUsed = json::readInt(json, "ai_optimize_chars_used"_L1);
    f.exclusiveSupportWechat = json::readText(json, "exclusive_support_wechat"_L1);
    checkInt(json, "monthly_price_cents"_L1);
    checkInt(json, "yearly_price_cents"_L1);
    checkFlag(json, "allow_priority_custom"_L1);
    checkFlag(json, "allow_ai_semantic_optimize"_L1);
    json::checkText(json, "billing_cycle"_L1);
    return TwMembershipStatus(std::move(f));
}

QJsonObject TwMembershipStatus::toJson() const {
    return QJsonObject{
        {"plan_code"_L1, _f.code},
        {"plan_name"_L1, _f.name},
        {"daily_message_limit"_L1, _f.dailyMessageLimit},
        {"message_body_limit"_L1, _f.messageBodyLimit},
        {"terminal_limit"_L1, _f.terminalLimit},
        {"allow_upload"_L1, _f.allowUpload},
        {"allow_downlink"_L1, _f.allowDownlink},
        {"allow_exclusive_support"_L1, _f.allowExclusiveSupport},
        {"ai_optimize_char_limit"_L1, _f.aiOptimizeCharLimit},
        {"monthly_traffic_bytes"_L1, _f.monthlyTrafficBytes},
        {"period_start"_L1, _f.periodStart},
        {"period_end"_L1, _f.periodEnd},
        {"message_used_today"_L1, _f.messageUsedToday},
        {"message_uplink_today"_L1, _f.messageUplinkToday},
        {"message_downlink_today"_L1, _f.messageDownlinkToday},
        {"traffic_used_month"_L1, _f.trafficUsedMonth},
        {"traffic_uplink_month"_L1, _f.trafficUplinkMonth},
        {"traffic_downlink_month"_L1, _f.trafficDownlinkMonth},
        {"terminal_used"_L1, _f.terminalUsed},
        {"ai_optimize_chars_used"_L1, _f.aiOptimizeCharsUsed},
        {"exclusive_support_wechat"_L1, _f.exclusiveSupportWechat},
    };
}

// ---- TwUsageStats ----

TwUsageStats TwUsageStats::fromJson(const QJsonObject& json) {
    Fields f;
    f.uplinkCount = json::readInt(json, "uplink_count"_L1);
    f.downlinkCount = json::readInt(json, "downlink_count"_L1);
    f.attachmentBytes = json::readInt(json, "attachment_bytes"_L1);
    f.uplinkAttachmentBytes = json::readInt(json, "uplink_attachment_bytes"_L1);
    f.downlinkAttachmentBytes = json::readInt(json, "downlink_attachment_bytes"_L1);
    f.bandwidthBytes = json::readInt(json, "bandwidth_bytes"_L1);
    json::checkText(json, "period"_L1);
    json::checkText(json, "label"_L1);
    checkInt(json, "start_at"_L1);
    checkInt(json, "end_at"_L1);
    checkInt(json, "total_count"_L1);
    return TwUsageStats(std::move(f));
}

QJsonObject TwUsageStats::toJson() const {
    return QJsonObject{
        {"uplink_count"_L1, _f.uplinkCount},
        {"downlink_count"_L1, _f.downlinkCount},
        {"attachment_bytes"_L1, _f.attachmentBytes},
        {"uplink_attachment_bytes"_L1, _f.uplinkAttachmentBytes},
        {"downlink_attachment_bytes"_L1, _f.downlinkAttachmentBytes},
        {"bandwidth_bytes"_L1, _f.bandwidthBytes},
    };
}

// ---- AppRelease / AppReleaseFeed ----

AppRelease AppRelease::fromJson(const QJsonObject& json) {
    QString version = json::readText(json, "version"_L1);
    const qint64 buildNumber = json::readInt(json, "build_number"_L1);
    QList<QString> notes;
    for (const auto& note : json::readArrayLenient(json, "notes"_L1)) {
        notes.append(noteText(note));
    }
    QString downloadUrl = json::readText(json, "download_url"_L1);
    json::checkText(json, "app"_L1);
    json::checkText(json, "platform"_L1);
    json::checkText(json, "released_at"_L1);
    json::checkText(json, "title"_L1);
    checkFlag(json, "force_update"_L1);
    return AppRelease(std::move(version), buildNumber, std::move(notes), std::move(downloadUrl));
}

QJsonObject AppRelease::toJson() const {
    return QJsonObject{
        {"version"_L1, _version},
        {"build_number"_L1, _buildNumber},
        {"notes"_L1, QJsonArray::fromStringList(_notes)},
        {"download_url"_L1, _downloadUrl},
    };
}

AppReleaseFeed AppReleaseFeed::fromJson(const QJsonObject& json) {
    const QJsonValue latest = json.value("latest"_L1);
    AppRelease release = AppRelease::fromJson(latest.isObject() ? latest.toObject() : QJsonObject());
    // Every listed release must read cleanly, although only the latest one is kept.
    (void)readObjectElements<AppRelease>(json::readArrayLenient(json, "items"_L1), AppRelease::fromJson);
    return AppReleaseFeed(std::move(release));
}

QJsonObject AppReleaseFeed::toJson() const {
    return QJsonObject{{"latest"_L1, _latest.toJson()}};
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
    return OSSUploadPrepare(token.toString(), url.toString(), std::move(headers));
}

// ---- FeedbackItem ----

FeedbackItem FeedbackItem::fromJson(const QJsonObject& json) {
    QString contact = json::readText(json, "contact"_L1);
    QString content = json::readText(json, "content"_L1);
    QString reply = json::readText(json, "reply"_L1);
    const qint64 createdAt = json::readInt(json, "created_at"_L1);
    checkInt(json, "id"_L1);
    checkInt(json, "replied_at"_L1);
    checkInt(json, "updated_at"_L1);
    json::checkText(json, "source"_L1);
    return FeedbackItem(std::move(contact), std::move(content), std::move(reply), createdAt);
}

QJsonObject FeedbackItem::toJson() const {
    return QJsonObject{
        {"contact"_L1, _contact},
        {"content"_L1, _content},
        {"reply"_L1, _reply},
        {"created_at"_L1, _createdAt},
    };
}

} // namespace tidewick
