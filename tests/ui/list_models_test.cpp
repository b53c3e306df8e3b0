// One page of a list under changes of every kind: after each change the page holds exactly the
// slice of the source it must show, and Qt's model tester checks every signal on the way. And which
// lines of the run log the logs pane's view state picks (filter, order, pages), and which messages
// the messages pane's view state picks (day, filter, order, pages) and how it follows the message
// book and the copied mark.

#include "controller_fixture.h"
#include "controller_test_access.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/shell/entry_lists.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// ---- MessageViewState ----

namespace {

// Newest first: three messages of 03-08; 46 of 03-07 (1…45, every third failed, the others done,
// and 50, done, at the top of the list although of the time of 20); one of 03-06.
QList<MessageEntry> messageFixture() {
    QList<MessageEntry> messages;
    messages.append(test::message(50, u"2025-03-07T10:00:20.000"_s, u"done"_s));
    for (int id = 48; id >= 46; --id) {
        messages.append(
            test::message(id, u"2025-03-08T09:00:%1.000"_s.arg(id - 40, 2, 10, QLatin1Char('0'))));
    }
    for (int id = 45; id >= 1; --id) {
        messages.append(test::message(id, u"2025-03-07T10:00:%1.000"_s.arg(id, 2, 10, QLatin1Char('0')),
                                      id % 3 == 0 ? u"failed"_s : u"done"_s));
    }
    messages.append(test::message(49, u"2025-03-06T10:00:00.000"_s, u"done"_s));
    return messages;
}

QList<qint64> idsOf(const QList<MessageEntry>& messages) {
    QList<qint64> ids;
    for (const MessageEntry& m : messages) {
        ids.append(m.id());
    }
    return ids;
}

} // namespace

TEST(MessageViewState, DayFilterOrderAndPages) {
    using Steps = std::function<void(MessageViewState&, const QList<MessageEntry>&)>;
    const auto pages = [](int forward, int back = 0) -> Steps {
        return [=](MessageViewState& v, const QList<MessageEntry>& messages) {
            for (int i = 0; i < forward; ++i) {
                v.nextPage(messages);
            }
            for (int i = 0; i < back; ++i) {
                v.prevPage(messages);
            }
        };
    };
    struct Case {
        const char* name;
        QString day;
        QString status;
        Steps steps;
        qint64 page, items, pageCount;
        QList<qint64> firstIds; // the first ids of the page
        qint64 lastId;          // 0: the page is empty
        qsizetype size;
    };
    const QString day7 = u"2025-03-07"_s;
    const QString day8 = u"2025-03-08"_s;
    const QList<Case> cases = {
        {"a day, first page", day7, u"all"_s, pages(0), 1, 46, 3, {45, 44}, 26, 20},
        {"second page: the moved message stands by its time",
         day7,
         u"all"_s,
         pages(1),
         2,
         46,
         3,
         {25, 24, 23, 22, 21, 50, 20},
         7,
         20},
        {"last page", day7, u"all"_s, pages(2), 3, 46, 3, {6, 5}, 1, 6},
        {"past the last page stays on it", day7, u"all"_s, pages(5), 3, 46, 3, {6}, 1, 6},
        {"back from the last page", day7, u"all"_s, pages(2, 1), 2, 46, 3, {25}, 7, 20},
        {"back before the first page stays on it", day7, u"all"_s, pages(0, 3), 1, 46, 3, {45}, 26, 20},
        {"one status", day7, u"failed"_s, pages(0), 1, 15, 1, {45, 42, 39}, 3, 15},
        {"one status, pages past its only one", day7, u"failed"_s, pages(2), 1, 15, 1, {45}, 3, 15},
        {"another day", day8, u"all"_s, pages(1), 1, 3, 1, {48, 47, 46}, 46, 3},
        {"a status the day has none of: one empty page", day8, u"failed"_s, pages(1), 1, 0, 1, {}, 0, 0},
        {"a day without messages", u"2025-01-01"_s, u"all"_s, pages(0), 1, 0, 1, {}, 0, 0},
        {"no day", QString(), u"all"_s, pages(1), 1, 0, 1, {}, 0, 0},
    };
    const QList<MessageEntry> messages = messageFixture();
    for (const Case& k : cases) {
        MessageViewState view;
        view.selectDay(day7);
        view.nextPage(messages);
        ASSERT_EQ(view.page(messages), 2) << k.name;
        view.selectDay(k.day); // goes back to the first page
        EXPECT_EQ(view.page(messages), 1) << k.name;
        view.selectDay(day7);
        view.nextPage(messages);
        view.setStatusFilter(k.status); // so does another filter
        view.selectDay(k.day);
        EXPECT_EQ(view.page(messages), 1) << k.name;
        k.steps(view, messages);
        EXPECT_EQ(view.selectedDay(), k.day) << k.name;
        EXPECT_EQ(view.statusFilter(), k.status) << k.name;
        EXPECT_EQ(view.page(messages), k.page) << k.name;
        EXPECT_EQ(view.totalItems(messages), k.items) << k.name;
        EXPECT_EQ(view.totalPages(messages), k.pageCount) << k.name;
        const QList<qint64> shown = idsOf(view.pagedMessages(messages));
        EXPECT_EQ(shown.size(), k.size) << k.name;
        EXPECT_EQ(shown.mid(0, k.firstIds.size()), k.firstIds) << k.name;
        EXPECT_EQ(shown.isEmpty() ? 0 : shown.last(), k.lastId) << k.name;
        for (const MessageEntry& m : view.pagedMessages(messages)) {
            EXPECT_TRUE(m.day() == k.day && (k.status == u"all" || m.status() == k.status)) << k.name;
        }
    }
}

