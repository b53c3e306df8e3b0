// What a run-log line and the history may hold: long lines cut with their length noted, older long
// texts kept as a beginning within the history's budget, in memory, in the file and at load.

#include "controller_fixture.h"
#include "controller_test_access.h"
#include "core/text_bounds.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// A text of `length` code units.
QString textOf(qsizetype length, QChar fill = u'a') {
    return QString(length, fill);
}

MessageEntry longMessage(qint64 id, const QString& receivedAt, const QString& body) {
    MessageEntry::Fields f;
    f.id = id;
    f.deliveryId = id;
    f.body = body;
    f.receivedAt = receivedAt;
    f.day = receivedAt.left(10);
    f.status = u"done"_s;
    return MessageEntry(std::move(f));
}

// Texts of 1 MiB in the file each: the budget holds 24 of them whole.
constexpr qsizetype kMiB = 1024 * 1024;
constexpr int kWholeMiBTexts = int(historyWholeTextBytes / kMiB);

} // namespace

TEST(TextBounds, StoredSizeIsWhatTheFileWritesAndCutsKeepSurrogatePairs) {
    const QString lone = QString(QChar(0xD800));
    const QString pair = u"😀"_s;
    const QString texts[] = {
        u"plain"_s,    u"中文字符"_s, u"tab\tnl\n\"q\"\\"_s,        QString(3, QChar(0)) + u"\x01"_s,
        pair + u"é"_s, lone + u"x"_s, QString(QChar(0xDC00)) + pair};
    for (const QString& text : texts) {
        QByteArray out;
        json::IndentedObjectWriter(out, 0).text("k", text).end();
        const QByteArray written = out.mid(out.indexOf(':') + 3, out.lastIndexOf('"') - out.indexOf(':') - 3);
        EXPECT_EQ(json::storedStringSize(text), written.size()) << text.toStdString();
    }
    EXPECT_EQ(json::cutPoint(u"ab"_s + pair, 3), 2) << "half a pair is not kept";
    EXPECT_EQ(json::cutPoint(u"ab"_s + pair, 4), 4);
    EXPECT_EQ(json::cutPoint(u"abc"_s, 10), 3);
    EXPECT_EQ(json::cutPoint(lone + lone + u"x"_s, 1), 1) << "a lone high surrogate is just a unit";
}

TEST(TextBounds, ShortenedTextRoundTripsThroughTheFileWithAnAddedKeyOnly) {
    const QString body = textOf(shortenedTextLength - 1) + u"😀tail"_s;
    const MessageEntry whole = longMessage(1, u"2025-03-07T10:00:00.000"_s, body);
    const MessageEntry shortened = whole.withShortenedBody(shortenedTextLength);
    EXPECT_FALSE(whole.textTruncated());
    EXPECT_EQ(whole.textLength(), body.size());
    EXPECT_TRUE(shortened.textTruncated());
    EXPECT_EQ(shortened.textLength(), body.size());
    EXPECT_EQ(shortened.body(), textOf(shortenedTextLength - 1)) << "the pair at the cut is left out whole";
    EXPECT_EQ(shortened.id(), 1);
    EXPECT_EQ(shortened.status(), u"done"_s);
    EXPECT_EQ(shortened.withShortenedBody(10).textLength(), body.size())
        << "shortened again: the same length";

    // Whole texts are written as before; a shortened one adds text_length, and reads back as it was.
    EXPECT_FALSE((ReceiverPersistedState{{whole}, {}, {}}).encode().contains("text_length"));
    const ReceiverPersistedState state{{shortened, whole}, {}, {}};
    const QByteArray text = state.encode();
    EXPECT_EQ(text, json::writeIndented(state.toJson()));
    EXPECT_TRUE(
        text.contains(",\n      \"text_length\": %1\n"_ba.replace("%1", QByteArray::number(body.size()))));
    EXPECT_EQ(ReceiverPersistedState::decode(text), state);
    // A length that is not longer than the body (or below zero) reads as a whole text; a text is an error.
    for (const char* json : {R"({"body":"abc","text_length":3})", R"({"body":"abc","text_length":-9})"}) {
        EXPECT_FALSE(MessageEntry::fromJson(QJsonDocument::fromJson(json).object()).textTruncated()) << json;
    }
    EXPECT_THROW(MessageEntry::fromJson(QJsonDocument::fromJson(R"({"text_length":"9"})").object()),
                 JsonFormatError);
    // A new body is a whole text; a status change keeps the shortening.
    EXPECT_TRUE(shortened.copyWith({.status = u"failed"_s}).textTruncated());
    EXPECT_FALSE(shortened.copyWith({.body = u"new"_s}).textTruncated());
}

