/*
 * Carries messages and log lines from the controller to the screen along two paths that order
 * entries alike. On the first, the feature signals are queued in the list models, changesSettled
 * flushes the queue into rows, and the filter models filter and sort those rows. On the second,
 * the view states hold the day, filter and page asked for, and work out counts and pages afresh
 * from the list the caller passes in. Both compare times as text, newest first, with the position
 * in the list deciding ties, and both take "all" as no filter.
 */
#include "pages/home_shell_parts/entry_lists.h"

#include "api/tidewick_api.h"

#include <QTimer>

#include <algorithm>

namespace tidewick::detail {

namespace {

// Filtered by the subclass, sorted newest first, kept so as the source changes.
void sortNewestFirst(QSortFilterProxyModel* model, QAbstractItemModel* source) {
    model->setDynamicSortFilter(true);
    // The list models return nothing for this role, because lessThan() reads the entries directly.
    model->setSortRole(kSortRole);
    model->setFilterRole(kEntryRole);
    model->setSourceModel(source);
    // A proxy keeps the source's order until sort() names a column, so dynamic sorting has no
    // effect without this call.
    model->sort(0, Qt::DescendingOrder);
}

// Older than: of two at the same time, the one nearer the top of the list counts as newer, as in
// the view states' own pages.
bool older(const QString& left, int leftRow, const QString& right, int rightRow) {
    // The times are compared as text, so this is time order only while their text sorts as the
    // times do. In the descending sort the lesser entry goes lower: for equal times at rows 2 and
    // 5, row 5 counts as older and row 2 stays above.
    return left < right || (left == right && leftRow > rightRow);
}

} // namespace

// The controller is held by reference in the base's function, so it must outlive the model.
MessageListModel::MessageListModel(const ReceiverController& controller, QObject* parent)
    : EntryListModel<MessageEntry>(
          [&controller]() -> const QList<MessageEntry>& { return controller.messages(); }, parent) {
    connect(&controller, &ReceiverController::changesSettled, this, [this] { flush(); });
    const MessageBookFeature* book = &controller.messageBookFeature();
    // These handlers only queue. flush() applies the queue in order, so a row number counts in the
    // list as the earlier changes left it: after one prepend, row 1 is the entry that was at row
    // 0.
    connect(book, &MessageBookFeature::messagePrepended, this,
            [this](const MessageEntry& entry) { prepend(entry); });
    connect(book, &MessageBookFeature::messageReplaced, this,
            [this](qsizetype row, const MessageEntry& entry) { replace(row, entry); });
    connect(book, &MessageBookFeature::messageRemoved, this, [this](qsizetype row) { remove(row); });
    connect(book, &MessageBookFeature::messagesReset, this, [this] { reset(); });
}

LogListModel::LogListModel(const ReceiverController& controller, QObject* parent)
    : EntryListModel<LogEntry>([&controller]() -> const QList<LogEntry>& { return controller.logs(); },
                               parent) {
    connect(&controller, &ReceiverController::changesSettled, this, [this] { flush(); });
    const RunLogFeature* runLog = &controller.runLogFeature();
    // Log lines have no replace signal connected here, so a line's content changes only through a
    // reset.
    connect(runLog, &RunLogFeature::logPrepended, this, [this](const LogEntry& entry) { prepend(entry); });
    connect(runLog, &RunLogFeature::logRemoved, this, [this](qsizetype row) { remove(row); });
    connect(runLog, &RunLogFeature::logsReset, this, [this] { reset(); });
}

// ---- MessageViewState ----

void MessageViewState::follow(const MessageBookFeature& book) {
    // Following the same book twice would connect each signal twice.
    if (_book == &book) {
        return;
    }
    // A book destroyed meanwhile reads as null here, and its connections went with it.
    if (_book) {
        QObject::disconnect(_book.data(), nullptr, this, nullptr);
    }
    _book = &book;
    connect(&book, &MessageBookFeature::messagesArrived, this, [this] { noteArrived(_book->messages()); });
    connect(&book, &MessageBookFeature::messageDeleted, this, [this] { noteDeleted(_book->messages()); });
    connect(&book, &MessageBookFeature::messagesCleared, this, &MessageViewState::noteCleared);
    // Messages already in the book are not announced by the connections just made, so the first
    // day is taken from them here.
    noteArrived(book.messages());
}

void MessageViewState::selectDay(const QString& day) {
    _selectedDay = day;
    _page = 1;
    Q_EMIT changed();
}

void MessageViewState::setStatusFilter(const QString& status) {
    _statusFilter = status;
    _page = 1;
    Q_EMIT changed();
}

bool MessageViewState::_accepts(const MessageEntry& m) const {
    // MessageFilterModel::filterAcceptsRow() applies the same test to the rows; change both
    // together, or the totals will not match the list.
    return m.day() == _selectedDay && (_statusFilter == u"all" || m.status() == _statusFilter);
}

qint64 MessageViewState::totalItems(const QList<MessageEntry>& messages) const {
    return std::count_if(messages.cbegin(), messages.cend(),
                         [this](const MessageEntry& m) { return _accepts(m); });
}

qint64 MessageViewState::totalPages(const QList<MessageEntry>& messages) const {
    const qint64 total = totalItems(messages);
    // Rounds up: 40 messages give 59 / 20 = 2 pages, 41 give 60 / 20 = 3. None still gives 1,
    // because page() clamps to 1..pages and std::clamp needs an upper bound no smaller than the
    // lower one.
    return total == 0 ? 1 : (total + pageSize - 1) / pageSize;
}

qint64 MessageViewState::page(const QList<MessageEntry>& messages) const {
    // Clamped on reading only; _page itself keeps the number asked for until a call stores
    // another.
    return std::clamp<qint64>(_page, 1, totalPages(messages));
}

QList<MessageEntry> MessageViewState::pagedMessages(const QList<MessageEntry>& messages) const {
    QList<MessageEntry> shown;
    for (const MessageEntry& m : messages) {
        if (_accepts(m)) {
            shown.append(m);
        }
    }
    // Of two messages of the same time, the one nearer the top of the book stays above.
    std::stable_sort(shown.begin(), shown.end(), [](const MessageEntry& a, const MessageEntry& b) {
        return a.receivedAt() > b.receivedAt();
    });
    // With 45 messages shown, page 3 starts at 40 and takes min(20, 5) = 5 of them. As the page is
    // clamped, start reaches the size only when nothing passed the filter.
    const qint64 start = (page(messages) - 1) * pageSize;
    if (start >= shown.size()) {
        return {};
    }
    return shown.mid(start, std::min<qint64>(pageSize, shown.size() - start));
}

void MessageViewState::nextPage(const QList<MessageEntry>& messages) {
    _page = std::clamp<qint64>(_page + 1, 1, totalPages(messages));
    Q_EMIT changed();
}

void MessageViewState::prevPage(const QList<MessageEntry>& messages) {
    _page = std::clamp<qint64>(_page - 1, 1, totalPages(messages));
    Q_EMIT changed();
}

void MessageViewState::markCopied(qint64 id, std::chrono::milliseconds shownFor) {
    _copiedId = id;
    Q_EMIT changed();
    // With this object as context, the timer does nothing once the view state is gone. A mark
    // cleared or moved to another message meanwhile no longer equals id, so no needless changed()
    // goes out.
    QTimer::singleShot(shownFor, this, [this, id] {
        if (_copiedId == id) {
            _copiedId = 0;
            Q_EMIT changed();
        }
    });
}

void MessageViewState::noteArrived(const QList<MessageEntry>& messages) {
    if (_selectedDay.isEmpty() && !messages.isEmpty()) {
        // The book's list is newest first, so first() is the newest message.
        _selectedDay = messages.first().day();
    }
}

void MessageViewState::noteDeleted(const QList<MessageEntry>& messages) {
    // The check for an empty book also guards first() below; with no message left there is no day
    // to move to, and the selected one stays.
    if (!_selectedDay.isEmpty() && !messages.isEmpty() &&
        std::none_of(messages.cbegin(), messages.cend(),
                     [this](const MessageEntry& m) { return m.day() == _selectedDay; })) {
        _selectedDay = messages.first().day();
    }
    // Done after the day is settled, since the number of pages depends on it.
    _page = page(messages);
}

void MessageViewState::noteCleared() {
    _selectedDay.clear();
    _page = 1;
    _copiedId = 0;
}

// ---- LogViewState ----

void LogViewState::setLevelFilter(const QString& level) {
    // No signal goes out, unlike in MessageViewState: this class is not a QObject, so the caller
    // has to redraw.
    _levelFilter = level;
    _page = 1;
}

bool LogViewState::_accepts(const LogEntry& l) const {
    // Must stay the same test as LogFilterModel::filterAcceptsRow().
    return _levelFilter == u"all" || l.level() == _levelFilter;
}

qint64 LogViewState::totalItems(const QList<LogEntry>& logs) const {
    return std::count_if(logs.cbegin(), logs.cend(), [this](const LogEntry& l) { return _accepts(l); });
}

qint64 LogViewState::totalPages(const QList<LogEntry>& logs) const {
    const qint64 total = totalItems(logs);
    // With 100 lines a page, 101 lines give 200 / 100 = 2 pages.
    return total == 0 ? 1 : (total + pageSize - 1) / pageSize;
}

qint64 LogViewState::page(const QList<LogEntry>& logs) const {
    return std::clamp<qint64>(_page, 1, totalPages(logs));
}

QList<LogEntry> LogViewState::pagedLogs(const QList<LogEntry>& logs) const {
    QList<LogEntry> shown;
    for (const LogEntry& l : logs) {
        if (_accepts(l)) {
            shown.append(l);
        }
    }
    // Of two lines of the same time, the one nearer the top of the log stays above.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const LogEntry& a, const LogEntry& b) { return a.timestamp() > b.timestamp(); });
    const qint64 start = (page(logs) - 1) * pageSize;
    if (start >= shown.size()) {
        return {};
    }
    return shown.mid(start, std::min<qint64>(pageSize, shown.size() - start));
}

void LogViewState::nextPage(const QList<LogEntry>& logs) {
    _page = std::clamp<qint64>(_page + 1, 1, totalPages(logs));
}

void LogViewState::prevPage(const QList<LogEntry>& logs) {
    _page = std::clamp<qint64>(_page - 1, 1, totalPages(logs));
}

void LogViewState::clampPage(const QList<LogEntry>& logs) {
    // Stores the clamped number, so a page lost to a deletion does not come back when the log
    // grows again.
    _page = page(logs);
}

MessageFilterModel::MessageFilterModel(MessageListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), _source(source) {
    // _source must be set by now, as filtering and sorting read entries through it. Until
    // setFilter() gives a day, only messages with an empty day pass.
    sortNewestFirst(this, source);
}

void MessageFilterModel::setFilter(const QString& day, const QString& status) {
    // Callers can pass the current filter at every redraw without the rows being filtered and
    // sorted again.
    if (day == _day && status == _status) {
        return;
    }
    _day = day;
    _status = status;
    // One reset of the rows shown rather than a signal for every row that comes or goes.
    invalidate();
}

bool MessageFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const MessageEntry& m = _source->at(sourceRow);
    return m.day() == _day && (_status == u"all" || m.status() == _status);
}

bool MessageFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Qt hands over source indexes here, not proxy ones, so their rows go straight to at().
    return older(_source->at(left.row()).receivedAt(), left.row(), _source->at(right.row()).receivedAt(),
                 right.row());
}

LogFilterModel::LogFilterModel(LogListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), _source(source) {
    sortNewestFirst(this, source);
}

void LogFilterModel::setLevel(const QString& level) {
    if (level == _level) {
        return;
    }
    _level = level;
    invalidate();
}

bool LogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // With "all" the entry is not even looked up.
    return _level == u"all" || _source->at(sourceRow).level() == _level;
}

bool LogFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return older(_source->at(left.row()).timestamp(), left.row(), _source->at(right.row()).timestamp(),
                 right.row());
}

} // namespace tidewick::detail
