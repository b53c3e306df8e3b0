/*
 * Keeps the received messages in one list, newest on top, and carries out the changes that the
 * session, the user and the history sync ask for. Each change alters _messages first and signals
 * afterwards, so a listener that reads the list finds the new state; single rows are told by their
 * number, a replaced or emptied list by messagesReset. Removed deliveries are noted through _hide,
 * and the history sync asks for them before it adds anything. takeMessages leaves the number
 * counter alone, so historyLoaded or setNextMessageId has to follow before the next addReceived.
 */
#include "features/message_book/message_book_feature.h"

#include "core/text_bounds.h"
#include "features/receiver_context.h"

#include <QDateTime>

#include <algorithm>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Keeps the newest texts whole while together they take at most historyWholeTextBytes of the file,
// and every older text longer than shortenedTextLength to its beginning. Returns the rows shortened.
QList<qsizetype> keepWithinTextBudget(QList<MessageEntry>& messages) {
    QList<qsizetype> shortened;
    // Only texts longer than shortenedTextLength count toward the budget, and the first one that
    // does not fit ends it for the rows below. With a budget of 100 and long texts taking 60, 30,
    // 20 and 8, the first two stay whole (90), the third would make 110 and is shortened, and so
    // is the fourth, although 98 would have fitted.
    qint64 whole = 0;
    bool spent = false;
    for (qsizetype row = 0; row < messages.size(); ++row) {
        const MessageEntry& m = messages.at(row);
        if (m.body().size() <= shortenedTextLength) {
            continue; // short, or shortened before
        }
        if (!spent) {
            whole += m.storedBodySize();
            if (whole <= historyWholeTextBytes) {
                continue;
            }
            spent = true;
        }
        messages[row] = m.withShortenedBody(shortenedTextLength);
        shortened.append(row);
    }
    return shortened;
}

} // namespace

MessageBookFeature::MessageBookFeature(ReceiverContext& context)
    : QObject(context.owner()), _context(context) {}

QStringList MessageBookFeature::days() const {
    QStringList result;
    QSet<QString> seen;
    for (const MessageEntry& m : _messages) {
        if (!seen.contains(m.day())) {
            seen.insert(m.day());
            result.append(m.day());
        }
    }
    return result;
}

qint64 MessageBookFeature::countForDay(const QString& day) const {
    return std::count_if(_messages.cbegin(), _messages.cend(),
                         [&](const MessageEntry& m) { return m.day() == day; });
}

QList<MessageStatusCount> MessageBookFeature::statusCounts(const QString& day) const {
    QList<MessageStatusCount> summary;
    // Entry n of the summary has to belong to the status of value n, because the loop below finds
    // the counter by casting the status to an index. kMessageStatuses must therefore list the
    // statuses in the order of their values, from 0 without gaps.
    for (const MessageStatus status : kMessageStatuses) {
        summary.append({status, 0});
    }
    for (const MessageEntry& m : _messages) {
        if (m.day() != day) {
            continue;
        }
        if (const std::optional<MessageStatus> status = messageStatusOf(m.status())) {
            ++summary[static_cast<qsizetype>(*status)].count;
        }
    }
    return summary;
}

std::optional<QString> MessageBookFeature::lastMessageAt() const {
    if (_messages.isEmpty()) {
        return std::nullopt;
    }
    return _messages.first().receivedAt();
}

std::optional<QString> MessageBookFeature::lastMessageBody() const {
    if (_messages.isEmpty()) {
        return std::nullopt;
    }
    return _messages.first().body();
}

void MessageBookFeature::deleteMessage(qint64 id) {
    const auto it = std::find_if(_messages.cbegin(), _messages.cend(),
                                 [id](const MessageEntry& m) { return m.id() == id; });
    if (it == _messages.cend()) {
        return;
    }
    if (it->deliveryId() > 0) {
        _hide(it->deliveryId());
    }
    // The iterator is no longer valid after the erase, so the delivery id is hidden and the row
    // worked out before it.
    const qsizetype row = it - _messages.cbegin();
    _messages.erase(it);
    Q_EMIT messageRemoved(row);
    Q_EMIT messageDeleted(id);
    _context.saveState();
    _context.notifyChanged();
}

void MessageBookFeature::clearLocalMessages() {
    for (const MessageEntry& m : _messages) {
        if (m.deliveryId() > 0) {
            _hide(m.deliveryId());
        }
    }
    _messages.clear();
    Q_EMIT messagesReset();
    Q_EMIT messagesCleared();
    _context.saveState();
    _context.notifyChanged();
}

