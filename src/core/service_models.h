#pragma once

// Records of the service features: terminal configuration and AI settings, the home context, the
// downlink inbox, membership and usage, releases and feedback. All are immutable values read from the
// service's answers with the strict readers: a missing key or null takes the default, a number is
// truncated to an integer, and any other JSON type throws JsonFormatError. Keys that an answer carries
// but the receiver does not keep are still type-checked.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <utility>

namespace tidewick {

// The AI settings of a terminal. Only ever built from a TwTerminalConfig.
class TwAgentTerminalConfig {
public:
    TwAgentTerminalConfig() = default;
    TwAgentTerminalConfig(bool aiOptimizeEnabled, qint64 aiProviderId, bool aiSemanticFriendly)
        : _aiOptimizeEnabled(aiOptimizeEnabled), _aiProviderId(aiProviderId),
          _aiSemanticFriendly(aiSemanticFriendly) {}

    bool aiOptimizeEnabled() const { return _aiOptimizeEnabled; }
    // 0 when no provider is chosen.
    qint64 aiProviderId() const { return _aiProviderId; }
    bool aiSemanticFriendly() const { return _aiSemanticFriendly; }

    bool operator==(const TwAgentTerminalConfig&) const = default;

private:
    bool _aiOptimizeEnabled = false;
    qint64 _aiProviderId = 0;
    bool _aiSemanticFriendly = false;
};

// The terminal's effective configuration as the service keeps it.
class TwTerminalConfig {
public:
    struct Fields {
        QString displayName;
        QString textCaseMode = QStringLiteral("default");
        QString pasteShortcut = QStringLiteral("ctrl_shift_v");
        bool autoEnter = true;
        bool trimWhitespace = true;
        bool aiOptimizeEnabled = false;
        qint64 aiProviderId = 0;
        bool aiSemanticFriendly = false;

        bool operator==(const Fields&) const = default;
    };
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

    TwTerminalConfig() = default;
    explicit TwTerminalConfig(Fields fields) : _f(std::move(fields)) {}

    static TwTerminalConfig empty() { return {}; }
    // Reads the "terminal" object of a configuration answer.
    static TwTerminalConfig fromTerminalJson(const QJsonObject& json);
    QJsonObject toJson() const;
    TwTerminalConfig copyWith(const Changes& changes) const;

    const QString& displayName() const { return _f.displayName; }
    const QString& textCaseMode() const { return _f.textCaseMode; }
    const QString& pasteShortcut() const { return _f.pasteShortcut; }
    bool autoEnter() const { return _f.autoEnter; }
    bool trimWhitespace() const { return _f.trimWhitespace; }
    bool aiOptimizeEnabled() const { return _f.aiOptimizeEnabled; }
    qint64 aiProviderId() const { return _f.aiProviderId; }
    bool aiSemanticFriendly() const { return _f.aiSemanticFriendly; }
    TwAgentTerminalConfig aiConfig() const {
        return TwAgentTerminalConfig(_f.aiOptimizeEnabled, _f.aiProviderId, _f.aiSemanticFriendly);
    }

    bool operator==(const TwTerminalConfig&) const = default;

private:
    Fields _f;
};

// One AI provider the account may choose.
class TwAIProviderOption {
public:
    TwAIProviderOption() = default;
    TwAIProviderOption(qint64 id, QString providerName) : _id(id), _providerName(std::move(providerName)) {}

    static TwAIProviderOption fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    qint64 id() const { return _id; }
    const QString& providerName() const { return _providerName; }

    bool operator==(const TwAIProviderOption&) const = default;

private:
    qint64 _id = 0;
    QString _providerName;
};

// The sending phone, the terminal's name on the service and the account's membership name.
class AgentHomeContext {
public:
    AgentHomeContext() = default;
    AgentHomeContext(QString senderPhone, QString senderIp, QString terminalName, QString membershipName)
        : _senderPhone(std::move(senderPhone)), _senderIp(std::move(senderIp)),
          _terminalName(std::move(terminalName)), _membershipName(std::move(membershipName)) {}

    static AgentHomeContext empty() { return {}; }
    static AgentHomeContext fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const QString& senderPhone() const { return _senderPhone; }
    const QString& senderIp() const { return _senderIp; }
    const QString& terminalName() const { return _terminalName; }
    const QString& membershipName() const { return _membershipName; }
    // The phone (or "—"), a line break, and the IP address (or "—").
    QString senderSummary() const;

    bool operator==(const AgentHomeContext&) const = default;

private:
    QString _senderPhone;
    QString _senderIp;
    QString _terminalName;
    QString _membershipName = QStringLiteral("免费版");
};

// One desktop-to-phone inbox item.
class MobileInboxEntry {
public:
    struct Fields {
        qint64 id = 0;
        QString body;
        qint64 createdAt = 0; // Unix seconds
        QString contentType = QStringLiteral("text");
        QString fileName;
        qint64 fileSize = 0;
        QString downloadUrl;

