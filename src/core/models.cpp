#include "core/models.h"

#include "core/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace tidewick {

QString dayKeyOf(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString localTimestampOf(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

using namespace Qt::StringLiterals;

QString normalizeAgentDeliveryMode(const std::optional<QString>& mode) {
    return wordOf(deliveryModeOf(mode.value_or(QString())));
}

QString trimServerUrl(const QString& url) {
    QString trimmed = url.trimmed();
    if (trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    return trimmed;
}

QString addressForDisplay(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty()) {
        // The address as the network layer reads it: its user information is exactly what it sends.
        return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    }
    // No address the network layer could use: everything from the start of the authority up to the
    // last "@" may be user information (a password may hold "/", "?", "#" or "@").
    QString text = address;
    const qsizetype schemeEnd = text.indexOf(u"://"_s);
    const qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    const qsizetype at = text.lastIndexOf(u'@');
    if (at >= start) {
        text.remove(start, at - start + 1);
    }
    const qsizetype query = text.indexOf(QRegularExpression(u"[?#]"_s), start);
    if (query >= 0) {
        text.truncate(query);
    }
    return text;
}

// ---- AgentConfig ----

AgentConfig AgentConfig::empty() {
    return AgentConfig{.serverUrl = defaultServerUrl()};
}

AgentConfig AgentConfig::fromJson(const QJsonObject& json) {
    AgentConfig c;
    c.serverUrl = json::readText(json, "server_url"_L1);
    c.terminalId = json::readText(json, "terminal_id"_L1);
    c.secret = json::readText(json, "secret"_L1);
    c.registered = json::readFlag(json, "registered"_L1);
    c.deliveryMode = deliveryModeOf(json::readOptionalText(json, "delivery_mode"_L1).value_or(QString()));
    c.keepInClipboardHistory = json::readFlag(json, "keep_in_clipboard_history"_L1);
    c.restoreClipboardAfterPaste = json::readFlag(json, "restore_clipboard_after_paste"_L1);
    return c;
}

QJsonObject AgentConfig::toJson() const {
    QJsonObject json{
        {"server_url"_L1, serverUrl},
        {"terminal_id"_L1, terminalId},
        {"secret"_L1, secret},
        {"registered"_L1, registered},
        {"delivery_mode"_L1, wordOf(deliveryMode)},
    };
    // Written only when turned on: a file with the default stays as it was before the switch existed.
    if (keepInClipboardHistory)
        json.insert("keep_in_clipboard_history"_L1, true);
    if (restoreClipboardAfterPaste)
        json.insert("restore_clipboard_after_paste"_L1, true);
    return json;
}

AgentConfig AgentConfig::copyWith(const Changes& changes) const {
    AgentConfig next = *this;
    if (changes.serverUrl) {
        next.serverUrl = *changes.serverUrl;
    }
    if (changes.deliveryMode) {
        next.deliveryMode = *changes.deliveryMode;
    }
    if (changes.keepInClipboardHistory) {
        next.keepInClipboardHistory = *changes.keepInClipboardHistory;
    }
    if (changes.restoreClipboardAfterPaste) {
        next.restoreClipboardAfterPaste = *changes.restoreClipboardAfterPaste;
    }
    return next;
}

AgentConfig migrateLegacyServerUrl(const AgentConfig& config) {
    if (QProcessEnvironment::systemEnvironment().contains(u"TIDEWICK_SERVER"_s)) {
        return config;
    }
    if (trimServerUrl(config.serverUrl) == trimServerUrl(legacyLocalServerUrl())) {
        return config.copyWith({.serverUrl = defaultServerUrl()});
    }
    return config;
}

// ---- MessageEntry ----

namespace {

MessageEntry::Fields messageFields(const QJsonObject& json) {
    MessageEntry::Fields f;
    f.id = json::readInt(json, "id"_L1);
    f.deliveryId = json::readInt(json, "delivery_id"_L1);
    f.body = json::readText(json, "body"_L1);
    f.receivedAt = json::readText(json, "received_at"_L1);
    f.day = json::readText(json, "day"_L1);
    f.status = json::readText(json, "status"_L1, u"received"_s);
    f.statusDetail = json::readText(json, "status_detail"_L1);
    f.contentType = json::readText(json, "content_type"_L1, u"text"_s);
    f.fileName = json::readText(json, "file_name"_L1);
    f.fileSize = json::readInt(json, "file_size"_L1);
    f.downloadUrl = json::readText(json, "download_url"_L1);
    f.fullTextLength = std::max<qint64>(0, json::readInt(json, "text_length"_L1));
    if (f.fullTextLength <= f.body.size()) {
        f.fullTextLength = 0; // the body is the whole text
    }
    return f;
}

// Texts that many records of a history hold alike (a day, a status, a level), kept once: each
// record read from the file refers to the one copy instead of a copy of its own.
class SharedTexts {
public:
    void share(QString& text) {
        if (text.isEmpty()) {
            return;
        }
        const auto known = _texts.constFind(text);
        if (known != _texts.cend()) {
            text = *known;
        } else {
            _texts.insert(text);
        }
    }

private:
    QSet<QString> _texts;
};

} // namespace

MessageEntry MessageEntry::fromJson(const QJsonObject& json) {
    return MessageEntry(messageFields(json));
}

MessageEntry::MessageEntry() {
    static const std::shared_ptr<const Stored> empty = std::make_shared<const Stored>(Fields());
    _f = empty;
}

QJsonObject MessageEntry::toJson() const {
    QJsonObject json{
        {"id"_L1, _f->id},
        {"delivery_id"_L1, _f->deliveryId},
        {"body"_L1, _f->body},
        {"received_at"_L1, _f->receivedAt},
        {"day"_L1, _f->day},
        {"status"_L1, _f->status},
        {"status_detail"_L1, _f->statusDetail},
        {"content_type"_L1, _f->contentType},
        {"file_name"_L1, _f->fileName},
        {"file_size"_L1, _f->fileSize},
        {"download_url"_L1, _f->downloadUrl},
    };
    if (textTruncated()) {
        json.insert("text_length"_L1, _f->fullTextLength);
    }
    return json;
}

void MessageEntry::appendStateJson(QByteArray& out) const {
    std::call_once(_f->stateTextOnce, [f = _f.get()] {
        // The members of toJson(), in the order of the key table, two levels deep in the file.
        json::IndentedObjectWriter writer(f->stateText, 2);
        writer.integer("id", f->id)
            .integer("delivery_id", f->deliveryId)
            .text("body", f->body)
            .text("received_at", f->receivedAt)
            .text("day", f->day)
            .text("status", f->status)
            .text("status_detail", f->statusDetail)
            .text("content_type", f->contentType)
            .text("file_name", f->fileName)
            .integer("file_size", f->fileSize)
            .text("download_url", f->downloadUrl);
        if (f->fullTextLength > f->body.size()) {
            writer.integer("text_length", f->fullTextLength);
        }
        writer.end();
        f->stateText.squeeze(); // kept for the record's lifetime: without the writer's spare room
    });
    out += _f->stateText;
}

MessageEntry MessageEntry::copyWith(const Changes& c) const {
    Fields f = *_f;
    if (c.body && *c.body != f.body) {
        f.body = *c.body;
        f.fullTextLength = 0; // a new text is a whole one
    }
    if (c.contentType)
        f.contentType = *c.contentType;
    if (c.downloadUrl)
        f.downloadUrl = *c.downloadUrl;
    if (c.fileName)
        f.fileName = *c.fileName;
    if (c.fileSize)
        f.fileSize = *c.fileSize;
    if (c.status)
        f.status = *c.status;
    if (c.statusDetail)
        f.statusDetail = *c.statusDetail;
    return MessageEntry(std::move(f));
}

bool MessageEntry::operator==(const MessageEntry& o) const {
    // The fields alone: the text kept for the file is made from them.
    return _f == o._f || static_cast<const Fields&>(*_f) == static_cast<const Fields&>(*o._f);
}

MessageEntry MessageEntry::withShortenedBody(qsizetype keep) const {
    if (_f->body.size() <= keep) {
        return *this;
    }
    Fields f = *_f;
    f.fullTextLength = textLength();
    f.body = f.body.left(json::cutPoint(f.body, keep));
    return MessageEntry(std::move(f));
}

qint64 MessageEntry::storedBodySize() const {
    // Read and set on the UI thread only (the writer thread reads the state text, not this).
    if (_f->measuredSize < 0) {
        _f->measuredSize = json::storedStringSize(_f->body);
    }
    return _f->measuredSize;
}

// ---- LogEntry ----

LogEntry::LogEntry() {
    static const std::shared_ptr<const Stored> empty = std::make_shared<const Stored>(Fields());
    _f = empty;
}

namespace {

LogEntry logFromJson(const QJsonObject& json, SharedTexts* shared) {
    QString level = json::readText(json, "level"_L1, u"info"_s);
    if (shared) {
        shared->share(level);
    }
    return LogEntry(json::readInt(json, "id"_L1), json::readText(json, "timestamp"_L1), std::move(level),
                    json::readText(json, "message"_L1));
}

} // namespace

LogEntry LogEntry::fromJson(const QJsonObject& json) {
    return logFromJson(json, nullptr);
}

bool LogEntry::operator==(const LogEntry& o) const {
    return _f == o._f || static_cast<const Fields&>(*_f) == static_cast<const Fields&>(*o._f);
}

QJsonObject LogEntry::toJson() const {
    return QJsonObject{{"id"_L1, _f->id},
                       {"timestamp"_L1, _f->timestamp},
                       {"level"_L1, _f->level},
                       {"message"_L1, _f->message}};
}

void LogEntry::appendStateJson(QByteArray& out) const {
    std::call_once(_f->stateTextOnce, [f = _f.get()] {
        json::IndentedObjectWriter(f->stateText, 2)
            .integer("id", f->id)
            .text("timestamp", f->timestamp)
            .text("level", f->level)
            .text("message", f->message)
            .end();
        f->stateText.squeeze();
    });
    out += _f->stateText;
}

// ---- StatusSnapshot ----

StatusSnapshot StatusSnapshot::copyWith(const Changes& c) const {
    StatusSnapshot next = *this;
    if (c.serverUrl)
        next.serverUrl = *c.serverUrl;
    if (c.terminalId)
        next.terminalId = *c.terminalId;
    if (c.registered)
        next.registered = *c.registered;
    if (c.wsConnected)
        next.wsConnected = *c.wsConnected;
    if (c.stage)
        next.stage = *c.stage;
    if (c.lastEvent)
        next.lastEvent = *c.lastEvent;
    return next;
}

// ---- ReceiverPersistedState ----

ReceiverPersistedState ReceiverPersistedState::fromJson(const QJsonObject& json) {
    QList<MessageEntry> messages;
    const QJsonArray rawMessages = json::readArray(json, "messages"_L1);
    messages.reserve(rawMessages.size());
    SharedTexts shared;
    for (const QJsonValue& v : rawMessages) {
        if (v.isObject()) {
            MessageEntry::Fields f = messageFields(v.toObject());
            for (QString* text : {&f.day, &f.status, &f.statusDetail, &f.contentType}) {
                shared.share(*text);
            }
            messages.append(MessageEntry(std::move(f)));
        }
    }
    QList<LogEntry> logs;
    const QJsonArray rawLogs = json::readArray(json, "logs"_L1);
    logs.reserve(rawLogs.size());
    for (const QJsonValue& v : rawLogs) {
        if (v.isObject()) {
            logs.append(logFromJson(v.toObject(), &shared));
        }
    }
    QList<qint64> hidden;
    for (const QJsonValue& v : json::readArray(json, "hidden_delivery_ids"_L1)) {
        if (v.isNull()) {
            continue; // null counts as 0, which is never kept
        }
        if (!v.isDouble()) {
            throw JsonFormatError(u"hidden_delivery_ids 只能包含数字"_s);
        }
        const qint64 id = json::toInteger(v);
        if (id > 0) {
            hidden.append(id);
        }
    }
    return ReceiverPersistedState{std::move(messages), std::move(logs), std::move(hidden)};
}

ReceiverPersistedState ReceiverPersistedState::decode(const QByteArray& text) {
    const QJsonValue value = json::parse(text);
    if (!value.isObject()) {
        return empty();
    }
    return fromJson(value.toObject());
}

QJsonObject ReceiverPersistedState::toJson() const {
    QJsonArray messageArray;
    for (const MessageEntry& m : messages) {
        messageArray.append(m.toJson());
    }
    QJsonArray logArray;
    for (const LogEntry& l : logs) {
        logArray.append(l.toJson());
    }
    QJsonArray hidden;
    for (const qint64 id : hiddenDeliveryIds) {
        hidden.append(id);
    }
    return QJsonObject{
        {"messages"_L1, messageArray}, {"logs"_L1, logArray}, {"hidden_delivery_ids"_L1, hidden}};
}

namespace {

// Writes `"key": [ ... ]` of the state file one element at a time, so that encoding a full history
// never holds a second copy of it as a JSON tree.
template <typename List, typename Append>
void appendArrayMember(QByteArray& out, const char* key, const List& items, Append append, bool last) {
    out += "  \"";
    out += key;
    out += "\": ";
    if (items.isEmpty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (qsizetype i = 0; i < items.size(); ++i) {
            out += "    ";
            append(items.at(i));
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        out += "  ]";
    }
    out += last ? "\n" : ",\n";
}

} // namespace

QByteArray ReceiverPersistedState::encode() const {
    // Same text as writeIndented(toJson()): the members in the order of the key table.
    QByteArray out;
    out.reserve(256 + messages.size() * 560 + logs.size() * 200 + hiddenDeliveryIds.size() * 24);
    out += "{\n";
    appendArrayMember(
        out, "messages", messages, [&out](const MessageEntry& m) { m.appendStateJson(out); }, false);
    appendArrayMember(
        out, "logs", logs, [&out](const LogEntry& l) { l.appendStateJson(out); }, false);
    appendArrayMember(
        out, "hidden_delivery_ids", hiddenDeliveryIds, [&out](qint64 id) { out += QByteArray::number(id); },
        true);
    out += '}';
    return out;
}

} // namespace tidewick
