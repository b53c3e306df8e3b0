#pragma once

// Records of the service features: terminal configuration and AI settings, the home context, the
// downlink inbox, membership and usage, releases and feedback. All are plain values read from the
// service's answers with the strict readers: a missing key or null takes the default, a number is
// truncated to an integer, and any other JSON type throws JsonFormatError. Keys that an answer carries
// but the receiver does not keep are still type-checked.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tidewick {

// The AI settings of a terminal. Only ever built from a TwTerminalConfig.
struct TwAgentTerminalConfig {
    bool aiOptimizeEnabled = false;
    qint64 aiProviderId = 0; // 0 when no provider is chosen
    bool aiSemanticFriendly = false;

    bool operator==(const TwAgentTerminalConfig&) const = default;
};

// The terminal's effective configuration as the service keeps it.
struct TwTerminalConfig {
    struct Changes {
        std::optional<QString> displayName;
        std::optional<QString> textCaseMode;
        std::optional<QString> pasteShortcut;
        std::optional<bool> autoEnter;
        std::optional<bool> trimWhitespace;
        std::optional<bool> aiOptimizeEnabled;
        std::optional<qint64> aiProviderId;
        std::optional<bool> aiSemanticFriendly;
    };

    QString displayName;
    QString textCaseMode = QStringLiteral("default");
    QString pasteShortcut = QStringLiteral("ctrl_shift_v");
    bool autoEnter = true;
    bool trimWhitespace = true;
    bool aiOptimizeEnabled = false;
    qint64 aiProviderId = 0;
    bool aiSemanticFriendly = false;

    static TwTerminalConfig empty() { return {}; }
    // Reads the "terminal" object of a configuration answer.
    static TwTerminalConfig fromTerminalJson(const QJsonObject& json);
    QJsonObject toJson() const;
    TwTerminalConfig copyWith(const Changes& changes) const;

    TwAgentTerminalConfig aiConfig() const { return {aiOptimizeEnabled, aiProviderId, aiSemanticFriendly}; }

    bool operator==(const TwTerminalConfig&) const = default;
};

// One AI provider the account may choose.
struct TwAIProviderOption {
    qint64 id = 0;
    QString providerName;

    static TwAIProviderOption fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const TwAIProviderOption&) const = default;
};

// The sending phone, the terminal's name on the service and the account's membership name.
struct AgentHomeContext {
    QString senderPhone;
    QString senderIp;
    QString terminalName;
    QString membershipName = QStringLiteral("免费版");

    static AgentHomeContext empty() { return {}; }
    static AgentHomeContext fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // The phone (or "—"), a line break, and the IP address (or "—").
    QString senderSummary() const;

    bool operator==(const AgentHomeContext&) const = default;
};

// One desktop-to-phone inbox item.
struct MobileInboxEntry {
    qint64 id = 0;
    QString body;
    qint64 createdAt = 0; // Unix seconds
    QString contentType = QStringLiteral("text");
    QString fileName;
    qint64 fileSize = 0;
    QString downloadUrl;

    static MobileInboxEntry fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool isFile() const { return contentType != u"text" && !fileName.isEmpty(); }
    // The link of a file item: the download address, or the body when that is empty.
    const QString& fileLink() const { return downloadUrl.isEmpty() ? body : downloadUrl; }

    bool operator==(const MobileInboxEntry&) const = default;
};

// What a plan allows: the same keys in a plan of the catalogue and in the account's membership.
struct PlanRights {
    qint64 dailyMessageLimit = 0;
    qint64 messageBodyLimit = 0;
    qint64 terminalLimit = 0;
    bool allowUpload = false;
    bool allowDownlink = false;
    bool allowExclusiveSupport = false;
    qint64 aiOptimizeCharLimit = 0;
    qint64 monthlyTrafficBytes = 0;

    static PlanRights fromJson(const QJsonObject& json);
    // Adds the rights' keys to `json`.
    void writeTo(QJsonObject& json) const;