        bool operator==(const Fields&) const = default;
    };

    MobileInboxEntry() = default;
    explicit MobileInboxEntry(Fields fields) : _f(std::move(fields)) {}

    static MobileInboxEntry fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    qint64 id() const { return _f.id; }
    const QString& body() const { return _f.body; }
    qint64 createdAt() const { return _f.createdAt; }
    const QString& contentType() const { return _f.contentType; }
    const QString& fileName() const { return _f.fileName; }
    qint64 fileSize() const { return _f.fileSize; }
    const QString& downloadUrl() const { return _f.downloadUrl; }
    bool isFile() const { return _f.contentType != u"text" && !_f.fileName.isEmpty(); }
    // The link of a file item: the download address, or the body when that is empty.
    const QString& fileLink() const { return _f.downloadUrl.isEmpty() ? _f.body : _f.downloadUrl; }

    bool operator==(const MobileInboxEntry&) const = default;

private:
    Fields _f;
};

// One plan of the catalogue.
class TwMembershipPlan {
public:
    struct Fields {
        QString code = QStringLiteral("free");
        QString name = QStringLiteral("免费版");
        qint64 monthlyPriceCents = 0;
        qint64 yearlyPriceCents = 0;
        qint64 dailyMessageLimit = 0;
        qint64 messageBodyLimit = 0;
        qint64 terminalLimit = 0;
        bool allowUpload = false;
        bool allowDownlink = false;
        bool allowExclusiveSupport = false;
        bool allowPriorityCustom = false;
        qint64 aiOptimizeCharLimit = 0;
        qint64 monthlyTrafficBytes = 0;

        bool operator==(const Fields&) const = default;
    };

    TwMembershipPlan() = default;
    explicit TwMembershipPlan(Fields fields) : _f(std::move(fields)) {}

    static TwMembershipPlan empty() { return {}; }
    static TwMembershipPlan fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const QString& code() const { return _f.code; }
    const QString& name() const { return _f.name; }
    qint64 monthlyPriceCents() const { return _f.monthlyPriceCents; }
    qint64 yearlyPriceCents() const { return _f.yearlyPriceCents; }
    qint64 dailyMessageLimit() const { return _f.dailyMessageLimit; }
    qint64 messageBodyLimit() const { return _f.messageBodyLimit; }
    qint64 terminalLimit() const { return _f.terminalLimit; }
    bool allowUpload() const { return _f.allowUpload; }
    bool allowDownlink() const { return _f.allowDownlink; }
    bool allowExclusiveSupport() const { return _f.allowExclusiveSupport; }
    bool allowPriorityCustom() const { return _f.allowPriorityCustom; }
    qint64 aiOptimizeCharLimit() const { return _f.aiOptimizeCharLimit; }
    qint64 monthlyTrafficBytes() const { return _f.monthlyTrafficBytes; }

    bool operator==(const TwMembershipPlan&) const = default;

private:
    Fields _f;
};

// The account's current membership with today's and this month's usage.
class TwMembershipStatus {
public:
    struct Fields {
        QString code = QStringLiteral("free");
        QString name = QStringLiteral("免费版");
        qint64 dailyMessageLimit = 0;
        qint64 messageBodyLimit = 0;
        qint64 terminalLimit = 0;
        bool allowUpload = false;
        bool allowDownlink = false;
        bool allowExclusiveSupport = false;
        qint64 aiOptimizeCharLimit = 0;
        qint64 monthlyTrafficBytes = 0;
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

        bool operator==(const Fields&) const = default;
    };

    TwMembershipStatus() = default;
    explicit TwMembershipStatus(Fields fields) : _f(std::move(fields)) {}

    static TwMembershipStatus empty() { return {}; }
    // Older answers carry only the totals: without either split key the uplink share is the total.
    static TwMembershipStatus fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const QString& code() const { return _f.code; }
    const QString& name() const { return _f.name; }
    qint64 dailyMessageLimit() const { return _f.dailyMessageLimit; }
    qint64 messageBodyLimit() const { return _f.messageBodyLimit; }
    qint64 terminalLimit() const { return _f.terminalLimit; }
    bool allowUpload() const { return _f.allowUpload; }
    bool allowDownlink() const { return _f.allowDownlink; }
    bool allowExclusiveSupport() const { return _f.allowExclusiveSupport; }
    qint64 aiOptimizeCharLimit() const { return _f.aiOptimizeCharLimit; }
    qint64 monthlyTrafficBytes() const { return _f.monthlyTrafficBytes; }
    qint64 periodStart() const { return _f.periodStart; }
    qint64 periodEnd() const { return _f.periodEnd; }
    qint64 messageUsedToday() const { return _f.messageUsedToday; }
    qint64 messageUplinkToday() const { return _f.messageUplinkToday; }
    qint64 messageDownlinkToday() const { return _f.messageDownlinkToday; }
    qint64 trafficUsedMonth() const { return _f.trafficUsedMonth; }
    qint64 trafficUplinkMonth() const { return _f.trafficUplinkMonth; }
    qint64 trafficDownlinkMonth() const { return _f.trafficDownlinkMonth; }
    qint64 terminalUsed() const { return _f.terminalUsed; }
    qint64 aiOptimizeCharsUsed() const { return _f.aiOptimizeCharsUsed; }
    const QString& exclusiveSupportWechat() const { return _f.exclusiveSupportWechat; }

