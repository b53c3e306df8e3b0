#pragma once

// The messages and the run log as item models for the panes' list views. Each list model follows
// the controller change by change (a new message is one inserted row, a status change one changed
// row); the filter models keep the rows of a day and status, or of a level, newest first, as the
// controller's own views order them. A page of them is a widgets::PageProxyModel on top.

#include "api/models.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>

namespace tidewick {
class ReceiverController;
} // namespace tidewick

Q_DECLARE_METATYPE(tidewick::MessageEntry)
Q_DECLARE_METATYPE(tidewick::LogEntry)

namespace tidewick::detail {

// The role that gives a row's entry (a MessageEntry or a LogEntry). A changed row is told with this
// role only: the filter models then filter it again without sorting everything again (the time an
// entry is sorted by never changes).
inline constexpr int kEntryRole = Qt::UserRole + 1;
inline constexpr int kSortRole = Qt::UserRole + 2;

// A list of entries, newest first, changed one row at a time.
template <typename Entry> class EntryListModel : public QAbstractListModel {
public:
    explicit EntryListModel(QObject* parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_entries.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _entries.size() || role != kEntryRole) {
            return {};
        }
        return QVariant::fromValue(_entries.at(index.row()));
    }
    const Entry& at(int row) const { return _entries.at(row); }
    const QList<Entry>& entries() const { return _entries; }

protected:
    void prepend(const Entry& entry) {
        beginInsertRows({}, 0, 0);
        _entries.prepend(entry);
        endInsertRows();
    }
    void replace(qsizetype row, const Entry& entry) {
        if (row < 0 || row >= _entries.size()) {
            return;
        }
        _entries[row] = entry;
        const QModelIndex changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed, {kEntryRole});
    }
    void remove(qsizetype row) {
        if (row < 0 || row >= _entries.size()) {
            return;
        }
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        _entries.removeAt(row);
        endRemoveRows();
    }
    void reset(const QList<Entry>& entries) {
        beginResetModel();
        _entries = entries;
        endResetModel();
    }

private:
    QList<Entry> _entries;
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
