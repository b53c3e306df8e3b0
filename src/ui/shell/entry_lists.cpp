#include "ui/shell/entry_lists.h"

#include "core/util/paging.h"
#include "receiver/receiver_controller.h"

#include <QTimer>

#include <algorithm>
#include <functional>

namespace tidewick::detail {

namespace {

// Filtered by the subclass, sorted newest first, kept so as the source changes.
void sortNewestFirst(QSortFilterProxyModel* model, QAbstractItemModel* source) {
    model->setDynamicSortFilter(true);
    model->setSortRole(kSortRole);
    model->setFilterRole(kEntryRole);
    model->setSourceModel(source);
    model->sort(0, Qt::DescendingOrder);
}

// Older than: of two at the same time, the one nearer the top of the list counts as newer, as in
// the view states' own pages.
bool older(const QString& left, int leftRow, const QString& right, int rightRow) {
    return left < right || (left == right && leftRow > rightRow);
}

// The entries a view state lets through, in pages of pageSize, newest first by `time` (a reader of
// the entry; of two at the same time, the one nearer the top of the list stays above).
template <typename Entry, typename Accepts, typename Time> class FilteredPages {
public:
    FilteredPages(const QList<Entry>& entries, Accepts accepts, Time time, int pageSize)
        : _entries(entries), _accepts(accepts), _time(time), _pageSize(pageSize) {}

    qint64 count() const { return std::count_if(_entries.cbegin(), _entries.cend(), _accepts); }
    qint64 pages() const { return totalPages(count(), _pageSize); }
    qint64 clamp(qint64 page) const { return clampedPage(page, pages()); }
    QList<Entry> page(qint64 requested) const {
        QList<Entry> shown;
        std::copy_if(_entries.cbegin(), _entries.cend(), std::back_inserter(shown), _accepts);
        std::stable_sort(shown.begin(), shown.end(), [this](const Entry& a, const Entry& b) {
            return std::invoke(_time, a) > std::invoke(_time, b);
        });
        const qint64 start = (clampedPage(requested, totalPages(shown.size(), _pageSize)) - 1) * _pageSize;
        if (start >= shown.size()) {
            return {};
        }
        return shown.mid(start, std::min<qint64>(_pageSize, shown.size() - start));
    }

private:
    const QList<Entry>& _entries;
    Accepts _accepts;
    Time _time;
    int _pageSize;
};

} // namespace

MessageListModel::MessageListModel(const ReceiverController& controller, QObject* parent)
    : EntryListModel<MessageEntry>(
          [&controller]() -> const QList<MessageEntry>& { return controller.messages(); }, parent) {
    connect(&controller, &ReceiverController::changesSettled, this, [this] { flush(); });
    const MessageBookFeature* book = &controller.messageBookFeature();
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
    connect(runLog, &RunLogFeature::logPrepended, this, [this](const LogEntry& entry) { prepend(entry); });
    connect(runLog, &RunLogFeature::logRemoved, this, [this](qsizetype row) { remove(row); });
    connect(runLog, &RunLogFeature::logsReset, this, [this] { reset(); });
}

// ---- MessageViewState ----

void MessageViewState::follow(const MessageBookFeature& book) {
    if (_book == &book) {
        return;
    }
    if (_book) {
        QObject::disconnect(_book.data(), nullptr, this, nullptr);
    }
    _book = &book;
    connect(&book, &MessageBookFeature::messagesArrived, this, [this] { noteArrived(_book->messages()); });
    connect(&book, &MessageBookFeature::messageDeleted, this, [this] { noteDeleted(_book->messages()); });
    connect(&book, &MessageBookFeature::messagesCleared, this, &MessageViewState::noteCleared);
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
    return m.day() == _selectedDay && (_statusFilter == u"all" || m.status() == _statusFilter);
}

auto MessageViewState::_pages(const QList<MessageEntry>& messages) const {
    return FilteredPages(
        messages, [this](const MessageEntry& m) { return _accepts(m); }, &MessageEntry::receivedAt, pageSize);
}

qint64 MessageViewState::totalItems(const QList<MessageEntry>& messages) const {
    return _pages(messages).count();
}

qint64 MessageViewState::totalPages(const QList<MessageEntry>& messages) const {
    return _pages(messages).pages();
}

qint64 MessageViewState::page(const QList<MessageEntry>& messages) const {
    return _pages(messages).clamp(_page);
}

QList<MessageEntry> MessageViewState::pagedMessages(const QList<MessageEntry>& messages) const {
    return _pages(messages).page(_page);
}

void MessageViewState::nextPage(const QList<MessageEntry>& messages) {
    _page = _pages(messages).clamp(_page + 1);
    Q_EMIT changed();
}

void MessageViewState::prevPage(const QList<MessageEntry>& messages) {
    _page = _pages(messages).clamp(_page - 1);
    Q_EMIT changed();
}

void MessageViewState::markCopied(qint64 id, std::chrono::milliseconds shownFor) {
    _copiedId = id;
    Q_EMIT changed();
    QTimer::singleShot(shownFor, this, [this, id] {
        if (_copiedId == id) {
            _copiedId = 0;
            Q_EMIT changed();
        }
    });
}

void MessageViewState::noteArrived(const QList<MessageEntry>& messages) {
    if (_selectedDay.isEmpty() && !messages.isEmpty()) {
        _selectedDay = messages.first().day();
    }
}

void MessageViewState::noteDeleted(const QList<MessageEntry>& messages) {
    if (!_selectedDay.isEmpty() && !messages.isEmpty() &&
        std::none_of(messages.cbegin(), messages.cend(),
                     [this](const MessageEntry& m) { return m.day() == _selectedDay; })) {
        _selectedDay = messages.first().day();
    }
    _page = page(messages);
}

void MessageViewState::noteCleared() {
    _selectedDay.clear();
    _page = 1;
    _copiedId = 0;
}

// ---- LogViewState ----

void LogViewState::setLevelFilter(const QString& level) {
    _levelFilter = level;
    _page = 1;
}

bool LogViewState::_accepts(const LogEntry& l) const {
    return _levelFilter == u"all" || l.level() == _levelFilter;
}

auto LogViewState::_pages(const QList<LogEntry>& logs) const {
    return FilteredPages(
        logs, [this](const LogEntry& l) { return _accepts(l); }, &LogEntry::timestamp, pageSize);
}

qint64 LogViewState::totalItems(const QList<LogEntry>& logs) const {
    return _pages(logs).count();
}

qint64 LogViewState::totalPages(const QList<LogEntry>& logs) const {
    return _pages(logs).pages();
}

qint64 LogViewState::page(const QList<LogEntry>& logs) const {
    return _pages(logs).clamp(_page);
}

QList<LogEntry> LogViewState::pagedLogs(const QList<LogEntry>& logs) const {
    return _pages(logs).page(_page);
}

void LogViewState::nextPage(const QList<LogEntry>& logs) {
    _page = _pages(logs).clamp(_page + 1);
}

void LogViewState::prevPage(const QList<LogEntry>& logs) {
    _page = _pages(logs).clamp(_page - 1);
}

void LogViewState::clampPage(const QList<LogEntry>& logs) {
    _page = page(logs);
}

MessageFilterModel::MessageFilterModel(MessageListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), _source(source) {
    sortNewestFirst(this, source);
}

void MessageFilterModel::setFilter(const QString& day, const QString& status) {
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
    return _level == u"all" || _source->at(sourceRow).level() == _level;
}

bool LogFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return older(_source->at(left.row()).timestamp(), left.row(), _source->at(right.row()).timestamp(),
                 right.row());
}

} // namespace tidewick::detail
