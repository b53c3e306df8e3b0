#pragma once

// The messages and the run log as item models for the panes' list views. Each list model follows
// the controller change by change (a new message is one inserted row, a status change one changed
// row); the filter models keep the rows of a day and status, or of a level, newest first, as
// MessageViewState and LogViewState order them. A page of them is a ui::PageProxyModel on top.
// MessageViewState is which messages the messages pane shows (day, status filter, page, the copied
// mark), LogViewState which lines the logs pane shows (level filter, page).

#include "core/models.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <chrono>
#include <functional>
#include <utility>

namespace tidewick {
class MessageBookFeature;
class ReceiverController;
} // namespace tidewick

namespace tidewick::detail {

// The role that gives a row's entry (a MessageEntry or a LogEntry). A changed row is told with this
// role only: the filter models then filter it again without sorting everything again (the time an
// entry is sorted by never changes).
inline constexpr int kEntryRole = Qt::UserRole + 1;
inline constexpr int kSortRole = Qt::UserRole + 2;

// The text of an entry as one line of words: the message's body, the log line's message.
inline QString entryText(const MessageEntry& m) {
    return m.body();
}
inline QString entryText(const LogEntry& l) {
    return l.message();
}

// A list of entries, newest first, changed one row at a time. The controller's changes are taken
// at once and applied together when the controller tells the screens its changes have settled
// (a display frame after the first of them, less often during a burst): the lists' work never
// delays what the controller does next (an acknowledgement on its way to the wire), the views lay
// out and paint once for the changes of that moment, and a long burst of changes reaches them as
// one reset.
template <typename Entry> class EntryListModel : public QAbstractListModel {
public:
    // `current` gives the controller's list as it is now.
    EntryListModel(std::function<const QList<Entry>&()> current, QObject* parent)
        : QAbstractListModel(parent), _current(std::move(current)), _entries(_current()) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_entries.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _entries.size()) {
            return {};
        }
        if (role == kEntryRole) {
            return QVariant::fromValue(_entries.at(index.row()));
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            // What a screen reader reads for the row (the delegate paints the row itself).
            return entryText(_entries.at(index.row()));
        }
        return {};
    }
    const Entry& at(int row) const { return _entries.at(row); }

    // Applies the changes taken so far now.
    void flush() {
        const QList<Change> changes = std::exchange(_pending, {});
        if (changes.size() > kResetAbove) {
            beginResetModel();
            _entries = _current();
            endResetModel();
            return;
        }
        for (const Change& c : changes) {
            switch (c.kind) {
            case Change::Prepend:
                beginInsertRows({}, 0, 0);
                _entries.prepend(c.entry);
                endInsertRows();
                break;
            case Change::Replace:
                if (c.row < _entries.size()) {
                    _entries[c.row] = c.entry;
                    const QModelIndex changed = index(static_cast<int>(c.row));
                    emit dataChanged(changed, changed, {kEntryRole});
                }
                break;
            case Change::Remove:
                if (c.row < _entries.size()) {
                    beginRemoveRows({}, static_cast<int>(c.row), static_cast<int>(c.row));
                    _entries.removeAt(c.row);
                    endRemoveRows();
                }
                break;
            case Change::Reset:
                beginResetModel();
                _entries = c.all;
                endResetModel();
                break;
            }
        }
    }

protected:
    void prepend(const Entry& entry) { _take({Change::Prepend, 0, entry, {}}); }
    void replace(qsizetype row, const Entry& entry) { _take({Change::Replace, row, entry, {}}); }
    void remove(qsizetype row) { _take({Change::Remove, row, Entry(), {}}); }
    void reset() {
        // What came before is in the new list.
        _pending.clear();
        _take({Change::Reset, 0, Entry(), _current()});
    }

private:
    struct Change {
        enum Kind { Prepend, Replace, Remove, Reset } kind;
        qsizetype row = 0;
        Entry entry;
        QList<Entry> all;
    };
    // More changes than this at once (a burst) are shown as one reset.
    static constexpr qsizetype kResetAbove = 64;

    void _take(Change change) { _pending.append(std::move(change)); }

    std::function<const QList<Entry>&()> _current;
    QList<Entry> _entries;
    QList<Change> _pending;
};

class MessageListModel final : public EntryListModel<MessageEntry> {
public:
    MessageListModel(const ReceiverController& controller, QObject* parent);
};

class LogListModel final : public EntryListModel<LogEntry> {
public:
    LogListModel(const ReceiverController& controller, QObject* parent);
};

// The messages of one day, all or of one status, newest first.
class MessageFilterModel final : public QSortFilterProxyModel {
public:
    explicit MessageFilterModel(MessageListModel* source, QObject* parent);
    void setFilter(const QString& day, const QString& status);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    MessageListModel* _source;
    QString _day;
    QString _status = QStringLiteral("all");
};

