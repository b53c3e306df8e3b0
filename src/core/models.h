#pragma once

// The receiver's value records and their JSON forms. A record held by the receiver is not changed in
// place: a change builds a new record (copyWith, or a changed copy) and replaces the old one.

#include "core/record_words.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace tidewick {

namespace detail {
// A record's fields with the text the history file holds for them, made once, when the file's
// writer first asks for it (on whichever thread it runs), and kept: the file is rewritten whole
// after each change, and all but a few of its records are the same as in the last write.
template <typename Fields> struct WithStateText : Fields {
    explicit WithStateText(Fields fields) : Fields(std::move(fields)) {}
    mutable std::once_flag stateTextOnce;
    mutable QByteArray stateText;
    // A size worked out once on the UI thread (-1: not yet).
    mutable qint64 measuredSize = -1;
};
} // namespace detail

// The service's HTTPS origin, used when no address is configured.
inline const QString& defaultServerUrl() {
    static const QString url = QStringLiteral(TIDEWICK_DEFAULT_SERVER_URL);
    return url;
}
// The address of the old local development setup, migrated away at start.
inline const QString& legacyLocalServerUrl() {
    static const QString url = QStringLiteral("http://127.0.0.1:8787");
    return url;
}

// "manual_copy" or "type_text" for exactly that word (after trimming), "auto_paste" for anything else.
QString normalizeAgentDeliveryMode(const std::optional<QString>& mode);
// White space trimmed at both ends, then one trailing "/" removed.
QString trimServerUrl(const QString& url);
// An address as it may be logged or shown: without user information (a name or password before the
// host) and without its query and fragment (where tokens travel). Any text is taken, also one that
// is no valid address; what could be user information is left out then as well.
QString addressForDisplay(const QString& address);

// Day key (yyyy-MM-dd) of a local date-time: the day of a message.
QString dayKeyOf(const QDateTime& dateTime);
// Local ISO-8601 text without zone (yyyy-MM-ddTHH:mm:ss.zzz): when a message or a log line came.
QString localTimestampOf(const QDateTime& dateTime);

struct AgentConfig {
    struct Changes {
        std::optional<QString> serverUrl;
        std::optional<DeliveryMode> deliveryMode;
        std::optional<bool> keepInClipboardHistory;
        std::optional<bool> restoreClipboardAfterPaste;
    };

    QString serverUrl;
    QString terminalId;
    QString secret;
    bool registered = false;
    // Stored as the mode's word (delivery_mode); a file with any other word reads as auto_paste.
    DeliveryMode deliveryMode = DeliveryMode::AutoPaste;
    // Received texts may stay in the clipboard history and cloud clipboard (off: they are marked to be
    // left out, the way password managers mark theirs). Stored as keep_in_clipboard_history; a file
    // without the key leaves them out.
    bool keepInClipboardHistory = false;
    // After an auto-paste into a control known to take text, the clipboard gets back what it held
    // before, once the target has read the text. Stored as restore_clipboard_after_paste; a file
    // without the key leaves the text on the clipboard.
    bool restoreClipboardAfterPaste = false;

    static AgentConfig empty();
    // Throws JsonFormatError when a field has the wrong JSON type.
    static AgentConfig fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    AgentConfig copyWith(const Changes& changes) const;

    bool operator==(const AgentConfig&) const = default;
};

// The config with the legacy local address replaced by the default one, unless TIDEWICK_SERVER is set.
AgentConfig migrateLegacyServerUrl(const AgentConfig& config);

class MessageEntry {
public:
    struct Changes {
        std::optional<QString> body;
        std::optional<QString> contentType;
        std::optional<QString> downloadUrl;
        std::optional<QString> fileName;
        std::optional<qint64> fileSize;
        std::optional<QString> status;
        std::optional<QString> statusDetail;
    };

    struct Fields {
        qint64 id = 0;
        qint64 deliveryId = 0;
        QString body;
        QString receivedAt;
        QString day;
        QString status = QStringLiteral("received");
        QString statusDetail;
        QString contentType = QStringLiteral("text");
        QString fileName;
        qint64 fileSize = 0;
        QString downloadUrl;
        // The whole text's length (UTF-16 code units) when body keeps only its beginning; 0 when
        // body is the whole text. Stored as text_length, written only for a shortened text, so
        // that a file of whole texts reads as before and older versions simply ignore the key.
        qint64 fullTextLength = 0;

        bool operator==(const Fields&) const = default;
    };