TEST(TextBounds, LongLogLinesAreCutWithTheirLengthAndSoAreOnesLoadedFromAnOlderFile) {
    ControllerFixture f;
    const QString huge = u"忽略未知帧 type="_s + textOf(kMiB, u'x');
    f.writeState(
        ReceiverPersistedState{{}, {LogEntry(1, u"2025-03-07T10:00:00.000"_s, u"debug"_s, huge)}, {}});
    f.load();
    ReceiverController& c = *f.controller;
    const auto loaded =
        std::find_if(c.logs().cbegin(), c.logs().cend(), [](const LogEntry& l) { return l.id() == 1; });
    ASSERT_NE(loaded, c.logs().cend());
    EXPECT_EQ(loaded->message(),
              huge.left(maxLogLineLength) + u"…（日志行过长已截断，全文 %1 字符）"_s.arg(huge.size()));

    const QString pair = u"😀"_s;
    const QString cases[] = {
        textOf(maxLogLineLength),                     // at the bound: whole
        textOf(maxLogLineLength + 1),                 // one past: cut
        textOf(maxLogLineLength - 1) + pair + u"z"_s, // a pair across the bound is left out whole
    };
    for (const QString& line : cases) {
        c.log(LogLevel::Warn, line);
        const QString logged = c.logs().first().message();
        EXPECT_EQ(c.status().lastEvent, logged);
        if (line.size() <= maxLogLineLength) {
            EXPECT_EQ(logged, line);
            continue;
        }
        const QString kept = line.left(json::cutPoint(line, maxLogLineLength));
        EXPECT_EQ(logged, kept + u"…（日志行过长已截断，全文 %1 字符）"_s.arg(line.size())) << line.size();
        EXPECT_FALSE(kept.back().isHighSurrogate());
    }
    const ReceiverPersistedState saved = f.savedState();
    for (const LogEntry& l : saved.logs) {
        EXPECT_LE(l.message().size(), maxLogLineLength + 40);
    }
}

TEST(TextBounds, TheNewestTextsStayWholeAndOlderLongOnesKeepABeginningWithinTheBudget) {
    ControllerFixture f;
    f.load();
    MessageBookFeature& book = f.controller->messageBookFeature();
    QSignalSpy replaced(&book, &MessageBookFeature::messageReplaced);
    // A short text before the long ones: never cut. Then long texts, one past the budget and more.
    ReceiverControllerTestAccess::pushMessage(*f.controller, 1, u"short"_s, u"text"_s, {}, {}, 0);
    const int longTexts = kWholeMiBTexts + 3;
    for (int i = 0; i < longTexts; ++i) {
        // 1 MiB in the file less the little a message's other fields take (wholly within the budget).
        ReceiverControllerTestAccess::pushMessage(
            *f.controller, 100 + i, textOf(kMiB - 1, QChar(u'0' + i % 10)), u"text"_s, {}, {}, 0);
    }
    const QList<MessageEntry>& messages = book.messages();
    ASSERT_EQ(messages.size(), longTexts + 1);
    for (int row = 0; row < longTexts; ++row) {
        const MessageEntry& m = messages.at(row);
        EXPECT_EQ(m.textLength(), kMiB - 1) << row;
        EXPECT_EQ(m.textTruncated(), row >= kWholeMiBTexts) << row;
        if (m.textTruncated()) {
            EXPECT_EQ(m.body(), textOf(shortenedTextLength, m.body().front())) << row;
        }
    }
    EXPECT_EQ(messages.last().body(), u"short"_s);
    // Each text was shortened once, and the screens were told of its row then.
    ASSERT_EQ(replaced.size(), longTexts - kWholeMiBTexts);
    EXPECT_EQ(replaced.last().at(0).value<qsizetype>(), kWholeMiBTexts);

    // The file holds the same, and stays within the budget.
    const ReceiverPersistedState saved = f.savedState();
    EXPECT_EQ(saved.messages, messages);
    EXPECT_LT(QFileInfo(f.store->statePath()).size(), historyWholeTextBytes + 4 * kMiB);
}

TEST(TextBounds, AnOlderHistoryFileWithHugeTextsIsTrimmedAtLoad) {
    ControllerFixture f;
    // Written the way an older version wrote it: 12 Chinese texts of 3 MiB in the file each, whole.
    constexpr int count = 12;
    QList<MessageEntry> old;
    for (int i = count; i >= 1; --i) {
        old.append(
            longMessage(i, u"2025-03-07T10:00:%1.000"_s.arg(i, 2, 10, QChar(u'0')), textOf(kMiB - 1, u'字')));
    }
    f.writeState(ReceiverPersistedState{old, {}, {}});
    ASSERT_GT(QFileInfo(f.store->statePath()).size(), count * 3 * kMiB - count * 3);
    f.load();
    const QList<MessageEntry>& messages = f.controller->messages();
    ASSERT_EQ(messages.size(), count);
    const int whole = kWholeMiBTexts / 3;
    for (int row = 0; row < count; ++row) {
        EXPECT_EQ(messages.at(row).id(), count - row);
        EXPECT_EQ(messages.at(row).textTruncated(), row >= whole) << row;
        EXPECT_EQ(messages.at(row).textLength(), kMiB - 1) << row;
    }
    const ReceiverPersistedState saved = f.savedState();
    EXPECT_EQ(saved.messages, messages);
    EXPECT_LT(QFileInfo(f.store->statePath()).size(), historyWholeTextBytes + 2 * kMiB);
}
