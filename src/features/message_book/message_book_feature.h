#pragma once

// The message book: the messages the receiver got, newest first, at most maxMessages of them, each
// with a number of its own, and the delivery ids the user removed (which the history sync leaves
// out). One object of the receiver's core: the session adds the messages of
// its frames and sets their status (addReceived, setStatus), the receiver hands it the stored history; the
// book merges the service's history into itself (the history sync, history_sync.cpp); the screens read the
// messages, follow them row by row and delete or clear them.

#include "core/models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tidewick {

class ReceiverContext;

struct MessageStatusCount {
    MessageStatus status = MessageStatus::Received;
    qint64 count = 0;
    bool operator==(const MessageStatusCount&) const = default;
};

class MessageBookFeature final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxMessages = 2000;

    // The receiver saves the history and tells of the changes the user makes (deleteMessage,
    // clearLocalMessages).
    explicit MessageBookFeature(ReceiverContext& context);

    // ---- The messages ----
    const QList<MessageEntry>& messages() const { return _messages; }
    // The delivery ids of the messages the user deleted or cleared, in that order, each once.
    const QList<qint64>& hiddenDeliveryIds() const { return _hiddenDeliveryIds; }
    bool isHiddenDelivery(qint64 deliveryId) const { return _hiddenSet.contains(deliveryId); }
    // The days that have messages, each once, in the order of the messages (newest first).
    QStringList days() const;
    qint64 countForDay(const QString& day) const;
    // The number of messages of the day of each known status (received, processing, done, copied,
    // failed, in that order); a message of another status is counted in none.
    QList<MessageStatusCount> statusCounts(const QString& day) const;
    // The time and text of the message on top; none without messages.
    std::optional<QString> lastMessageAt() const;
    std::optional<QString> lastMessageBody() const;

    // ---- What the user does (saved and told of) ----
    // The history sync does not bring back what the user removed: its delivery id is hidden.
    void deleteMessage(qint64 id);
    void clearLocalMessages();

    // ---- What the receiver does (it saves and tells of the change itself) ----
    // Puts a received message on top with the next number, the local time now and the status
    // "received"; past maxMessages the oldest goes. A message without a body shows its file's name.
    // fullTextLength, when given, is the length of the whole text of which body is the beginning.
    // Older texts are shortened as the history's budget asks (text_bounds.h).
    const MessageEntry& addReceived(qint64 deliveryId, const QString& body, const QString& contentType,
                                    const QString& downloadUrl, const QString& fileName, qint64 fileSize,
                                    qint64 fullTextLength = 0);
    // Sets the status and its detail of the message of that number (none: nothing changes).
    void setStatus(qint64 id, MessageStatus status, const QString& detail);
    // Takes a whole list in the place of the messages there are (ordered, numbered; its older
    // long texts shortened to the history's budget), and the hidden delivery ids with it.
    void takeMessages(QList<MessageEntry> messages, const QList<qint64>& hiddenDeliveryIds);
    // The history taken at start is the book's own: numbers go on after its largest one, and it
    // counts as messages that arrived.
    void historyLoaded();
    // Takes the service's history merged into the messages (numbered up to below nextId): newest
    // first, the oldest past maxMessages dropped, older long texts shortened to the history's
    // budget. It counts as messages that arrived.
    void takeSyncedMessages(QList<MessageEntry> merged, qint64 nextId);
    // Drops the oldest messages past maxMessages.
    void dropPastCap();
    // Merges the service's delivery history (the latest 2000) into the messages: deliveries it does
    // not have yet are added, text messages that the service knows as files take the file's details,
    // and the deliveries the user removed stay out. Saves, logs and tells when anything changed (and
    // the first time); never fails (history_sync.cpp).
    QCoro::Task<void> syncServerMessages();
    // The number the next message gets.
    qint64 nextMessageId() const { return _nextMessageId; }
    void setNextMessageId(qint64 id) { _nextMessageId = id; }

Q_SIGNALS:
    // Change by change, at once (lists of the screens follow them row by row; the receiver's
    // changed() and changesSettled() come after, gathered). Rows count from the newest message.
    void messagePrepended(const tidewick::MessageEntry& entry);
    void messageReplaced(qsizetype row, const tidewick::MessageEntry& entry);
    void messageRemoved(qsizetype row);
    // Anything else happened to the messages: read messages() again.
    void messagesReset();

    // What happened, for the screens' own state (which day they show), after the row signals:
    // messages came in (one received, the history at start, the service's history), the user deleted
    // a message, the user cleared them all.
    void messagesArrived();
    void messageDeleted(qint64 id);
    void messagesCleared();

private:
    void _hide(qint64 deliveryId);

    ReceiverContext& _context;
    QList<MessageEntry> _messages;
    bool _historySynced = false;
    // Service deliveries skipped by the history sync for a creation time out of range (logged once).
    QSet<qint64> _unusableDeliveryIds;
    QList<qint64> _hiddenDeliveryIds;
    QSet<qint64> _hiddenSet;
    qint64 _nextMessageId = 1;
};

} // namespace tidewick