// Which messages the messages pane shows: the messages of one day, all or of one status, newest
// first, pageSize a page, and which message was copied a moment ago. It outlives the pane (the home
// shell rebuilds its pane at every pane change; the application keeps one for the whole run), is
// read against the message book's messages as they are at the time, and follows the book for what
// the book's changes do to it: with no day chosen, the newest message's day once messages arrive;
// a day left without messages by a deletion gives way to the newest message's day; clearing starts
// it over.
//
//   auto view = std::make_shared<MessageViewState>();
//   view->follow(controller.messageBookFeature());
//   view->setStatusFilter(u"failed"_s);           // back to the first page
//   view->pagedMessages(book.messages());         // the failed messages of the day, that page
class MessageViewState final : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;

    // Follows the book from now on (the one given last, once); with no day chosen yet, the newest
    // message's day when it has messages.
    void follow(const MessageBookFeature& book);

    // The day shown ("" before any) and the filter: "all" or a status.
    const QString& selectedDay() const { return _selectedDay; }
    const QString& statusFilter() const { return _statusFilter; }
    // Another day or filter starts again at the first page.
    void selectDay(const QString& day);
    void setStatusFilter(const QString& status);

    // Of the messages given: those of the day the filter lets through, their pages (at least 1), the
    // page shown (the one asked for, clamped to 1..pages) and its messages.
    qint64 totalItems(const QList<MessageEntry>& messages) const;
    qint64 totalPages(const QList<MessageEntry>& messages) const;
    qint64 page(const QList<MessageEntry>& messages) const;
    QList<MessageEntry> pagedMessages(const QList<MessageEntry>& messages) const;
    void nextPage(const QList<MessageEntry>& messages);
    void prevPage(const QList<MessageEntry>& messages);

    // The message copied a moment ago (0: none); the mark goes after `shownFor`, unless another
    // message was copied meanwhile.
    qint64 copiedId() const { return _copiedId; }
    void markCopied(qint64 id, std::chrono::milliseconds shownFor);

    // What the book's changes do (follow() calls them; the messages are the book's after the change).
    // Messages arrived: with no day chosen, the newest message's day.
    void noteArrived(const QList<MessageEntry>& messages);
    // A message was deleted: a day left without messages gives way to the newest message's day, and
    // the page asked for becomes one there is.
    void noteDeleted(const QList<MessageEntry>& messages);
    // The messages were cleared: no day, the first page, no copied mark.
    void noteCleared();

Q_SIGNALS:
    // A change made through this object or the copied mark going; what follows the book's changes
    // is told by the receiver's changesSettled() with them.
    void changed();

private:
    bool _accepts(const MessageEntry& m) const;
    // The messages this view lets through, in pages.
    auto _pages(const QList<MessageEntry>& messages) const;

    QPointer<const MessageBookFeature> _book;
    QString _selectedDay;
    QString _statusFilter = QStringLiteral("all");
    qint64 _page = 1;
    qint64 _copiedId = 0;
};

// Which log lines the logs pane shows: all lines or those of one level, newest first, pageSize a
// page. It outlives the pane (the home shell rebuilds its pane at every pane change) and is read
// against the run log's lines as they are at the time.
//
//   LogViewState view;
//   view.setLevelFilter(u"warn"_s);            // back to the first page
//   view.pagedLogs(runLog.logs());             // the warnings of that page, newest first
class LogViewState {
public:
    static constexpr int pageSize = 100;

    // "all" or a level.
    const QString& levelFilter() const { return _levelFilter; }
    // Another filter starts again at the first page.
    void setLevelFilter(const QString& level);

    // Of the lines given: those the filter lets through, their pages (at least 1), the page shown (the
    // one asked for, clamped to 1..pages) and its lines.
    qint64 totalItems(const QList<LogEntry>& logs) const;
    qint64 totalPages(const QList<LogEntry>& logs) const;
    qint64 page(const QList<LogEntry>& logs) const;
    QList<LogEntry> pagedLogs(const QList<LogEntry>& logs) const;

    void nextPage(const QList<LogEntry>& logs);
    void prevPage(const QList<LogEntry>& logs);
    // After lines were deleted: the page asked for becomes one there is.
    void clampPage(const QList<LogEntry>& logs);
    // After the log was cleared.
    void firstPage() { _page = 1; }

private:
    bool _accepts(const LogEntry& l) const;
    // The lines this view lets through, in pages.
    auto _pages(const QList<LogEntry>& logs) const;

    QString _levelFilter = QStringLiteral("all");
    qint64 _page = 1;
};

// The log lines, all or of one level, newest first.
class LogFilterModel final : public QSortFilterProxyModel {
public:
    explicit LogFilterModel(LogListModel* source, QObject* parent);
    void setLevel(const QString& level);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    LogListModel* _source;
    QString _level = QStringLiteral("all");
};

} // namespace tidewick::detail
