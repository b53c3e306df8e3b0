#include "pages/home_shell_parts/entry_lists.h"

#include "api/tidewick_api.h"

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
// the controller's own views.
bool older(const QString& left, int leftRow, const QString& right, int rightRow) {
    return left < right || (left == right && leftRow > rightRow);
}

} // namespace

MessageListModel::MessageListModel(const ReceiverController& controller, QObject* parent)
    : EntryListModel<MessageEntry>(
          [&controller]() -> const QList<MessageEntry>& { return controller.messages(); }, parent) {
    connect(&controller, &ReceiverController::changesSettled, this, [this] { flush(); });
    connect(&controller, &ReceiverController::messagePrepended, this,
            [this](const MessageEntry& entry) { prepend(entry); });
    connect(&controller, &ReceiverController::messageReplaced, this,
            [this](qsizetype row, const MessageEntry& entry) { replace(row, entry); });
    connect(&controller, &ReceiverController::messageRemoved, this, [this](qsizetype row) { remove(row); });
    connect(&controller, &ReceiverController::messagesReset, this, [this] { reset(); });
}

LogListModel::LogListModel(const ReceiverController& controller, QObject* parent)
    : EntryListModel<LogEntry>([&controller]() -> const QList<LogEntry>& { return controller.logs(); },
                               parent) {
    connect(&controller, &ReceiverController::changesSettled, this, [this] { flush(); });
    connect(&controller, &ReceiverController::logPrepended, this,
            [this](const LogEntry& entry) { prepend(entry); });
    connect(&controller, &ReceiverController::logRemoved, this, [this](qsizetype row) { remove(row); });
    connect(&controller, &ReceiverController::logsReset, this, [this] { reset(); });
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