TEST(MessageViewState, FollowsWhatHappensToTheBook) {
    test::ControllerFixture f;
    ReceiverController& c = *f.controller;
    MessageBookFeature& book = c.messageBookFeature();
    f.writeState(ReceiverPersistedState{{test::message(1, u"2025-03-06T10:00:00.000"_s, u"done"_s, 5),
                                         test::message(2, u"2025-03-08T10:00:00.000"_s, u"done"_s, 0),
                                         test::message(3, u"2025-03-07T10:00:00.000"_s, u"done"_s, 7)},
                                        {},
                                        {}});
    MessageViewState view;
    view.follow(book);
    view.follow(book); // once
    QSignalSpy changed(&view, &MessageViewState::changed);
    // Loaded: the newest message's day.
    f.load();
    EXPECT_EQ(view.selectedDay(), u"2025-03-08"_s);
    // A chosen day stays while messages come.
    view.selectDay(u"2025-03-07"_s);
    ReceiverControllerTestAccess::pushMessage(c, 9, u"new"_s, u"text"_s, {}, {}, 0);
    EXPECT_EQ(view.selectedDay(), u"2025-03-07"_s);
    // Deleting the day's last message: the newest message's day; an unknown number changes nothing.
    book.deleteMessage(3);
    EXPECT_EQ(view.selectedDay(), book.messages().first().day());
    view.selectDay(u"2025-03-06"_s);
    book.deleteMessage(99);
    book.deleteMessage(2);
    EXPECT_EQ(view.selectedDay(), u"2025-03-06"_s) << "its day keeps a message";
    // Nothing left: the day stays.
    book.deleteMessage(book.messages().first().id());
    book.deleteMessage(1);
    ASSERT_TRUE(book.messages().isEmpty());
    EXPECT_EQ(view.selectedDay(), u"2025-03-06"_s);
    // The changes that follow the book are told by the receiver, not by the view.
    EXPECT_EQ(changed.size(), 2);

    // Cleared: no day, the first page, no copied mark.
    view.markCopied(4, std::chrono::hours(1));
    ReceiverControllerTestAccess::pushMessage(c, 10, u"again"_s, u"text"_s, {}, {}, 0);
    book.clearLocalMessages();
    EXPECT_EQ(view.selectedDay(), QString());
    EXPECT_EQ(view.copiedId(), 0);
    // With no day: a reloaded history leaves it so; received or synced messages choose the newest.
    const QList<MessageEntry> two = {test::message(20, u"2025-03-05T10:00:00.000"_s),
                                     test::message(21, u"2025-03-04T10:00:00.000"_s)};
    book.takeMessages(two, {});
    EXPECT_EQ(view.selectedDay(), QString());
    book.takeSyncedMessages(two, 30);
    EXPECT_EQ(view.selectedDay(), u"2025-03-05"_s);
    book.clearLocalMessages();
    ReceiverControllerTestAccess::pushMessage(c, 11, u"first"_s, u"text"_s, {}, {}, 0);
    EXPECT_EQ(view.selectedDay(), book.messages().first().day());

    // A view that starts following later takes the newest day at once, and only one book.
    MessageViewState later;
    later.follow(book);
    EXPECT_EQ(later.selectedDay(), book.messages().first().day());
    test::ControllerFixture other;
    later.follow(other.controller->messageBookFeature());
    later.selectDay(u"2025-01-01"_s);
    book.clearLocalMessages();
    EXPECT_EQ(later.selectedDay(), u"2025-01-01"_s);
}

