#pragma once

#include <QBoxLayout>
#include <QLayoutItem>
#include <QList>
#include <QMultiHash>
#include <QWidget>

namespace tidewick::detail {

// Brings the rows of a list column in line with the entries of the page now shown: the row of
// every entry still shown unchanged is kept (matched by id and content, each row used once, since
// ids need not be unique), rows are built only for new or changed entries, rows no longer shown
// are removed, and only rows out of place are moved. `Row` has the widget in the column as `item`;
// `entryOf(row)` gives the entry a row shows and `build(entry)` makes a new row.
template <typename Row, typename Entry, typename EntryOf, typename Build>
QList<Row> reconcileRows(QBoxLayout* column, const QList<Row>& rows, const QList<Entry>& page,
                         EntryOf entryOf, Build build) {
    QMultiHash<qint64, qsizetype> old;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        old.insert(entryOf(rows[i]).id(), i);
    }
    QList<bool> kept(rows.size(), false);
    QList<Row> next;
    next.reserve(page.size());
    bool sameOrder = page.size() == rows.size();
    for (qsizetype i = 0; i < page.size(); ++i) {
        const Entry& entry = page.at(i);
        qsizetype found = -1;
        for (auto it = old.constFind(entry.id()); it != old.cend() && it.key() == entry.id(); ++it) {
            if (!kept[*it] && entryOf(rows[*it]) == entry) {
                found = *it;
                break;
            }
        }
        if (found >= 0) {
            kept[found] = true;
            next.append(rows[found]);
            sameOrder = sameOrder && found == i;
        } else {
            next.append(build(entry));
            sameOrder = false;
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!kept[i]) {
            // Deleted later: the press that led here may come from a button inside this row.
            column->removeWidget(rows[i].item);
            rows[i].item->hide();
            rows[i].item->deleteLater();
        }
    }
    if (!sameOrder) {
        // Move only what is out of place: a new row on top shifts the others by itself.
        for (qsizetype i = 0; i < next.size(); ++i) {
            QLayoutItem* at = column->itemAt(static_cast<int>(i));
            if (!at || at->widget() != next[i].item) {
                column->removeWidget(next[i].item);
                column->insertWidget(static_cast<int>(i), next[i].item);
                next[i].item->show();
            }
        }
    }
    return next;
}

} // namespace tidewick::detail