const MessageEntry& MessageBookFeature::addReceived(qint64 deliveryId, const QString& body,
                                                    const QString& contentType, const QString& downloadUrl,
                                                    const QString& fileName, qint64 fileSize,
                                                    qint64 fullTextLength) {
    const QString trimmedName = fileName.trimmed();
    QString text = body;
    if (text.isEmpty()) {
        text = trimmedName.isEmpty() ? QString() : u"[文件] "_s + trimmedName;
    }
    const QDateTime now = QDateTime::currentDateTime();
    MessageEntry::Fields f;
    f.id = _nextMessageId++;
    f.deliveryId = deliveryId;
    f.body = text;
    f.receivedAt = localTimestampOf(now);
    f.day = dayKeyOf(now);
    f.status = u"received"_s;
    f.statusDetail = u"已收到服务端消息"_s;
    f.contentType = contentType;
    f.fileName = trimmedName;
    f.fileSize = fileSize;
    f.downloadUrl = downloadUrl;
    // Kept only when it exceeds the text at hand: a body of 100 characters with a length of 5000
    // stores 5000, while 100 or the default 0 stores 0.
    f.fullTextLength = fullTextLength > text.size() ? fullTextLength : 0;
    _messages.prepend(MessageEntry(std::move(f)));
    Q_EMIT messagePrepended(_messages.first());
    if (_messages.size() > maxMessages) {
        _messages.removeLast();
        // After the removal size() is the row the last message had: 2001 messages become 2000, and
        // row 2000 is told as removed.
        Q_EMIT messageRemoved(_messages.size());
    }
    // Runs after the cap, so that the rows it returns fit the list as the listeners know it by
    // now.
    for (const qsizetype row : keepWithinTextBudget(_messages)) {
        Q_EMIT messageReplaced(row, _messages.at(row));
    }
    Q_EMIT messagesArrived();
    // The reference points into the list and holds only until the next change; a caller that needs
    // the message longer has to copy it.
    return _messages.first();
}

void MessageBookFeature::setStatus(qint64 id, MessageStatus status, const QString& detail) {
    // Ids are unique, and the message of a frame is the newest one: the walk ends at its first step.
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        if (_messages.at(i).id() == id) {
            _messages[i] = _messages.at(i).copyWith({.status = wordOf(status), .statusDetail = detail});
            Q_EMIT messageReplaced(i, _messages.at(i));
            break;
        }
    }
}

void MessageBookFeature::takeMessages(QList<MessageEntry> messages, const QList<qint64>& hiddenDeliveryIds) {
    _messages = std::move(messages);
    keepWithinTextBudget(_messages);
    // List and set are emptied together and refilled through _hide, which keeps them alike and
    // drops an id that comes twice.
    _hiddenDeliveryIds.clear();
    _hiddenSet.clear();
    for (const qint64 id : hiddenDeliveryIds) {
        _hide(id);
    }
    Q_EMIT messagesReset();
}

void MessageBookFeature::historyLoaded() {
    // Starting from 0 gives an empty history the next number 1; the ids 7, 12 and 3 give 13.
    qint64 largest = 0;
    for (const MessageEntry& m : _messages) {
        largest = std::max(largest, m.id());
    }
    _nextMessageId = largest + 1;
    Q_EMIT messagesArrived();
}

void MessageBookFeature::takeSyncedMessages(QList<MessageEntry> merged, qint64 nextId) {
    _nextMessageId = nextId;
    // Messages with equal times keep their order in merged, where those the book already had stand
    // before the ones the sync appended.
    std::stable_sort(merged.begin(), merged.end(), [](const MessageEntry& a, const MessageEntry& b) {
        return a.receivedAt() > b.receivedAt();
    });
    // The cap and the text budget both spare the top rows, so they need the sorted list: of 2150
    // messages the 150 oldest go.
    if (merged.size() > maxMessages) {
        merged.resize(maxMessages);
    }
    keepWithinTextBudget(merged);
    _messages = std::move(merged);
    Q_EMIT messagesReset();
    Q_EMIT messagesArrived();
}

void MessageBookFeature::dropPastCap() {
    if (_messages.size() > maxMessages) {
        _messages.resize(maxMessages);
        Q_EMIT messagesReset();
    }
}

// The list keeps the order of removal and the set answers isHiddenDelivery without a walk, so an
// id has to enter both at once.
void MessageBookFeature::_hide(qint64 deliveryId) {
    if (!_hiddenSet.contains(deliveryId)) {
        _hiddenSet.insert(deliveryId);
        _hiddenDeliveryIds.append(deliveryId);
    }
}

} // namespace tidewick