TEST(MessageViewState, DeletingKeepsThePageOneThereIs) {
    QList<MessageEntry> messages = messageFixture();
    MessageViewState view;
    view.selectDay(u"2025-03-07"_s);
    view.nextPage(messages);
    view.nextPage(messages);
    messages.removeIf([](const MessageEntry& m) { return m.day() == u"2025-03-07" && m.id() <= 6; });
    EXPECT_EQ(view.page(messages), 2);
    view.noteDeleted(messages);
    messages = messageFixture();
    EXPECT_EQ(view.page(messages), 2) << "the page asked for is the one there was";
}

TEST(MessageViewState, CopiedMarkGoesAfterItsTime) {
    MessageViewState view;
    QSignalSpy changed(&view, &MessageViewState::changed);
    constexpr int shownMs = 120;
    // The second copy and a probe due just after the first mark's end run on timers: timers fire in
    // the order they are due, so the probe runs after the first end and before the second one (due
    // at least 60 ms later), however late a busy machine gets to them.
    std::optional<qint64> shownAfterFirstEnd;
    view.markCopied(4, std::chrono::milliseconds(shownMs));
    EXPECT_EQ(view.copiedId(), 4);
    QTimer::singleShot(60, Qt::PreciseTimer, &view, [&] {
        view.markCopied(9, std::chrono::milliseconds(shownMs));
        EXPECT_EQ(view.copiedId(), 9);
    });
    QTimer::singleShot(shownMs + 30, Qt::PreciseTimer, &view, [&] { shownAfterFirstEnd = view.copiedId(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAfterFirstEnd.has_value(); }, test::kPatienceMs));
    EXPECT_EQ(*shownAfterFirstEnd, 9); // the first end left 9 alone
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.copiedId() == 0; }, test::kPatienceMs));
    EXPECT_EQ(changed.size(), 3); // two marks and one end
}

namespace {

// A receiver loaded with `onDay` messages of one day, odd ones done, even ones failed; its view
// follows its message book.
struct LoadedView {
    test::ControllerFixture f;
    ReceiverController& c = *f.controller;
    const MessageBookFeature& book = c.messageBookFeature();
    const QList<MessageEntry>& messages = book.messages();
    MessageViewState view;

    explicit LoadedView(const QList<MessageEntry>& stored, const QList<qint64>& hidden = {}) {
        view.follow(book);
        f.writeState(ReceiverPersistedState{stored, {}, hidden});
        f.load();
    }
};

QList<MessageEntry> oneDay(int count) {
    QList<MessageEntry> messages;
    for (int i = 1; i <= count; ++i) {
        messages.append(test::message(i, u"2025-03-07T10:%1:00.000"_s.arg(i % 60, 2, 10, QLatin1Char('0')),
                                      i % 2 ? u"done"_s : u"failed"_s, i));
    }
    return messages;
}

} // namespace

