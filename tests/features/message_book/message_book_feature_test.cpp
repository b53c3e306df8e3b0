// The message book alone: received messages and their status, deleting (which hides the delivery
// from the history sync), and the sync of the service's history against a scripted server.

#include "fake_context.h"
#include "features/message_book/message_book_feature.h"
#include "scripted_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

const QString deliveriesPath = u"/api/agent/deliveries"_s;

struct Book {
    FakeReceiverContext ctx;
    ScriptedServer server;
    MessageBookFeature* book = new MessageBookFeature(ctx);

    Book() {
        server.start();
        ctx.pairWith(server.baseUrl());
        book->historyLoaded();
    }
};

} // namespace

TEST(MessageBookFeature, ReceivedMessagesTakeNumbersAndStatusesAndDeletingHidesTheDelivery) {
    Book b;
    QSignalSpy deleted(b.book, &MessageBookFeature::messageDeleted);
    const qint64 first = b.book->addReceived(41, u"hello"_s, u"text"_s, {}, {}, 0).id();
    const MessageEntry& file = b.book->addReceived(42, {}, u"file"_s, u"http://127.0.0.1/f"_s, u"a.pdf"_s, 9);
    EXPECT_EQ(file.body(), u"[文件] a.pdf");
    EXPECT_EQ(file.id(), first + 1);
    EXPECT_EQ(b.book->messages().first().deliveryId(), 42);

    b.book->setStatus(first, MessageStatus::Done, u"已粘贴"_s);
    const auto it = std::find_if(b.book->messages().cbegin(), b.book->messages().cend(),
                                 [&](const MessageEntry& m) { return m.id() == first; });
    ASSERT_NE(it, b.book->messages().cend());
    EXPECT_EQ(it->status(), u"done");
    EXPECT_EQ(it->statusDetail(), u"已粘贴");

    const int savesBefore = b.ctx.saves;
    b.book->deleteMessage(first);
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_TRUE(b.book->isHiddenDelivery(41));
    EXPECT_EQ(b.ctx.saves, savesBefore + 1);
    // A number that is not there changes nothing and saves nothing.
    b.book->deleteMessage(999);
    EXPECT_EQ(b.ctx.saves, savesBefore + 1);
    EXPECT_EQ(b.book->messages().size(), 1);
}

TEST(MessageBookFeature, HistorySyncAddsWhatIsNewAndLeavesHiddenAndKnownDeliveries) {
    Book b;
    b.book->addReceived(5, u"known"_s, u"text"_s, {}, {}, 0);
    b.book->deleteMessage(b.book->addReceived(6, u"removed"_s, u"text"_s, {}, {}, 0).id());
    b.server.answerJson("GET", deliveriesPath, 200,
                        R"({"deliveries":[{"id":5,"body":"known","status":"acked","created_at":1700000000},
                                          {"id":6,"body":"removed","status":"acked","created_at":1700000000},
                                          {"id":7,"body":"from the phone","status":"acked","created_at":1700000000}]})");
    runTask(b.book->syncServerMessages());

    ASSERT_EQ(b.server.requestsTo(deliveriesPath).size(), 1);
    EXPECT_EQ(b.server.requestsTo(deliveriesPath).first().query,
              u"limit=2000&offset=0&terminal_id=term-0001");
    QList<qint64> ids;
    for (const MessageEntry& m : b.book->messages()) {
        ids.append(m.deliveryId());
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint64>({5, 7}));
    EXPECT_TRUE(b.ctx.logged(u"已从服务端同步 1 条历史消息"_s));
    EXPECT_GE(b.ctx.changeNotices, 1);
}

TEST(MessageBookFeature, HistorySyncFailuresChangeNothing) {
    struct Case {
        const char* what;
        int status;
        QByteArray body;
    };
    for (const Case& c : {Case{"refused", 500, R"({"error":"down"})"}, Case{"not JSON", 200, "<html>"},
                          Case{"no list", 200, R"({"deliveries":3})"}}) {
        Book b;
        b.book->addReceived(1, u"local"_s, u"text"_s, {}, {}, 0);
        b.server.answerJson("GET", deliveriesPath, c.status, c.body);
        const int saves = b.ctx.saves;
        EXPECT_NO_THROW(runTask(b.book->syncServerMessages())) << c.what;
        EXPECT_EQ(b.book->messages().size(), 1) << c.what;
        EXPECT_EQ(b.ctx.saves, saves) << c.what;
        EXPECT_TRUE(b.ctx.lines.isEmpty()) << c.what;
    }
    // Unpaired: nothing is asked.
    Book unpaired;
    unpaired.ctx.configValue = AgentConfig::empty();
    runTask(unpaired.book->syncServerMessages());
    EXPECT_TRUE(unpaired.server.requests().isEmpty());
}