    bool operator==(const TwMembershipStatus&) const = default;

private:
    Fields _f;
};

// Usage of one day, month or year.
class TwUsageStats {
public:
    struct Fields {
        qint64 uplinkCount = 0;
        qint64 downlinkCount = 0;
        qint64 attachmentBytes = 0;
        qint64 uplinkAttachmentBytes = 0;
        qint64 downlinkAttachmentBytes = 0;
        qint64 bandwidthBytes = 0;

        bool operator==(const Fields&) const = default;
    };

    TwUsageStats() = default;
    explicit TwUsageStats(Fields fields) : _f(std::move(fields)) {}

    static TwUsageStats empty() { return {}; }
    static TwUsageStats fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    qint64 uplinkCount() const { return _f.uplinkCount; }
    qint64 downlinkCount() const { return _f.downlinkCount; }
    qint64 attachmentBytes() const { return _f.attachmentBytes; }
    qint64 uplinkAttachmentBytes() const { return _f.uplinkAttachmentBytes; }
    qint64 downlinkAttachmentBytes() const { return _f.downlinkAttachmentBytes; }
    qint64 bandwidthBytes() const { return _f.bandwidthBytes; }

    bool operator==(const TwUsageStats&) const = default;

private:
    Fields _f;
};

// One published receiver release.
class AppRelease {
public:
    AppRelease() = default;
    AppRelease(QString version, qint64 buildNumber, QList<QString> notes, QString downloadUrl)
        : _version(std::move(version)), _buildNumber(buildNumber), _notes(std::move(notes)),
          _downloadUrl(std::move(downloadUrl)) {}

    static AppRelease empty() { return {}; }
    // Notes: each element of the array in its text form; anything but an array gives no notes.
    static AppRelease fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const QString& version() const { return _version; }
    qint64 buildNumber() const { return _buildNumber; }
    const QList<QString>& notes() const { return _notes; }
    const QString& downloadUrl() const { return _downloadUrl; }

    bool operator==(const AppRelease&) const = default;

private:
    QString _version;
    qint64 _buildNumber = 0;
    QList<QString> _notes;
    QString _downloadUrl;
};

// The release feed: the latest release. Every release object of "items" is read (and must be valid)
// but not kept.
class AppReleaseFeed {
public:
    AppReleaseFeed() = default;
    explicit AppReleaseFeed(AppRelease latest) : _latest(std::move(latest)) {}

    static AppReleaseFeed fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const AppRelease& latest() const { return _latest; }

    bool operator==(const AppReleaseFeed&) const = default;

private:
    AppRelease _latest;
};

// One sent suggestion with the service's reply.
class FeedbackItem {
public:
    FeedbackItem() = default;
    FeedbackItem(QString contact, QString content, QString reply, qint64 createdAt)
        : _contact(std::move(contact)), _content(std::move(content)), _reply(std::move(reply)),
          _createdAt(createdAt) {}

    static FeedbackItem fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    const QString& contact() const { return _contact; }
    const QString& content() const { return _content; }
    // Empty or blank while the service has not answered.
    const QString& reply() const { return _reply; }
    bool hasReply() const { return !_reply.trimmed().isEmpty(); }
    qint64 createdAt() const { return _createdAt; }

    bool operator==(const FeedbackItem&) const = default;

private:
    QString _contact;
    QString _content;
    QString _reply;
    qint64 _createdAt = 0;
};

// The service's one-time ticket for an object-store upload: where to PUT the bytes, with which
// headers, and the token that completes the upload afterwards.
class OSSUploadPrepare {
public:
    using Headers = QList<QPair<QString, QString>>;

    OSSUploadPrepare() = default;
    OSSUploadPrepare(QString uploadToken, QString uploadUrl, Headers headers)
        : _uploadToken(std::move(uploadToken)), _uploadUrl(std::move(uploadUrl)),
          _headers(std::move(headers)) {}

    // Throws ReceiverException "无效上传凭证" unless "upload_token" and "upload_url" are non-empty
    // texts and the address is an absolute http(s) address. Of "headers" only the members with a text
    // value are kept; anything but an object gives no headers.
    static OSSUploadPrepare fromJson(const QJsonObject& json);

    const QString& uploadToken() const { return _uploadToken; }
    const QString& uploadUrl() const { return _uploadUrl; }
    const Headers& headers() const { return _headers; }

    bool operator==(const OSSUploadPrepare&) const = default;

private:
    QString _uploadToken;
    QString _uploadUrl;
    Headers _headers;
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
