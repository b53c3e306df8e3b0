#pragma once

// One page of a flat list model: rows [(page - 1) * pageSize, page * pageSize) of the source, the
// page clamped to the pages there are. Changes of the source reach the page row by row where they
// touch it (a row inserted on the page is one inserted row, and the row pushed off its end one
// removed row); changes before the page, that move the page or that fill the rest of it at once,
// reset it.
//
//   auto* page = new ui::PageProxyModel(20, this);
//   page->setSourceModel(filtered);
//   page->setPage(3);

#include <QAbstractProxyModel>

namespace tidewick::ui {

class PageProxyModel final : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit PageProxyModel(int pageSize, QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    // The page wanted (1-based); the page shown is it clamped to 1..pageCount().
    void setPage(qint64 page);
    qint64 page() const;
    qint64 pageCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    struct Window {
        int start = 0;
        int count = 0;
    };
    Window _windowFor(int total) const;
    void _beginReset();
    void _endReset();
    void _rowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void _rowsInserted(const QModelIndex& parent, int first, int last);
    void _rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void _rowsRemoved(const QModelIndex& parent, int first, int last);
    void _dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    int _pageSize;
    qint64 _wanted = 1;
    int _start = 0;
    int _count = 0;
    bool _resetting = false;
    // Rows of the page being inserted or removed by the source (between its two signals).
    int _inserting = 0;
    int _removing = 0;
    QList<QMetaObject::Connection> _sourceConnections;
};

} // namespace tidewick::ui