    MessageEntry();
    explicit MessageEntry(Fields fields) : _f(std::make_shared<const Stored>(std::move(fields))) {}

    static MessageEntry fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // The text of toJson() as the state file writes it (an element of its list of messages).
    void appendStateJson(QByteArray& out) const;
    MessageEntry copyWith(const Changes& changes) const;

    qint64 id() const { return _f->id; }
    qint64 deliveryId() const { return _f->deliveryId; }
    const QString& body() const { return _f->body; }
    const QString& receivedAt() const { return _f->receivedAt; }
    const QString& day() const { return _f->day; }
    const QString& status() const { return _f->status; }
    const QString& statusDetail() const { return _f->statusDetail; }
    const QString& contentType() const { return _f->contentType; }
    const QString& fileName() const { return _f->fileName; }
    qint64 fileSize() const { return _f->fileSize; }
    const QString& downloadUrl() const { return _f->downloadUrl; }
    bool isFile() const { return _f->contentType != u"text" && !_f->fileName.isEmpty(); }
    // Length of the whole text as received, in UTF-16 code units: body()'s own length unless the
    // history kept only a beginning of it (textTruncated()).
    qint64 textLength() const { return std::max<qint64>(_f->fullTextLength, _f->body.size()); }
    // body() holds only the beginning of a longer text (shown as such; copying it copies that beginning).
    bool textTruncated() const { return _f->fullTextLength > _f->body.size(); }
    // The same entry with body cut to its first `keep` code units (a surrogate pair is not split)
    // and the whole length noted; the entry itself when its body is not longer than that.
    MessageEntry withShortenedBody(qsizetype keep) const;
    // What body takes in the history file (its UTF-8 JSON string form, escapes included), counted
    // once per entry.
    qint64 storedBodySize() const;

    bool operator==(const MessageEntry& o) const;

private:
    using Stored = detail::WithStateText<Fields>;
    // Shared and never changed (copyWith makes a new entry): copying an entry, or a list of
    // them, copies one pointer per entry.
    std::shared_ptr<const Stored> _f;
};

class LogEntry {
public:
    LogEntry();
    LogEntry(qint64 id, QString timestamp, QString level, QString message)
        : _f(std::make_shared<const Stored>(
              Fields{id, std::move(timestamp), std::move(level), std::move(message)})) {}

    static LogEntry fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // The text of toJson() as the state file writes it (an element of its list of log lines).
    void appendStateJson(QByteArray& out) const;

    qint64 id() const { return _f->id; }
    const QString& timestamp() const { return _f->timestamp; }
    const QString& level() const { return _f->level; }
    const QString& message() const { return _f->message; }

    bool operator==(const LogEntry& o) const;

private:
    struct Fields {
        qint64 id = 0;
        QString timestamp;
        QString level = QStringLiteral("info");
        QString message;

        bool operator==(const Fields&) const = default;
    };
    using Stored = detail::WithStateText<Fields>;
    // Shared and never changed, as in MessageEntry.
    std::shared_ptr<const Stored> _f;
};

struct StatusSnapshot {
    struct Changes {
        std::optional<QString> serverUrl;
        std::optional<QString> terminalId;
        std::optional<bool> registered;
        std::optional<bool> wsConnected;
        std::optional<SessionStage> stage;
        std::optional<QString> lastEvent;
    };

    QString serverUrl;
    QString terminalId;
    bool registered = false;
    bool wsConnected = false;
    SessionStage stage = SessionStage::Booting;
    QString lastEvent;

    StatusSnapshot copyWith(const Changes& changes) const;

    bool operator==(const StatusSnapshot&) const = default;
};

struct ReceiverPersistedState {
    QList<MessageEntry> messages;
    QList<LogEntry> logs;
    QList<qint64> hiddenDeliveryIds;

    static ReceiverPersistedState empty() { return {}; }
    // Throws JsonFormatError when a list or a field has the wrong JSON type.
    static ReceiverPersistedState fromJson(const QJsonObject& json);
    // Decodes the file text; a value that is not an object gives the empty state. Throws on bad JSON.
    static ReceiverPersistedState decode(const QByteArray& text);
    QJsonObject toJson() const;
    // The file text: two-space indentation, keys in the documented order.
    QByteArray encode() const;

    bool operator==(const ReceiverPersistedState&) const = default;
};

} // namespace tidewick

// The list models hand entries out as QVariant values.
Q_DECLARE_METATYPE(tidewick::MessageEntry)
Q_DECLARE_METATYPE(tidewick::LogEntry)