    bool operator==(const PlanRights&) const = default;
};

// One plan of the catalogue.
struct TwMembershipPlan {
    QString code = QStringLiteral("free");
    QString name = QStringLiteral("免费版");
    qint64 monthlyPriceCents = 0;
    qint64 yearlyPriceCents = 0;
    PlanRights rights;
    bool allowPriorityCustom = false;

    static TwMembershipPlan empty() { return {}; }
    static TwMembershipPlan fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const TwMembershipPlan&) const = default;
};

// The account's current membership with today's and this month's usage.
struct TwMembershipStatus {
    QString code = QStringLiteral("free");
    QString name = QStringLiteral("免费版");
    PlanRights rights;
    qint64 periodStart = 0; // Unix seconds, 0 = none
    qint64 periodEnd = 0;   // Unix seconds, 0 = none
    qint64 messageUsedToday = 0;
    qint64 messageUplinkToday = 0;
    qint64 messageDownlinkToday = 0;
    qint64 trafficUsedMonth = 0;
    qint64 trafficUplinkMonth = 0;
    qint64 trafficDownlinkMonth = 0;
    qint64 terminalUsed = 0;
    qint64 aiOptimizeCharsUsed = 0;
    QString exclusiveSupportWechat;

    static TwMembershipStatus empty() { return {}; }
    // Older answers carry only the totals: without either split key the uplink share is the total.
    static TwMembershipStatus fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const TwMembershipStatus&) const = default;
};

// Usage of one day, month or year.
struct TwUsageStats {
    qint64 uplinkCount = 0;
    qint64 downlinkCount = 0;
    qint64 attachmentBytes = 0;
    qint64 uplinkAttachmentBytes = 0;
    qint64 downlinkAttachmentBytes = 0;
    qint64 bandwidthBytes = 0;

    static TwUsageStats empty() { return {}; }
    static TwUsageStats fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const TwUsageStats&) const = default;
};

// One published receiver release.
struct AppRelease {
    QString version;
    qint64 buildNumber = 0;
    QList<QString> notes;
    QString downloadUrl;

    static AppRelease empty() { return {}; }
    // Notes: each element of the array in its text form; anything but an array gives no notes.
    static AppRelease fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const AppRelease&) const = default;
};

// The release feed: the latest release. Every release object of "items" is read (and must be valid)
// but not kept.
struct AppReleaseFeed {
    AppRelease latest;

    static AppReleaseFeed fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const AppReleaseFeed&) const = default;
};

// One sent suggestion with the service's reply.
struct FeedbackItem {
    QString contact;
    QString content;
    QString reply; // empty or blank while the service has not answered
    qint64 createdAt = 0;

    static FeedbackItem fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool hasReply() const { return !reply.trimmed().isEmpty(); }

    bool operator==(const FeedbackItem&) const = default;
};

// The service's one-time ticket for an object-store upload: where to PUT the bytes, with which
// headers, and the token that completes the upload afterwards.
struct OSSUploadPrepare {
    using Headers = QList<QPair<QString, QString>>;

    QString uploadToken;
    QString uploadUrl;
    Headers headers;

    // Throws ReceiverException "无效上传凭证" unless "upload_token" and "upload_url" are non-empty
    // texts and the address is an absolute http(s) address. Of "headers" only the members with a text
    // value are kept; anything but an object gives no headers.
    static OSSUploadPrepare fromJson(const QJsonObject& json);

    bool operator==(const OSSUploadPrepare&) const = default;
};

// The object elements of a list in an answer, each read by `read`; other elements are skipped.
template <typename Record, typename Read>
QList<Record> readObjectElements(const QJsonArray& array, Read read) {
    QList<Record> out;
    out.reserve(array.size());
    for (const auto& element : array) {
        if (element.isObject()) {
            out.append(read(element.toObject()));
        }
    }
    return out;
}

} // namespace tidewick
