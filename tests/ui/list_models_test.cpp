// One page of a list under changes of every kind: after each change the page holds exactly the
// slice of the source it must show, and Qt's model tester checks every signal on the way.

#include "ui_kit/page_proxy_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <gtest/gtest.h>

#include <functional>

using namespace tidewick::ui;

namespace {

constexpr int kPageSize = 20;

QStringList rowsNamed(int count, const QString& prefix = QStringLiteral("r")) {
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        rows.append(prefix + QString::number(i));
    }
    return rows;
}

QStringList expectedPage(const QStringList& all, qint64 wanted) {
    const qint64 pages = std::max<qint64>(1, (all.size() + kPageSize - 1) / kPageSize);
    const qint64 page = std::clamp<qint64>(wanted, 1, pages);
    return all.mid(static_cast<qsizetype>((page - 1) * kPageSize), kPageSize);
}

QStringList shown(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows.append(model.index(row, 0).data().toString());
    }
    return rows;
}

struct Change {
    const char* name;
    qint64 page;
    std::function<void(QStringListModel&, PageProxyModel&)> apply;
    // The page changes row by row (false: it is reset, as when the rows before it move).
    bool rowByRow;
};

void insertRows(QStringListModel& model, int at, int count) {
    model.insertRows(at, count);
    for (int i = 0; i < count; ++i) {
        model.setData(model.index(at + i), QStringLiteral("new%1").arg(i));
    }
}

} // namespace

TEST(PageProxyModel, EveryChangeLeavesTheSliceItMustShow) {
    const QList<Change> changes = {
        {"one row on top of the first page", 1, [](auto& m, auto&) { insertRows(m, 0, 1); }, true},
        {"three rows inside the first page", 1, [](auto& m, auto&) { insertRows(m, 10, 3); }, true},
        {"more rows than the page has room for", 1, [](auto& m, auto&) { insertRows(m, 5, 25); }, false},
        {"a row before the page shown", 2, [](auto& m, auto&) { insertRows(m, 0, 1); }, false},
        {"a row after the short last page", 3, [](auto& m, auto&) { insertRows(m, 45, 1); }, true},
        {"a row after a full page", 1, [](auto& m, auto&) { insertRows(m, 30, 2); }, true},
        {"a row removed from the page", 1, [](auto& m, auto&) { m.removeRows(3, 1); }, true},
        {"rows removed from the end of the page and after it", 2, [](auto& m, auto&) { m.removeRows(35, 8); },
         true},
        {"rows removed before the page", 3, [](auto& m, auto&) { m.removeRows(0, 5); }, false},
        {"the whole last page removed", 3, [](auto& m, auto&) { m.removeRows(40, 5); }, false},
        {"every row removed", 1, [](auto& m, auto&) { m.removeRows(0, m.rowCount()); }, true},
        {"a row of the page changed", 2,
         [](auto& m, auto&) { m.setData(m.index(21), QStringLiteral("changed")); }, true},
        {"a row of another page changed", 2,
         [](auto& m, auto&) { m.setData(m.index(3), QStringLiteral("changed")); }, true},
        {"the rows sorted again", 1, [](auto& m, auto&) { m.sort(0, Qt::DescendingOrder); }, false},
        {"the source replaced", 2,
         [](auto& m, auto&) { m.setStringList(rowsNamed(30, QStringLiteral("s"))); }, false},
        {"a page beyond the last", 1, [](auto&, auto& p) { p.setPage(9); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QStringListModel source(rowsNamed(45));
        PageProxyModel page(kPageSize);
        page.setSourceModel(&source);
        page.setPage(change.page);
        QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_EQ(shown(page), expectedPage(source.stringList(), change.page));
        QSignalSpy reset(&page, &QAbstractItemModel::modelReset);

        change.apply(source, page);

        const qint64 wanted = change.name == std::string("a page beyond the last") ? 9 : change.page;
        EXPECT_EQ(shown(page), expectedPage(source.stringList(), wanted));
        EXPECT_EQ(reset.isEmpty(), change.rowByRow);
        const qint64 pages = std::max<qint64>(1, (source.rowCount() + kPageSize - 1) / kPageSize);
        EXPECT_EQ(page.pageCount(), pages);
        EXPECT_EQ(page.page(), std::clamp<qint64>(wanted, 1, pages));
    }
}

TEST(PageProxyModel, AChangedRowIsToldAsThatRowOfThePage) {
    QStringListModel source(rowsNamed(45));
    PageProxyModel page(kPageSize);
    page.setSourceModel(&source);
    page.setPage(2);
    QSignalSpy changed(&page, &QAbstractItemModel::dataChanged);
    source.setData(source.index(27), QStringLiteral("x"));
    source.setData(source.index(3), QStringLiteral("y"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 7);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 7);
}
