// One page of a list under changes of every kind: after each change the page holds exactly the
// slice of the source it must show, and Qt's model tester checks every signal on the way. And which
// lines of the run log the logs pane's view state picks: filter, order, pages.

#include "pages/home_shell_parts/entry_lists.h"
#include "ui_kit/page_proxy_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <gtest/gtest.h>

#include <functional>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::ui;
using namespace Qt::StringLiterals;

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

namespace {

// Lines 1…250, one second apart (line 250 newest), levels info, warn, error, debug by the number
// modulo 4. Line 7 stands on top of the list (as a line kept from memory by a reload may) with the
// time of line 200: in the view it comes between 201 and 200 (of two lines of the same time, the
// one nearer the top of the list first).
QList<LogEntry> viewFixture() {
    static const QStringList levels = {QStringLiteral("info"), QStringLiteral("warn"),
                                       QStringLiteral("error"), QStringLiteral("debug")};
    const auto at = [](int second) {
        return QStringLiteral("2025-03-07T10:%1:%2.000")
            .arg(second / 60, 2, 10, QChar(u'0'))
            .arg(second % 60, 2, 10, QChar(u'0'));
    };
    QList<LogEntry> out{LogEntry(7, at(200), levels.at(7 % 4), QStringLiteral("moved"))};
    for (int i = 250; i >= 1; --i) {
        if (i != 7) {
            out.append(LogEntry(i, at(i), levels.at(i % 4), QStringLiteral("line %1").arg(i)));
        }
    }
    return out;
}

QList<qint64> idsOf(const QList<LogEntry>& logs) {
    QList<qint64> ids;
    for (const LogEntry& l : logs) {
        ids.append(l.id());
    }
    return ids;
}

} // namespace

TEST(LogViewState, FilterOrderAndPages) {
    using Steps = std::function<void(LogViewState&, const QList<LogEntry>&)>;
    const auto pages = [](int forward, int back = 0) -> Steps {
        return [=](LogViewState& v, const QList<LogEntry>& logs) {
            for (int i = 0; i < forward; ++i) {
                v.nextPage(logs);
            }
            for (int i = 0; i < back; ++i) {
                v.prevPage(logs);
            }
        };
    };
    struct Case {
        const char* name;
        QString level;
        Steps steps;
        qint64 page, items, pageCount;
        QList<qint64> firstIds; // the first ids of the page
        qint64 lastId;          // 0: the page is empty
        qsizetype size;
    };
    const QList<Case> cases = {
        {"all, first page", u"all"_s, pages(0), 1, 250, 3, {250, 249}, 152, 100},
        {"all, second page", u"all"_s, pages(1), 2, 250, 3, {151, 150}, 52, 100},
        {"all, last page", u"all"_s, pages(2), 3, 250, 3, {51, 50}, 1, 50},
        {"past the last page stays on it", u"all"_s, pages(5), 3, 250, 3, {51}, 1, 50},
        {"back from the last page", u"all"_s, pages(2, 1), 2, 250, 3, {151}, 52, 100},
        {"back before the first page stays on it", u"all"_s, pages(0, 3), 1, 250, 3, {250}, 152, 100},
        {"one level", u"warn"_s, pages(0), 1, 63, 1, {249, 245}, 1, 63},
        {"one level, pages past its only one", u"debug"_s, pages(2), 1, 62, 1, {247, 243}, 3, 62},
        {"a level no line has: one empty page", u"trace"_s, pages(1), 1, 0, 1, {}, 0, 0},
    };
    const QList<LogEntry> logs = viewFixture();
    for (const Case& k : cases) {
        LogViewState view;
        view.nextPage(logs);
        view.setLevelFilter(k.level); // goes back to the first page
        EXPECT_EQ(view.page(logs), 1) << k.name;
        k.steps(view, logs);
        EXPECT_EQ(view.levelFilter(), k.level) << k.name;
        EXPECT_EQ(view.page(logs), k.page) << k.name;
        EXPECT_EQ(view.totalItems(logs), k.items) << k.name;
        EXPECT_EQ(view.totalPages(logs), k.pageCount) << k.name;
        const QList<qint64> shown = idsOf(view.pagedLogs(logs));
        EXPECT_EQ(shown.size(), k.size) << k.name;
        EXPECT_EQ(shown.mid(0, k.firstIds.size()), k.firstIds) << k.name;
        EXPECT_EQ(shown.isEmpty() ? 0 : shown.last(), k.lastId) << k.name;
        for (const LogEntry& l : view.pagedLogs(logs)) {
            EXPECT_TRUE(k.level == u"all" || l.level() == k.level) << k.name;
        }
    }

    // The moved line stands by its time, above the line of the same time.
    LogViewState view;
    EXPECT_EQ(idsOf(view.pagedLogs(logs)).mid(49, 3), (QList<qint64>{201, 7, 200}));
    view.setLevelFilter(u"debug"_s);
    EXPECT_EQ(idsOf(view.pagedLogs(logs)).mid(11, 3), (QList<qint64>{203, 7, 199}));
}

TEST(LogViewState, DeletingAndClearingMoveThePageAsked) {
    const QList<LogEntry> logs = viewFixture();
    // The last page's lines are deleted: the page shown is the one before, and stays so when lines
    // come again.
    LogViewState view;
    view.nextPage(logs);
    view.nextPage(logs);
    QList<LogEntry> fewer = logs;
    fewer.removeIf([](const LogEntry& l) { return l.id() <= 51 && l.id() != 7; });
    EXPECT_EQ(view.page(fewer), 2);
    EXPECT_EQ(view.page(logs), 3) << "reading alone keeps the page asked for";
    view.clampPage(fewer);
    EXPECT_EQ(view.page(fewer), 2);
    EXPECT_EQ(view.page(logs), 2);

    // Cleared: the first page, whatever comes later.
    view.nextPage(logs);
    ASSERT_EQ(view.page(logs), 3);
    view.firstPage();
    EXPECT_EQ(view.page({}), 1);
    EXPECT_EQ(view.page(logs), 1);
    EXPECT_TRUE(view.pagedLogs({}).isEmpty());
}
