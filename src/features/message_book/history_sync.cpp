// The history sync: the service's delivery history merged into the message book.
#include "core/service_http.h"
#include "features/message_book/message_book_feature.h"
#include "features/receiver_context.h"

#include <QDateTime>
#include <QHash>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// A status word other than these three, an empty one included, ends as "received", so an unknown
// word does not stop the sync.
QString localStatusOf(const QString& serviceStatus) {
    if (serviceStatus == u"success")
        return u"done"_s;
    if (serviceStatus == u"failed")
        return u"failed"_s;
    if (serviceStatus == u"pushed")
        return u"processing"_s;
    return u"received"_s;
}

// One entry of the reply, still in the service's own words: the status is translated only when a
// message is made from it. errorText is optional so that a missing text can be told from one that
// is there; only the missing one gets the stock detail in the merge.
struct Delivery {
    qint64 id = 0;
    qint64 createdAt = 0;
    QString contentType;
    QString fileName;
    qint64 fileSize = 0;
    QString downloadUrl;
    QString body;
    QString status;
    std::optional<QString> errorText;
};

// Reads without judging: an id below 1 or an impossible creation time passes through here and is
// sorted out by the merge.
Delivery readDelivery(const QJsonObject& o) {
    Delivery d;
    d.id = json::readInt(o, "id"_L1);
    d.createdAt = json::readInt(o, "created_at"_L1);
    d.contentType = json::readText(o, "content_type"_L1, u"text"_s);
    d.fileName = json::readText(o, "file_name"_L1);
    d.fileSize = json::readInt(o, "file_size"_L1);
    d.downloadUrl = json::readText(o, "download_url"_L1);
    d.body = json::readText(o, "body"_L1);
    d.status = json::readText(o, "status"_L1);
    d.errorText = json::readOptionalText(o, "error_text"_L1);
    return d;
}

} // namespace

QCoro::Task<void> MessageBookFeature::syncServerMessages() {
    if (!_context.isPaired()) {
        co_return;
    }
    // After the wait: the receiver counts as gone as soon as its deletion begins, before this object.
    QPointer<QObject> self(_context.owner());
    const AgentConfig config = _context.config();
    QList<Delivery> deliveries;
    try {
        // The whole reply goes into deliveries before the book is touched, so a failed request, a
        // status other than 200 or a body of another shape ends the sync with the messages, their
        // numbers and _historySynced as they were.
        http::Request request;
        request.url = http::agentUri(config, u"/api/agent/deliveries?limit=2000&offset=0"_s);
        request.headers = http::agentHeaders(config);
        request.limit = _context.timings().requestLimit;
        const http::Response response = co_await http::send(_context.httpClient(), request);
        if (!self || response.status != 200) {
            co_return;
        }
        const QJsonValue body = http::parseJson(response);
        if (!body.isObject()) {
            co_return;
        }
        const QJsonValue list = body.toObject().value("deliveries"_L1);
        if (!list.isArray()) {
            co_return;
        }
        for (const QJsonValue& item : list.toArray()) {
            if (item.isObject()) {
                deliveries.append(readDelivery(item.toObject()));
            }
        }
    } catch (const std::exception&) {
        co_return; // the sync never reports a failure
    }
    if (!self) {
        co_return;
    }

    // Merge without any wait, against the messages as they are now.
    QList<MessageEntry> merged = _messages;
    QHash<qint64, qsizetype> byDelivery;
    for (qsizetype i = 0; i < merged.size(); ++i) {
        // Messages without a delivery id stay out of the index, so no delivery can match them. The
        // list runs from new to old and insert replaces: when rows 3 and 8 have the same delivery
        // id, row 8 stays.
        if (merged[i].deliveryId() > 0) {
            byDelivery.insert(merged[i].deliveryId(), i); // the oldest one wins
        }
    }
    // Numbers are counted up in a local copy and reach the book only through takeSyncedMessages.
    // Since nothing waits in between, addReceived cannot hand out the same number meanwhile.
    qint64 nextId = _nextMessageId;
    QList<const Delivery*> unusable; // a creation time no date can hold
    int added = 0;
    int updated = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Delivery& d : deliveries) {
        if (d.id < 1 || isHiddenDelivery(d.id)) {
            continue;
        }
        QDateTime created = now;
        // A creation time of 0 or less is replaced by the time of this sync. A value in
        // milliseconds such as 1700000000000, read here as seconds, lies far beyond the year 9999
        // and goes to unusable.
        if (d.createdAt >= 1) {
            created = QDateTime::fromSecsSinceEpoch(d.createdAt).toLocalTime();
            if (!created.isValid() || created.date().year() > 9999) {
                unusable.append(&d); // skipped; the others still merge
                continue;
            }
        }
        const QString body = d.body.isEmpty() && !d.fileName.isEmpty() ? u"[文件] "_s + d.fileName : d.body;
        const auto existing = byDelivery.constFind(d.id);
        if (existing == byDelivery.cend()) {
            MessageEntry::Fields f;
            f.id = nextId++;
            f.deliveryId = d.id;
            f.body = body;
            f.receivedAt = localTimestampOf(created);
            f.day = dayKeyOf(created);
            f.status = localStatusOf(d.status);
            f.statusDetail = d.errorText.value_or(u"来自服务端历史记录"_s);
            f.contentType = d.contentType;
            f.fileName = d.fileName;
            f.fileSize = d.fileSize;
            f.downloadUrl = d.downloadUrl;
            // Must come before the append, while merged.size() is still the row the message will
            // get: 40 when the list holds rows 0 to 39. A second entry with the same id in this
            // reply then finds that row and is not added again.
            byDelivery.insert(d.id, merged.size());
            merged.append(MessageEntry(std::move(f)));
            ++added;
            continue;
        }
        MessageEntry& local = merged[*existing];
        // For a message the book already has, only missing file details are taken, never the
        // service's status; one already held as a file stays as it is and does not count as
        // updated.
        if (local.isFile()) {
            continue;
        }
        if (d.contentType != u"text" || !d.fileName.isEmpty()) {
            // An empty service text without a file name keeps the local text rather than blanking
            // it.
            local = local.copyWith({.body = body.isEmpty() ? local.body() : body,
                                    .contentType = d.contentType,
                                    .downloadUrl = d.downloadUrl,
                                    .fileName = d.fileName,
                                    .fileSize = d.fileSize});
            ++updated;
        }
    }
    for (const Delivery* d : unusable) {
        // Once per delivery and run: the service keeps sending it at every sync.
        if (!_unusableDeliveryIds.contains(d->id)) {
            _unusableDeliveryIds.insert(d->id);
            _context.log(
                LogLevel::Warn,
                u"跳过创建时间无效的历史消息 delivery_id=%1 created_at=%2"_s.arg(d->id).arg(d->createdAt));
        }
    }
    if (added == 0 && updated == 0 && _historySynced) {
        co_return;
    }
    _historySynced = true;
    takeSyncedMessages(std::move(merged), nextId);
    _context.saveState();
    // Additions win: with 3 added and 2 updated only the 3 are logged, and a first sync without
    // changes logs neither.
    if (added > 0) {
        _context.log(LogLevel::Info, u"已从服务端同步 "_s + QString::number(added) + u" 条历史消息"_s);
    } else if (updated > 0) {
        _context.log(LogLevel::Info, u"已更新 "_s + QString::number(updated) + u" 条消息的附件信息"_s);
    }
    _context.notifyChanged();
}

} // namespace tidewick