TEST(MessageViewState, PagingAndSummaryOfALoadedDay) {
    LoadedView l(oneDay(41));
    MessageViewState& view = l.view;
    EXPECT_EQ(view.totalItems(l.messages), 41);
    EXPECT_EQ(view.totalPages(l.messages), 3);
    view.nextPage(l.messages);
    view.nextPage(l.messages);
    EXPECT_EQ(view.page(l.messages), 3);
    EXPECT_EQ(view.pagedMessages(l.messages).size(), 1);
    view.nextPage(l.messages);
    EXPECT_EQ(view.page(l.messages), 3);
    view.setStatusFilter(u"failed"_s);
    EXPECT_EQ(view.page(l.messages), 1);
    EXPECT_EQ(view.totalItems(l.messages), 20);
    // The summary counts the day's messages whatever the filter.
    EXPECT_EQ(l.book.statusCounts(view.selectedDay()),
              (QList<MessageStatusCount>{{MessageStatus::Received, 0},
                                         {MessageStatus::Processing, 0},
                                         {MessageStatus::Done, 21},
                                         {MessageStatus::Copied, 0},
                                         {MessageStatus::Failed, 20}}));
    view.nextPage(l.messages);
    view.selectDay(u"2025-01-01"_s);
    EXPECT_EQ(view.page(l.messages), 1);
    EXPECT_EQ(view.totalPages(l.messages), 1);
    EXPECT_TRUE(view.pagedMessages(l.messages).isEmpty());
    EXPECT_EQ(l.book.countForDay(u"2025-03-07"_s), 41);
}

TEST(MessageViewState, DeletingMessagesMovesTheDay) {
    LoadedView l({test::message(1, u"2025-03-08T10:00:00.000"_s, u"done"_s, 5),
                  test::message(2, u"2025-03-07T10:00:00.000"_s, u"done"_s, 0),
                  test::message(3, u"2025-03-06T10:00:00.000"_s, u"done"_s, 7)});
    MessageBookFeature& book = l.c.messageBookFeature();
    EXPECT_EQ(book.days(), (QStringList{u"2025-03-08"_s, u"2025-03-07"_s, u"2025-03-06"_s}));
    l.view.selectDay(u"2025-03-07"_s);
    book.deleteMessage(2); // delivery id 0: nothing hidden; its day is gone → newest remaining day
    EXPECT_TRUE(book.hiddenDeliveryIds().isEmpty());
    EXPECT_EQ(l.view.selectedDay(), u"2025-03-08"_s);
    book.deleteMessage(99); // unknown: nothing at all
    book.deleteMessage(1);
    EXPECT_EQ(book.hiddenDeliveryIds(), (QList<qint64>{5}));
    EXPECT_EQ(l.view.selectedDay(), u"2025-03-06"_s);
    book.deleteMessage(3);
    EXPECT_EQ(l.view.selectedDay(), u"2025-03-06"_s); // nothing remains: the day stays
    EXPECT_TRUE(l.view.pagedMessages(l.messages).isEmpty());
    EXPECT_EQ(l.f.savedState().hiddenDeliveryIds, (QList<qint64>{5, 7}));
}

TEST(MessageViewState, ClearingStartsTheViewOver) {
    LoadedView l({test::message(1, u"2025-03-08T10:00:00.000"_s, u"done"_s, 5),
                  test::message(2, u"2025-03-08T09:00:00.000"_s, u"done"_s, 0),
                  test::message(3, u"2025-03-08T08:00:00.000"_s, u"done"_s, 7)},
                 {5});
    l.view.markCopied(2, l.c.timings().copyFeedback);
    l.view.setStatusFilter(u"done"_s);
    l.c.messageBookFeature().clearLocalMessages();
    EXPECT_TRUE(l.messages.isEmpty());
    EXPECT_EQ(l.view.selectedDay(), QString());
    EXPECT_EQ(l.view.copiedId(), 0);
    EXPECT_EQ(l.view.statusFilter(), u"done"_s) << "the filter stays";
    EXPECT_EQ(l.book.hiddenDeliveryIds(), (QList<qint64>{5, 7}));
    const auto saved = l.f.savedState();
    EXPECT_TRUE(saved.messages.isEmpty());
    EXPECT_EQ(saved.hiddenDeliveryIds, (QList<qint64>{5, 7}));
}
