#include "records.h"

#include "record_fields.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <optional>

namespace tidewick::devservice {

using namespace fields;

namespace {

// One table per record, each under a short alias of its record so that a field fits on one line.
using T = TerminalRecord;
using S = TerminalSettings;
const Field<T> terminalFields[]{
    at<&T::id>("terminal_id", Wire),
    at<&T::id>("id", Stored),
    at<&T::secretHash>("secret_sha256", Stored),
    at<&T::settings, &S::displayName>("display_name", Wire | Stored),
    at<&T::settings, &S::textCaseMode>("text_case_mode", Wire | Stored),
    at<&T::settings, &S::pasteShortcut>("paste_shortcut", Wire | Stored),
    at<&T::settings, &S::autoEnter>("auto_enter", Wire | Stored),
    at<&T::settings, &S::trimWhitespace>("trim_whitespace", Wire | Stored),
    at<&T::aiOptimizeEnabled>("ai_optimize_enabled", Wire | Stored),
    at<&T::aiProviderId>("ai_provider_id", Wire | Stored),
    at<&T::aiSemanticFriendly>("ai_semantic_friendly", Wire | Stored),
    at<&T::aiApiKeySet>("ai_api_key_set", Wire | Stored),
    at<&T::createdAt>("created_at", Stored),
    at<&T::registeredAt>("registered_at", Stored),
    at<&T::lastSeenAt>("last_seen_at", Stored),
};

// Wire is the control side's full form and History the receiver's; the paste frame names the id
// "delivery_id" and carries the body right after it.
using D = DeliveryRecord;
const Field<D> deliveryFields[]{
    at<&D::id>("id", Stored | Wire | History),
    at<&D::id>("delivery_id", Frame),
    at<&D::body>("body", Frame),
    at<&D::terminalId>("terminal_id", Stored | Wire),
    at<&D::createdAt>("created_at", Stored | Wire | History),
    at<&D::contentType>("content_type", Stored | Wire | History | Frame),
    at<&D::fileName>("file_name", Stored | Wire | History | Frame),
    at<&D::fileSize>("file_size", Stored | Wire | History | Frame),
    at<&D::downloadUrl>("download_url", Stored | Wire | History | Frame),
    at<&D::body>("body", Stored | Wire | History),
    at<&D::pasteShortcut>("paste_shortcut", Stored | Wire | Frame),
    at<&D::autoEnter>("auto_enter", Stored | Wire | Frame),
    at<&D::status>("status", Stored | Wire | History),
    at<&D::errorText>("error_text", Stored | Wire),
};

using A = AckRecord;
const Field<A> ackFields[]{
    at<&A::deliveryId>("delivery_id", Wire),
    at<&A::terminalId>("terminal_id", Wire),
    at<&A::ok>("ok", Wire),
    at<&A::error>("error", Wire),
    at<&A::receivedAtMs>("received_at_ms", Wire),
};

using I = InboxItem;
const Field<I> inboxFields[]{
    at<&I::id>("id", Stored | Wire),
    at<&I::terminalId>("terminal_id", Stored),
    at<&I::body>("body", Stored | Wire),
    at<&I::createdAt>("created_at", Stored | Wire),
    at<&I::contentType>("content_type", Stored | Wire),
    at<&I::fileName>("file_name", Stored | Wire),
    at<&I::fileSize>("file_size", Stored | Wire),
    at<&I::downloadUrl>("download_url", Stored | Wire),
};

using F = FeedbackRecord;
const Field<F> feedbackFields[]{
    at<&F::id>("id", Stored | Wire),
    at<&F::terminalId>("terminal_id", Stored),
    at<&F::contact>("contact", Stored | Wire),
    at<&F::content>("content", Stored | Wire),
    at<&F::reply>("reply", Stored | Wire),
    at<&F::source>("source", Stored | Wire),
    at<&F::createdAt>("created_at", Stored | Wire),
    at<&F::repliedAt>("replied_at", Stored | Wire),
    at<&F::updatedAt>("updated_at", Stored | Wire),
};

using R = ReleaseRecord;
const Field<R> releaseFields[]{
    at<&R::app>("app", Stored | Wire),
    at<&R::platform>("platform", Stored | Wire),
    at<&R::version>("version", Stored | Wire),
    at<&R::buildNumber>("build_number", Stored | Wire),
    at<&R::title>("title", Stored | Wire),
    at<&R::notes>("notes", Stored | Wire),
    at<&R::downloadUrl>("download_url", Stored | Wire),
    // The feed carries the release time as ISO-8601 text.
    at<&R::releasedAt>("released_at", Stored | Wire, Coding::IsoTimeOnWire),
    at<&R::forceUpdate>("force_update", Stored | Wire),
};

using P = PlanRecord;
const Field<P> planFields[]{
    at<&P::code>("code", Wire),
    at<&P::name>("name", Wire),
    at<&P::monthlyPriceCents>("monthly_price_cents", Wire | Terms),
    at<&P::yearlyPriceCents>("yearly_price_cents", Wire | Terms),
    at<&P::dailyMessageLimit>("daily_message_limit", Wire | Terms),
    at<&P::messageBodyLimit>("message_body_limit", Wire | Terms),
    at<&P::terminalLimit>("terminal_limit", Wire | Terms),
    at<&P::allowUpload>("allow_upload", Wire | Terms),
    at<&P::allowDownlink>("allow_downlink", Wire | Terms),
    at<&P::allowExclusiveSupport>("allow_exclusive_support", Wire | Terms),
    at<&P::allowPriorityCustom>("allow_priority_custom", Wire | Terms),
    at<&P::allowAiSemanticOptimize>("allow_ai_semantic_optimize", Wire | Terms),
    at<&P::aiOptimizeCharLimit>("ai_optimize_char_limit", Wire | Terms),
    at<&P::monthlyTrafficBytes>("monthly_traffic_bytes", Wire | Terms),
};

using U = UsageDay;
const Field<U> usageFields[]{
    at<&U::uplinkCount>("uplink_count", Stored),       at<&U::downlinkCount>("downlink_count", Stored),
    at<&U::uplinkBytes>("uplink_bytes", Stored),       at<&U::downlinkBytes>("downlink_bytes", Stored),
    at<&U::bandwidthBytes>("bandwidth_bytes", Stored),
};

using K = UploadTicket;
const Field<K> ticketFields[]{
    at<&K::token>("token", Stored),
    at<&K::objectId>("object_id", Stored),
    at<&K::signature>("signature", Stored),
    at<&K::terminalId>("terminal_id", Stored),
    at<&K::fileName>("file_name", Stored),
    at<&K::mimeType>("mime_type", Stored),
    at<&K::declaredSize>("declared_size", Stored),
    at<&K::expiresAt>("expires_at", Stored),
    at<&K::uploaded>("uploaded", Stored),
    at<&K::completed>("completed", Stored),
};

using O = StoredObject;
const Field<O> objectFields[]{
    at<&O::id>("id", Stored),
    at<&O::fileName>("file_name", Stored),
    at<&O::mimeType>("mime_type", Stored),
    at<&O::size>("size", Stored),
};

// A time of this run in milliseconds with three decimals, or null when it is not known.
void addMilliseconds(JsonText& j, const char* key, std::optional<double> ms) {
    if (ms) {
        j.addRaw(key, QByteArray::number(*ms, 'f', 3));
    } else {
        j.addNull(key);
    }
}

} // namespace

JsonText TerminalRecord::configJson() const {
    return json(*this, terminalFields, Wire);
}

QJsonObject TerminalRecord::toState() const {
    return fields::toState(*this, terminalFields);
}

TerminalRecord TerminalRecord::fromState(const QJsonObject& o) {
    return fields::fromState(TerminalRecord{}, o, terminalFields);
}

JsonText DeliveryRecord::agentJson() const {
    JsonText j = json(*this, deliveryFields, History);
    if (status == QLatin1StringView("failed")) {
        j.add("error_text", errorText);
    }
    return j;
}

JsonText DeliveryRecord::controlJson() const {
    JsonText j = json(*this, deliveryFields, Wire);
    addMilliseconds(j, "rtt_ms",
                    pushedAtNs > 0 && finishedAtNs >= pushedAtNs
                        ? std::optional<double>(double(finishedAtNs - pushedAtNs) / 1e6)
                        : std::nullopt);
    return j;
}

QByteArray DeliveryRecord::pasteFrame() const {
    JsonText j;
    j.add("type", "paste");
    return write(j, *this, deliveryFields, Frame).text();
}

QJsonObject DeliveryRecord::toState() const {
    return fields::toState(*this, deliveryFields);
}

DeliveryRecord DeliveryRecord::fromState(const QJsonObject& o) {
    // A delivery stored without its chord takes the usual one.
    DeliveryRecord d;
    d.pasteShortcut = QStringLiteral("ctrl_shift_v");
    return fields::fromState(std::move(d), o, deliveryFields);
}

JsonText AckRecord::toJson() const {
    JsonText j = json(*this, ackFields, Wire);
    addMilliseconds(j, "rtt_ms", rttMs >= 0 ? std::optional<double>(rttMs) : std::nullopt);
    return j;
}

JsonText InboxItem::toJson() const {
    return json(*this, inboxFields, Wire);
}

QJsonObject InboxItem::toState() const {
    return fields::toState(*this, inboxFields);
}

InboxItem InboxItem::fromState(const QJsonObject& o) {
    return fields::fromState(InboxItem{}, o, inboxFields);
}

JsonText FeedbackRecord::toJson() const {
    return json(*this, feedbackFields, Wire);
}

QJsonObject FeedbackRecord::toState() const {
    return fields::toState(*this, feedbackFields);
}

FeedbackRecord FeedbackRecord::fromState(const QJsonObject& o) {
    return fields::fromState(FeedbackRecord{}, o, feedbackFields);
}

JsonText ReleaseRecord::toJson() const {
    return json(*this, releaseFields, Wire);
}

QJsonObject ReleaseRecord::toState() const {
    return fields::toState(*this, releaseFields);
}

ReleaseRecord ReleaseRecord::fromState(const QJsonObject& o) {
    return fields::fromState(ReleaseRecord{}, o, releaseFields);
}

JsonText PlanRecord::toJson() const {
    return json(*this, planFields, Wire);
}

JsonText& PlanRecord::writeTerms(JsonText& out) const {
    return write(out, *this, planFields, Terms);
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
    return fields::toState(*this, usageFields);
}

UsageDay UsageDay::fromState(const QJsonObject& o) {
    return fields::fromState(UsageDay{}, o, usageFields);
}

QJsonObject UploadTicket::toState() const {
    return fields::toState(*this, ticketFields);
}

UploadTicket UploadTicket::fromState(const QJsonObject& o) {
    return fields::fromState(UploadTicket{}, o, ticketFields);
}

QJsonObject StoredObject::toState() const {
    return fields::toState(*this, objectFields);
}

StoredObject StoredObject::fromState(const QJsonObject& o) {
    return fields::fromState(StoredObject{}, o, objectFields);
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
