/*
 * Answers what the message list shows for the selected day, status filter and page, computed
 * afresh from the messages at each call. Changing the day or filter returns to page 1, and each
 * change tells the listeners so that they read again. The stored page may outlive the messages it
 * was chosen for, so reads clamp it to the pages that exist.
 */
#include "api/tidewick_api.h"

#include <QTimer>

#include <algorithm>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Rounds up: 41 items at 20 a page give (41 + 19) / 20 = 3. No items still make one page, which
// keeps the clamps' upper bound from falling below 1. The size must be positive.
qint64 pageCount(qint64 total, qint64 size) {
    return total == 0 ? 1 : (total + size - 1) / size;
}

template <typename T> QList<T> slicePage(const QList<T>& items, qint64 page, qint64 size) {
    const qint64 pages = pageCount(items.size(), size);
    // Page 9 of 45 items at 20 a page becomes page 3, items 40 to 44.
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

QList<MessageEntry> ReceiverController::_messagesOfSelectedDay() const {
    QList<MessageEntry> result;
    for (const MessageEntry& m : messages()) {
        if (m.day() == _selectedDay &&
            (_messageStatusFilter == u"all" || m.status() == _messageStatusFilter)) {
            result.append(m);
        }
    }
    // Newest first by comparing receivedAt; equal times keep the order of the book.
    std::stable_sort(result.begin(), result.end(), [](const MessageEntry& a, const MessageEntry& b) {
        return a.receivedAt() > b.receivedAt();
    });
    return result;
}

qint64 ReceiverController::messageTotalItems() const {
    return std::count_if(messages().cbegin(), messages().cend(), [&](const MessageEntry& m) {
        // Must stay the same condition as in _messagesOfSelectedDay, or the page count and the
        // pages would disagree.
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
    // Counts the whole day, regardless of the status filter.
    return _messageBook->statusCounts(_selectedDay);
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

void ReceiverController::markMessageCopied(qint64 id) {
    _copiedMessageId = id;
    _notifyControllerListeners();
    QTimer::singleShot(_timings.copyFeedback, this, [this, id] {
        // Another message may have been copied meanwhile; its mark must not be cleared by this
        // earlier timer.
        if (_copiedMessageId == id) {
            _copiedMessageId = 0;
            _notifyControllerListeners();
        }
    });
}

} // namespace tidewick
