#pragma once

#include "json_text.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tidewick::devservice {

// What the phone app edits for a terminal; the receiver only reads it (and the AI fields).
struct TerminalSettings {
    QString displayName;
    QString pasteShortcut = QStringLiteral("ctrl_shift_v");
    bool autoEnter = true;
    bool trimWhitespace = true;
    QString textCaseMode = QStringLiteral("default");
};

struct TerminalRecord {
    QString id;
    // SHA-256 of the terminal credential; the credential itself is never kept.
    QByteArray secretHash;
    TerminalSettings settings;
    bool aiOptimizeEnabled = false;
    qint64 aiProviderId = 0;
    bool aiSemanticFriendly = false;
    // The AI key is write-only: only whether one was given is kept.
    bool aiApiKeySet = false;
    qint64 createdAt = 0;
    qint64 registeredAt = 0;
    qint64 lastSeenAt = 0;

    JsonText configJson() const;
    QJsonObject toState() const;
    static TerminalRecord fromState(const QJsonObject& o);
};

struct DeliveryRecord {
    qint64 id = 0;
    QString terminalId;
    qint64 createdAt = 0;
    QString contentType = QStringLiteral("text");
    QString fileName;
    qint64 fileSize = 0;
    QString downloadUrl;
    QString body;
    QString pasteShortcut;
    bool autoEnter = true;
    // "pending" → "pushed" → "success" | "failed"
    QString status = QStringLiteral("pending");
    QString errorText;
    // Monotonic times of this run (nanoseconds), 0 when it did not happen in this run.
    qint64 pushedAtNs = 0;
    qint64 finishedAtNs = 0;

    // The form the receiver reads from the delivery history.
    JsonText agentJson() const;
    // The full form for the control side.
    JsonText controlJson() const;
    // The "paste" frame pushed on the session.
    QByteArray pasteFrame() const;
    QJsonObject toState() const;
    static DeliveryRecord fromState(const QJsonObject& o);
};

struct AckRecord {
    qint64 deliveryId = 0;
    QString terminalId;
    bool ok = false;
    QString error;
    qint64 receivedAtMs = 0;
    // Time from the push of the paste frame to this acknowledgement; -1 when the delivery was not
    // pushed in this run.
    double rttMs = -1;

    JsonText toJson() const;
};

struct InboxItem {
    qint64 id = 0;
    QString terminalId;
    QString body;
    qint64 createdAt = 0;
    QString contentType = QStringLiteral("text");
    QString fileName;
    qint64 fileSize = 0;
    QString downloadUrl;

    JsonText toJson() const;
    QJsonObject toState() const;
    static InboxItem fromState(const QJsonObject& o);
};

struct FeedbackRecord {
    qint64 id = 0;
    QString terminalId;
    QString contact;
    QString content;
    QString reply;
    QString source = QStringLiteral("desktop");
    qint64 createdAt = 0;
    qint64 repliedAt = 0;
    qint64 updatedAt = 0;

    JsonText toJson() const;
    QJsonObject toState() const;
    static FeedbackRecord fromState(const QJsonObject& o);
};

struct ReleaseRecord {
    QString app = QStringLiteral("receiver");
    QString platform = QStringLiteral("windows");
    QString version;
    qint64 buildNumber = 0;
    QString title;
    QStringList notes;
    QString downloadUrl;
    qint64 releasedAt = 0;
    bool forceUpdate = false;

    JsonText toJson() const;
    QJsonObject toState() const;
    static ReleaseRecord fromState(const QJsonObject& o);
};

struct PlanRecord {
    QString code;
    QString name;
    qint64 monthlyPriceCents = 0;
    qint64 yearlyPriceCents = 0;
    qint64 dailyMessageLimit = 0;
    qint64 messageBodyLimit = 0;
    qint64 terminalLimit = 0;
    bool allowUpload = false;
    bool allowDownlink = false;
    bool allowExclusiveSupport = false;
    bool allowPriorityCustom = false;
    bool allowAiSemanticOptimize = false;
    qint64 aiOptimizeCharLimit = 0;
    qint64 monthlyTrafficBytes = 0;

    JsonText toJson() const;
    // Appends the plan's prices, limits and rights (everything but its code and name).
    JsonText& writeTerms(JsonText& out) const;
};

// The catalogue: "free", "basic", "medium", "advanced", in this order.
const QList<PlanRecord>& planCatalogue();
const PlanRecord* findPlan(const QString& code);

struct PairingCodeRecord {
    QString code;
    qint64 expiresAt = 0;
    bool used = false;
};

struct UsageDay {
    qint64 uplinkCount = 0;
    qint64 downlinkCount = 0;
    qint64 uplinkBytes = 0;
    qint64 downlinkBytes = 0;
    qint64 bandwidthBytes = 0;

    UsageDay& operator+=(const UsageDay& o);
    QJsonObject toState() const;
    static UsageDay fromState(const QJsonObject& o);
};

// A one-time permission to PUT one object into the store.
struct UploadTicket {
    QString token;
    QString objectId;
    QString signature;
    // Empty for tickets made on the control side.
    QString terminalId;
    QString fileName;
    QString mimeType;
    qint64 declaredSize = 0;
    qint64 expiresAt = 0;
    bool uploaded = false;
    bool completed = false;

    QJsonObject toState() const;
    static UploadTicket fromState(const QJsonObject& o);
};

struct StoredObject {
    QString id;
    QString fileName;
    QString mimeType;
    qint64 size = 0;

    QJsonObject toState() const;
    static StoredObject fromState(const QJsonObject& o);
};

QByteArray hashSecret(const QString& secret);
bool sameBytes(const QByteArray& a, const QByteArray& b);
// Random text of `length` characters from `alphabet`, from the system's secure source.
QString randomText(int length,
                   QLatin1StringView alphabet = QLatin1StringView("abcdefghijklmnopqrstuvwxyz0123456789"));

} // namespace tidewick::devservice
