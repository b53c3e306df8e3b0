#include "api/tidewick_api.h"

#include <QTimer>

#include <algorithm>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

qint64 pageCount(qint64 total, qint64 size) {
    return total == 0 ? 1 : (total + size - 1) / size;
}

template <typename T> QList<T> slicePage(const QList<T>& items, qint64 page, qint64 size) {
    const qint64 pages = pageCount(items.size(), size);
    const qint64 clamped = std::clamp<qint64>(page, 1, pages);
    const qint64 start = (clamped - 1) * size;
    const qint64 end = std::min<qint64>(start + size, items.size());
    if (start >= items.size()) {
        return {};
    }
    return items.mid(start, end - start);
}

} // namespace

// ---- Messages ----

QStringList ReceiverController::days() const {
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

qint64 ReceiverController::countForDay(const QString& day) const {
    return std::count_if(_messages.cbegin(), _messages.cend(),
                         [&](const MessageEntry& m) { return m.day() == day; });
}

QList<MessageEntry> ReceiverController::_messagesOfSelectedDay() const {
    QList<MessageEntry> result;
    for (const MessageEntry& m : _messages) {
        if (m.day() == _selectedDay &&
            (_messageStatusFilter == u"all" || m.status() == _messageStatusFilter)) {
            result.append(m);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const MessageEntry& a, const MessageEntry& b) {
        return a.receivedAt() > b.receivedAt();
    });
    return result;
}

qint64 ReceiverController::messageTotalItems() const {
    return std::count_if(_messages.cbegin(), _messages.cend(), [&](const MessageEntry& m) {
        return m.day() == _selectedDay &&
               (_messageStatusFilter == u"all" || m.status() == _messageStatusFilter);
    });
}

qint64 ReceiverController::messageTotalPages() const {
    return pageCount(messageTotalItems(), messagePageSize);
}

qint64 ReceiverController::messagePage() const {
    return std::clamp<qint64>(_messagePage, 1, messageTotalPages());
}

QList<MessageEntry> ReceiverController::pagedMessages() const {
    return slicePage(_messagesOfSelectedDay(), _messagePage, messagePageSize);
}

QList<MessageStatusCount> ReceiverController::messageSummary() const {
    QList<MessageStatusCount> summary{
        {u"received"_s, 0}, {u"processing"_s, 0}, {u"done"_s, 0}, {u"copied"_s, 0}, {u"failed"_s, 0}};
    for (const MessageEntry& m : _messages) {
        if (m.day() != _selectedDay) {
            continue;
        }
        for (MessageStatusCount& c : summary) {
            if (c.status == m.status()) {
                ++c.count;
            }
        }
    }
    return summary;
}

std::optional<QString> ReceiverController::lastMessageAt() const {
    if (_messages.isEmpty()) {
        return std::nullopt;
    }
    return _messages.first().receivedAt();
}

std::optional<QString> ReceiverController::lastMessageBody() const {
    if (_messages.isEmpty()) {
        return std::nullopt;
    }
    return _messages.first().body();
}

void ReceiverController::selectDay(const QString& day) {
    _selectedDay = day;
    _messagePage = 1;
    _notifyControllerListeners();
}

void ReceiverController::setMessageStatusFilter(const QString& status) {
    _messageStatusFilter = status;
    _messagePage = 1;
    _notifyControllerListeners();
}

void ReceiverController::nextMessagePage() {
    _messagePage = std::clamp<qint64>(_messagePage + 1, 1, messageTotalPages());
    _notifyControllerListeners();
}

void ReceiverController::prevMessagePage() {
    _messagePage = std::clamp<qint64>(_messagePage - 1, 1, messageTotalPages());
    _notifyControllerListeners();
}

void ReceiverController::deleteMessage(qint64 id) {
    const auto it = std::find_if(_messages.cbegin(), _messages.cend(),
                                 [id](const MessageEntry& m) { return m.id() == id; });
    if (it == _messages.cend()) {
        return;
    }
    if (it->deliveryId() > 0) {
        _addHiddenDeliveryId(it->deliveryId());
    }
    const qsizetype row = it - _messages.cbegin();
    _messages.erase(it);
    Q_EMIT messageRemoved(row);
    if (!_selectedDay.isEmpty() && countForDay(_selectedDay) == 0 && !_messages.isEmpty()) {
        _selectedDay = _messages.first().day();
    }
    _messagePage = std::clamp<qint64>(_messagePage, 1, messageTotalPages());
    _saveState();
    _notifyControllerListeners();
}

void ReceiverController::clearLocalMessages() {
    for (const MessageEntry& m : _messages) {
        if (m.deliveryId() > 0) {
            _addHiddenDeliveryId(m.deliveryId());
        }
    }
    _messages.clear();
    Q_EMIT messagesReset();
    _selectedDay.clear();
    _messagePage = 1;
    _copiedMessageId = 0;
    _saveState();
    _notifyControllerListeners();
}

void ReceiverController::markMessageCopied(qint64 id) {
    _copiedMessageId = id;
    _notifyControllerListeners();
    QTimer::singleShot(_timings.copyFeedback, this, [this, id] {
        if (_copiedMessageId == id) {
            _copiedMessageId = 0;
            _notifyControllerListeners();
        }
    });
}

} // namespace tidewick
