/*
 * Converts the service's records between three forms: structs in memory, JSON text for clients,
 * and QJsonObject entries for the saved state. The client forms choose and order their fields,
 * while toState() and fromState() are pairs that must use the same keys, since a key that differs
 * is silently read back as a fallback. Loading goes through lenient helpers and does not fail on
 * absent or mistyped fields. The plan catalogue and the helpers for secrets and random text sit
 * alongside.
 */
#include "records.h"

#include <QDateTime>
#include <QTimeZone>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>

namespace tidewick::devservice {

namespace {

// Unlike readText(), this cannot report an error: a missing key, a null or a value of another type
// all give the fallback, so state that lacks a field still loads.
QString text(const QJsonObject& o, const char* key, const QString& fallback = {}) {
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isString() ? v.toString() : fallback;
}

// Fractions are truncated toward zero by toInteger(), and numbers beyond its range give the
// fallback.
qint64 integer(const QJsonObject& o, const char* key, qint64 fallback = 0) {
    return toInteger(o.value(QLatin1StringView(key))).value_or(fallback);
}

bool flag(const QJsonObject& o, const char* key, bool fallback = false) {
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

// Carries the settings and the AI options but neither the secret's hash nor the timestamps. For
// the AI key it tells only whether one is set.
JsonText TerminalRecord::configJson() const {
    return JsonText()
        .add("terminal_id", id)
        .add("display_name", settings.displayName)
        .add("text_case_mode", settings.textCaseMode)
        .add("paste_shortcut", settings.pasteShortcut)
        .add("auto_enter", settings.autoEnter)
        .add("trim_whitespace", settings.trimWhitespace)
        .add("ai_optimize_enabled", aiOptimizeEnabled)
        .add("ai_provider_id", aiProviderId)
        .add("ai_semantic_friendly", aiSemanticFriendly)
        .add("ai_api_key_set", aiApiKeySet);
}

QJsonObject TerminalRecord::toState() const {
    // JSON has no type for raw bytes, so the hash is stored as hex: 32 bytes become 64 characters.
    // fromState() turns them back.
    return {
        {"id", id},
        {"secret_sha256", QString::fromLatin1(secretHash.toHex())},
        {"display_name", settings.displayName},
        {"paste_shortcut", settings.pasteShortcut},
        {"auto_enter", settings.autoEnter},
        {"trim_whitespace", settings.trimWhitespace},
        {"text_case_mode", settings.textCaseMode},
        {"ai_optimize_enabled", aiOptimizeEnabled},
        {"ai_provider_id", aiProviderId},
        {"ai_semantic_friendly", aiSemanticFriendly},
        {"ai_api_key_set", aiApiKeySet},
        {"created_at", createdAt},
        {"registered_at", registeredAt},
        {"last_seen_at", lastSeenAt},
    };
}

TerminalRecord TerminalRecord::fromState(const QJsonObject& o) {
    TerminalRecord t;
    t.id = text(o, "id");
    t.secretHash = QByteArray::fromHex(text(o, "secret_sha256").toLatin1());
    t.settings.displayName = text(o, "display_name");
    // The fallback is the value the new record already holds, so the default stays defined in one
    // place, the type itself. The same pattern serves the text case mode below.
    t.settings.pasteShortcut = text(o, "paste_shortcut", t.settings.pasteShortcut);
    // These two default to true when absent, whereas the AI switches further down default to
    // false.
    t.settings.autoEnter = flag(o, "auto_enter", true);
    t.settings.trimWhitespace = flag(o, "trim_whitespace", true);
    t.settings.textCaseMode = text(o, "text_case_mode", t.settings.textCaseMode);
    t.aiOptimizeEnabled = flag(o, "ai_optimize_enabled");
    t.aiProviderId = integer(o, "ai_provider_id");
    t.aiSemanticFriendly = flag(o, "ai_semantic_friendly");
    t.aiApiKeySet = flag(o, "ai_api_key_set");
    t.createdAt = integer(o, "created_at");
    t.registeredAt = integer(o, "registered_at");
    t.lastSeenAt = integer(o, "last_seen_at");
    return t;
}

// Omits the terminal id and the paste options, which controlJson() includes.
JsonText DeliveryRecord::agentJson() const {
    JsonText j;
    j.add("id", id)
        .add("created_at", createdAt)
        .add("content_type", contentType)
        .add("file_name", fileName)
        .add("file_size", fileSize)
        .add("download_url", downloadUrl)
        .add("body", body)
        .add("status", status);
    // The error text appears only for a failed delivery; in other states the key is absent rather
    // than empty.
    if (status == QLatin1StringView("failed")) {
        j.add("error_text", errorText);
    }
    return j;
}

// Unlike agentJson(), this writes error_text in every state and adds the measured round trip.
JsonText DeliveryRecord::controlJson() const {
    JsonText j;
    j.add("id", id)
        .add("terminal_id", terminalId)
        .add("created_at", createdAt)
        .add("content_type", contentType)
        .add("file_name", fileName)
        .add("file_size", fileSize)
        .add("download_url", downloadUrl)
        .add("body", body)
        .add("paste_shortcut", pasteShortcut)
        .add("auto_enter", autoEnter)
        .add("status", status)
        .add("error_text", errorText);
    // A push time of zero, or a finish time earlier than the push, means there is no complete
    // measurement, and the key is then written as null.
    if (pushedAtNs > 0 && finishedAtNs >= pushedAtNs) {
        // Written raw because JsonText has no overload for fractions. Nanoseconds divided by 1e6
        // are milliseconds: a difference of 1234567 is written as 1.235.
        j.addRaw("rtt_ms", QByteArray::number(double(finishedAtNs - pushedAtNs) / 1e6, 'f', 3));
    } else {
        j.addNull("rtt_ms");
    }
    return j;
}

// Returns finished text rather than a JsonText. The id travels as delivery_id, the same key under
// which AckRecord::toJson() names the delivery.
QByteArray DeliveryRecord::pasteFrame() const {
    return JsonText()
        .add("type", "paste")
        .add("delivery_id", id)
        .add("body", body)
        .add("content_type", contentType)
        .add("file_name", fileName)
        .add("file_size", fileSize)
        .add("download_url", downloadUrl)
        .add("paste_shortcut", pasteShortcut)
        .add("auto_enter", autoEnter)
        .text();
}

// The push and finish times are not stored, so a round trip measured before a restart is not
// restored.
QJsonObject DeliveryRecord::toState() const {
    return {
        {"id", id},
        {"terminal_id", terminalId},
        {"created_at", createdAt},
        {"content_type", contentType},
        {"file_name", fileName},
        {"file_size", fileSize},
        {"download_url", downloadUrl},
        {"body", body},
        {"paste_shortcut", pasteShortcut},
        {"auto_enter", autoEnter},
        {"status", status},
        {"error_text", errorText},
    };
}

DeliveryRecord DeliveryRecord::fromState(const QJsonObject& o) {
    DeliveryRecord d;
    d.id = integer(o, "id");
    d.terminalId = text(o, "terminal_id");
    d.createdAt = integer(o, "created_at");
    d.contentType = text(o, "content_type", d.contentType);
    d.fileName = text(o, "file_name");
    d.fileSize = integer(o, "file_size");
    d.downloadUrl = text(o, "download_url");
    d.body = text(o, "body");
    // The fallback is spelled out here instead of coming from the new record, so a change to the
    // member's default would not reach deliveries loaded without this key.
    d.pasteShortcut = text(o, "paste_shortcut", QStringLiteral("ctrl_shift_v"));
    d.autoEnter = flag(o, "auto_enter", true);
    d.status = text(o, "status", d.status);
    d.errorText = text(o, "error_text");
    return d;
}

JsonText AckRecord::toJson() const {
    JsonText j;
    j.add("delivery_id", deliveryId).add("terminal_id", terminalId).add("ok", ok).add("error", error);
    j.add("received_at_ms", receivedAtMs);
    // A negative value stands for "not measured" and becomes null. Zero is a valid measurement,
    // and 12.5 is written as 12.500.
    if (rttMs >= 0) {
        j.addRaw("rtt_ms", QByteArray::number(rttMs, 'f', 3));
    } else {
        j.addNull("rtt_ms");
    }
    return j;
}

// The terminal id is left out here but kept in toState(), because a loaded item must still be tied
// to its terminal.
JsonText InboxItem::toJson() const {
    return JsonText()
        .add("id", id)
        .add("body", body)
        .add("created_at", createdAt)
        .add("content_type", contentType)
        .add("file_name", fileName)
        .add("file_size", fileSize)
        .add("download_url", downloadUrl);
}

QJsonObject InboxItem::toState() const {
    return {
        {"id", id},
        {"terminal_id", terminalId},
        {"body", body},
        {"created_at", createdAt},
        {"content_type", contentType},
        {"file_name", fileName},
        {"file_size", fileSize},
        {"download_url", downloadUrl},
    };
}

InboxItem InboxItem::fromState(const QJsonObject& o) {
    InboxItem i;
    i.id = integer(o, "id");
    i.terminalId = text(o, "terminal_id");
    i.body = text(o, "body");
    i.createdAt = integer(o, "created_at");
    // Without a stored type the item keeps the one it was constructed with.
    i.contentType = text(o, "content_type", i.contentType);
    i.fileName = text(o, "file_name");
    i.fileSize = integer(o, "file_size");
    i.downloadUrl = text(o, "download_url");
    return i;
}

// Omits the terminal id, which only the saved form carries.
JsonText FeedbackRecord::toJson() const {
    return JsonText()
        .add("id", id)
        .add("contact", contact)
        .add("content", content)
        .add("reply", reply)
        .add("source", source)
        .add("created_at", createdAt)
        .add("replied_at", repliedAt)
        .add("updated_at", updatedAt);
}

QJsonObject FeedbackRecord::toState() const {
    return {
        {"id", id},
        {"terminal_id", terminalId},
        {"contact", contact},
        {"content", content},
        {"reply", reply},
        {"source", source},
        {"created_at", createdAt},
        {"replied_at", repliedAt},
        {"updated_at", updatedAt},
    };
}

FeedbackRecord FeedbackRecord::fromState(const QJsonObject& o) {
    FeedbackRecord f;
    f.id = integer(o, "id");
    f.terminalId = text(o, "terminal_id");
    f.contact = text(o, "contact");
    f.content = text(o, "content");
    f.reply = text(o, "reply");
    // An absent source keeps the default of the new record; the other texts fall back to an empty
    // string and the times to 0.
    f.source = text(o, "source", f.source);
    f.createdAt = integer(o, "created_at");
    f.repliedAt = integer(o, "replied_at");
    f.updatedAt = integer(o, "updated_at");
    return f;
}

JsonText ReleaseRecord::toJson() const {
    return JsonText()
        .add("app", app)
        .add("platform", platform)
        .add("version", version)
        .add("build_number", buildNumber)
        .add("title", title)
        .add("notes", notes)
        .add("download_url", downloadUrl)
        // The feed carries the release time as ISO-8601 text.
        .add("released_at", QDateTime::fromSecsSinceEpoch(releasedAt, QTimeZone::utc()).toString(Qt::ISODate))
        .add("force_update", forceUpdate);
}

// The release time stays a number of seconds here, unlike the ISO text in toJson(), because
// fromState() reads it back as an integer and would turn text into 0.
QJsonObject ReleaseRecord::toState() const {
    return {
        {"app", app},
        {"platform", platform},
        {"version", version},
        {"build_number", buildNumber},
        {"title", title},
        {"notes", QJsonArray::fromStringList(notes)},
        {"download_url", downloadUrl},
        {"released_at", releasedAt},
        {"force_update", forceUpdate},
    };
}

ReleaseRecord ReleaseRecord::fromState(const QJsonObject& o) {
    ReleaseRecord r;
    r.app = text(o, "app", r.app);
    r.platform = text(o, "platform", r.platform);
    r.version = text(o, "version");
    r.buildNumber = integer(o, "build_number");
    r.title = text(o, "title");
    // A missing or mistyped list yields no notes, and entries that are not strings are skipped
    // while the rest keep their order.
    for (const QJsonValue& n : o.value(QLatin1StringView("notes")).toArray()) {
        if (n.isString()) {
            r.notes.append(n.toString());
        }
    }
    r.downloadUrl = text(o, "download_url");
    r.releasedAt = integer(o, "released_at");
    r.forceUpdate = flag(o, "force_update");
    return r;
}

JsonText PlanRecord::toJson() const {
    return JsonText()
        .add("code", code)
        .add("name", name)
        .add("monthly_price_cents", monthlyPriceCents)
        .add("yearly_price_cents", yearlyPriceCents)
        .add("daily_message_limit", dailyMessageLimit)
        .add("message_body_limit", messageBodyLimit)
        .add("terminal_limit", terminalLimit)
        .add("allow_upload", allowUpload)
        .add("allow_downlink", allowDownlink)
        .add("allow_exclusive_support", allowExclusiveSupport)
        .add("allow_priority_custom", allowPriorityCustom)
        .add("allow_ai_semantic_optimize", allowAiSemanticOptimize)
        .add("ai_optimize_char_limit", aiOptimizeCharLimit)
        .add("monthly_traffic_bytes", monthlyTrafficBytes);
}

// The list is built once, on the first call, and lives until the process ends, which is what lets
// findPlan() hand out pointers into it.
const QList<PlanRecord>& planCatalogue() {
    // The LL suffix makes the products 64-bit: 2 * gib is 2147483648, already one more than a
    // 32-bit int can hold.
    constexpr qint64 gib = 1024LL * 1024 * 1024;
    // The values are positional and follow the field order of PlanRecord, so a field inserted in
    // that type shifts the entries here. Prices are in cents, and each yearly price is ten times
    // the monthly one: 990 and 9900 for basic.
    static const QList<PlanRecord> plans{
        {QStringLiteral("free"), QStringLiteral("免费版"), 0, 0, 50, 500, 1, false, false, false, false,
         false, 0, 0},
        {QStringLiteral("basic"), QStringLiteral("基础版"), 990, 9900, 500, 2000, 3, true, true, false, false,
         false, 0, 2 * gib},
        {QStringLiteral("medium"), QStringLiteral("进阶版"), 1990, 19900, 2000, 5000, 5, true, true, false,
         true, true, 200000, 10 * gib},
        {QStringLiteral("advanced"), QStringLiteral("专业版"), 3990, 39900, 10000, 20000, 10, true, true,
         true, true, true, 1000000, 50 * gib},
    };
    return plans;
}

// Returns null for an unknown code, so callers must test the result. The comparison is
// case-sensitive: "Medium" finds nothing. The pointer refers to the shared catalogue and must not
// be deleted.
const PlanRecord* findPlan(const QString& code) {
    for (const PlanRecord& p : planCatalogue()) {
        if (p.code == code) {
            return &p;
        }
    }
    return nullptr;
}

// Adds field by field, so several days can be summed into one total starting from an empty value.
// A counter added to the type needs a line here too, or totals would leave it out.
UsageDay& UsageDay::operator+=(const UsageDay& o) {
    uplinkCount += o.uplinkCount;
    downlinkCount += o.downlinkCount;
    uplinkBytes += o.uplinkBytes;
    downlinkBytes += o.downlinkBytes;
    bandwidthBytes += o.bandwidthBytes;
    return *this;
}

QJsonObject UsageDay::toState() const {
    return {
        {"uplink_count", uplinkCount},     {"downlink_count", downlinkCount},   {"uplink_bytes", uplinkBytes},
        {"downlink_bytes", downlinkBytes}, {"bandwidth_bytes", bandwidthBytes},
    };
}

UsageDay UsageDay::fromState(const QJsonObject& o) {
    // Filled by position, so this order must stay that of the fields in UsageDay. All are
    // integers, and a swap would compile without complaint.
    return {integer(o, "uplink_count"), integer(o, "downlink_count"), integer(o, "uplink_bytes"),
            integer(o, "downlink_bytes"), integer(o, "bandwidth_bytes")};
}

// Stores the token, signature, expiry and both progress flags, so a ticket handed out before a
// restart can be restored with its progress.
QJsonObject UploadTicket::toState() const {
    return {
        {"token", token},
        {"object_id", objectId},
        {"signature", signature},
        {"terminal_id", terminalId},
        {"file_name", fileName},
        {"mime_type", mimeType},
        {"declared_size", declaredSize},
        {"expires_at", expiresAt},
        {"uploaded", uploaded},
        {"completed", completed},
    };
}

UploadTicket UploadTicket::fromState(const QJsonObject& o) {
    UploadTicket t;
    t.token = text(o, "token");
    t.objectId = text(o, "object_id");
    t.signature = text(o, "signature");
    t.terminalId = text(o, "terminal_id");
    t.fileName = text(o, "file_name");
    t.mimeType = text(o, "mime_type");
    t.declaredSize = integer(o, "declared_size");
    t.expiresAt = integer(o, "expires_at");
    // Both flags fall back to false, so a ticket without them loads as not yet uploaded and not
    // completed.
    t.uploaded = flag(o, "uploaded");
    t.completed = flag(o, "completed");
    return t;
}

// Describes the object only; its content is not part of this entry.
QJsonObject StoredObject::toState() const {
    return {{"id", id}, {"file_name", fileName}, {"mime_type", mimeType}, {"size", size}};
}

StoredObject StoredObject::fromState(const QJsonObject& o) {
    // Positional as well: three texts come first, so exchanging two of them would go unnoticed by
    // the compiler.
    return {text(o, "id"), text(o, "file_name"), text(o, "mime_type"), integer(o, "size")};
}

// Returns the 32 raw digest bytes, not hex. The text is hashed as UTF-8, so the same secret gives
// the same hash whatever the locale.
QByteArray hashSecret(const QString& secret) {
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

// Visits every byte instead of stopping at the first difference, so the time taken does not depend
// on where two values of equal length differ. Different lengths return early.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Each pair contributes its differing bits and none are ever cleared: comparing 1,2 with
        // 1,3 leaves diff at 1, so the result is false.
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// Draws each character independently from the operating system's generator. The alphabet must not
// be empty, and a character listed twice in it would come up twice as often. A length of 0 gives
// an empty string.
QString randomText(int length, QLatin1StringView alphabet) {
    QString out;
    out.reserve(length);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) {
        // bounded(n) returns 0 to n - 1, so the index stays inside the alphabet: with 16
        // characters it runs from 0 to 15.
        out.append(QChar(alphabet.at(rng->bounded(static_cast<int>(alphabet.size())))));
    }
    return out;
}

} // namespace tidewick::devservice
