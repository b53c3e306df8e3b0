#include "ui/kit/page_proxy_model.h"

#include <algorithm>

namespace tidewick::ui {

PageProxyModel::PageProxyModel(int pageSize, QObject* parent)
    : QAbstractProxyModel(parent), _pageSize(std::max(1, pageSize)) {}

PageProxyModel::Window PageProxyModel::_windowFor(int total) const {
    const qint64 pages = std::max<qint64>(1, (total + _pageSize - 1) / _pageSize);
    const qint64 page = std::clamp<qint64>(_wanted, 1, pages);
    const int start = static_cast<int>((page - 1) * _pageSize);
    return {start, std::clamp(total - start, 0, _pageSize)};
}

void PageProxyModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    for (const QMetaObject::Connection& c : std::as_const(_sourceConnections)) {
        disconnect(c);
    }
    _sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        _sourceConnections = {
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                    &PageProxyModel::_rowsAboutToBeInserted),
            connect(source, &QAbstractItemModel::rowsInserted, this, &PageProxyModel::_rowsInserted),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    &PageProxyModel::_rowsAboutToBeRemoved),
            connect(source, &QAbstractItemModel::rowsRemoved, this, &PageProxyModel::_rowsRemoved),
            connect(source, &QAbstractItemModel::dataChanged, this, &PageProxyModel::_dataChanged),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &PageProxyModel::_beginReset),
            connect(source, &QAbstractItemModel::modelReset, this, &PageProxyModel::_endReset),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &PageProxyModel::_beginReset),
            connect(source, &QAbstractItemModel::layoutChanged, this, &PageProxyModel::_endReset),
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &PageProxyModel::_beginReset),
            connect(source, &QAbstractItemModel::rowsMoved, this, &PageProxyModel::_endReset),
        };
    }
    const Window w = _windowFor(source ? source->rowCount() : 0);
    _start = w.start;
    _count = w.count;
    endResetModel();
}

void PageProxyModel::setPage(qint64 page) {
    if (page == _wanted) {
        return;
    }
    _beginReset();
    _wanted = page;
    _endReset();
}

qint64 PageProxyModel::page() const {
    return _start / _pageSize + 1;
}

qint64 PageProxyModel::pageCount() const {
    const int total = sourceModel() ? sourceModel()->rowCount() : 0;
    return std::max(1, (total + _pageSize - 1) / _pageSize);
}

int PageProxyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _count;
}

int PageProxyModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool PageProxyModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && _count > 0;
}

QModelIndex PageProxyModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= _count || column < 0 || column >= columnCount()) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex PageProxyModel::parent(const QModelIndex&) const {
    return {};
}

QModelIndex PageProxyModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel()) {
        return {};
    }
    return sourceModel()->index(_start + proxyIndex.row(), proxyIndex.column());
}

QModelIndex PageProxyModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.parent().isValid()) {
        return {};
    }
    return index(sourceIndex.row() - _start, sourceIndex.column());
}

void PageProxyModel::_beginReset() {
    if (!_resetting) {
        _resetting = true;
        beginResetModel();
    }
}

void PageProxyModel::_endReset() {
    if (!_resetting) {
        return;
    }
    const Window w = _windowFor(sourceModel() ? sourceModel()->rowCount() : 0);
    _start = w.start;
    _count = w.count;
    _resetting = false;
    endResetModel();
}

void PageProxyModel::_rowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid() || _resetting) {
        return;
    }
    const int n = last - first + 1;
    const Window w = _windowFor(sourceModel()->rowCount() + n);
    if (w.start != _start || first < _start || (first < _start + _count && first - _start + n > _pageSize)) {
        // The page moves, every row on it moves down, or the new rows fill the rest of it.
        _beginReset();
        return;
    }
    if (first < _start + _count) {
        _inserting = n;
        beginInsertRows({}, first - _start, first - _start + n - 1);
    }
}

void PageProxyModel::_rowsInserted(const QModelIndex& parent, int, int) {
    if (parent.isValid()) {
        return;
    }
    if (_resetting) {
        _endReset();
        return;
    }
    if (_inserting > 0) {
        _count += _inserting;
        _inserting = 0;
        endInsertRows();
    }
    const Window w = _windowFor(sourceModel()->rowCount());
    if (_count > w.count) {
        // The rows pushed off the end of the page.
        beginRemoveRows({}, w.count, _count - 1);
        _count = w.count;
        endRemoveRows();
    } else if (w.count > _count) {
        // New rows after the last one of a page that was short.
        beginInsertRows({}, _count, w.count - 1);
        _count = w.count;
        endInsertRows();
    }
}

void PageProxyModel::_rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid() || _resetting) {
        return;
    }
    const Window w = _windowFor(sourceModel()->rowCount() - (last - first + 1));
    if (w.start != _start || first < _start) {
        _beginReset();
        return;
    }
    if (first >= _start + _count) {
        return;
    }
    const int from = first - _start;
    const int to = std::min(last - _start, _count - 1);
    _removing = to - from + 1;
    beginRemoveRows({}, from, to);
}

void PageProxyModel::_rowsRemoved(const QModelIndex& parent, int, int) {
    if (parent.isValid()) {
        return;
    }
    if (_resetting) {
        _endReset();
        return;
    }
    if (_removing > 0) {
        _count -= _removing;
        _removing = 0;
        endRemoveRows();
    }
    // Rows of the next page move up into the places set free.
    const Window w = _windowFor(sourceModel()->rowCount());
    if (w.count > _count) {
        beginInsertRows({}, _count, w.count - 1);
        _count = w.count;
        endInsertRows();
    }
}

void PageProxyModel::_dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    if (_resetting || topLeft.parent().isValid()) {
        return;
    }
    const int first = std::max(topLeft.row(), _start);
    const int last = std::min(bottomRight.row(), _start + _count - 1);
    if (first > last) {
        return;
    }
    emit dataChanged(index(first - _start, topLeft.column()), index(last - _start, bottomRight.column()),
                     roles);
}

} // namespace tidewick::ui
