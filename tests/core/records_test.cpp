#include "core/errors.h"
#include "core/json_read.h"
#include "core/models.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

QJsonObject obj(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(AgentConfigRecord, DefaultsTypesAndNormalisation) {
    const AgentConfig empty = AgentConfig::fromJson(obj("{}"));
    EXPECT_EQ(empty.serverUrl, QString());
    EXPECT_FALSE(empty.registered);
    EXPECT_EQ(empty.deliveryMode, DeliveryMode::AutoPaste);
    EXPECT_EQ(AgentConfig::empty().serverUrl, defaultServerUrl());

    const AgentConfig nulls =
        AgentConfig::fromJson(obj(R"({"server_url":null,"registered":null,"delivery_mode":null})"));
    EXPECT_EQ(nulls.deliveryMode, DeliveryMode::AutoPaste);

    EXPECT_THROW(AgentConfig::fromJson(obj(R"({"registered":"true"})")), JsonFormatError);
    EXPECT_THROW(AgentConfig::fromJson(obj(R"({"terminal_id":5})")), JsonFormatError);
    EXPECT_THROW(AgentConfig::fromJson(obj(R"({"delivery_mode":[]})")), JsonFormatError);

    const std::pair<std::optional<QString>, QString> modes[] = {
        {std::nullopt, u"auto_paste"_s},           {u"manual_copy"_s, u"manual_copy"_s},
        {u"  manual_copy \n"_s, u"manual_copy"_s}, {u"Manual_copy"_s, u"auto_paste"_s},
        {u"auto_paste"_s, u"auto_paste"_s},        {u"whatever"_s, u"auto_paste"_s},
        {u" type_text "_s, u"type_text"_s},        {u"Type_text"_s, u"auto_paste"_s},
    };
    for (const auto& [in, out] : modes) {
        EXPECT_EQ(normalizeAgentDeliveryMode(in), out) << in.value_or(u"<none>"_s).toStdString();
    }

    const AgentConfig c{u"https://a"_s, u"tid"_s, u"sec"_s, true, DeliveryMode::ManualCopy};
    const AgentConfig changed = c.copyWith({.serverUrl = u"https://b"_s});
    EXPECT_EQ(changed.serverUrl, u"https://b"_s);
    EXPECT_EQ(changed.terminalId, u"tid"_s);
    EXPECT_EQ(changed.secret, u"sec"_s);
    EXPECT_TRUE(changed.registered);
    EXPECT_EQ(changed.deliveryMode, DeliveryMode::ManualCopy);
    EXPECT_EQ(c.copyWith({.deliveryMode = DeliveryMode::TypeText}).deliveryMode, DeliveryMode::TypeText);
}

TEST(RecordWords, EachValueHasItsWordAndUnknownWordsNone) {
    for (const MessageStatus status : kMessageStatuses) {
        EXPECT_EQ(messageStatusOf(wordOf(status)), status) << wordOf(status).toStdString();
    }
    EXPECT_EQ(wordOf(MessageStatus::Copied), u"copied"_s);
    for (const auto& [level, word] :
         {std::pair{LogLevel::Info, u"info"_s}, std::pair{LogLevel::Warn, u"warn"_s},
          std::pair{LogLevel::Error, u"error"_s}, std::pair{LogLevel::Debug, u"debug"_s}}) {
        EXPECT_EQ(wordOf(level), word);
        EXPECT_EQ(logLevelOf(word), level);
    }
    EXPECT_EQ(wordOf(SessionStage::AwaitingEnrollCode), u"awaiting_enroll_code"_s);
    EXPECT_EQ(wordOf(SessionStage::Unbound), u"unbound"_s);
    // A record may hold any word: those of no value are none, also when they differ only in case
    // or blanks (a delivery mode is trimmed, the others are not).
    for (const QString& word : {u"Done"_s, u" done"_s, u"trace"_s, u""_s}) {
        EXPECT_EQ(messageStatusOf(word), std::nullopt) << word.toStdString();
        EXPECT_EQ(logLevelOf(word), std::nullopt) << word.toStdString();
    }
    EXPECT_EQ(deliveryModeOf(u" type_text "_s), DeliveryMode::TypeText);
    EXPECT_EQ(wordOf(deliveryModeOf(u"Manual_copy"_s)), u"auto_paste"_s);
}

TEST(AgentConfigRecord, RestoreClipboardSwitchIsAnAddedFieldThatDefaultsToOff) {
    for (const char* json :
         {R"({"delivery_mode":"auto_paste"})", R"({"restore_clipboard_after_paste":null})"})
        EXPECT_FALSE(AgentConfig::fromJson(obj(json)).restoreClipboardAfterPaste) << json;
    EXPECT_THROW(AgentConfig::fromJson(obj(R"({"restore_clipboard_after_paste":1})")), JsonFormatError);

    const AgentConfig plain{u"https://a"_s, u"tid"_s, u"sec"_s, true, DeliveryMode::AutoPaste};
    const AgentConfig on = plain.copyWith({.restoreClipboardAfterPaste = true});
    EXPECT_EQ(on.toJson().value("restore_clipboard_after_paste"_L1), QJsonValue(true));
    EXPECT_EQ(AgentConfig::fromJson(on.toJson()), on);
    EXPECT_TRUE(on.copyWith({.keepInClipboardHistory = true}).restoreClipboardAfterPaste);
    // Off writes exactly what a file written before the switch existed holds.
    EXPECT_EQ(on.copyWith({.restoreClipboardAfterPaste = false}).toJson(), plain.toJson());
}

TEST(AgentConfigRecord, ClipboardHistorySwitchIsAnAddedFieldThatDefaultsToLeavingTextsOut) {
    // Files written before the switch existed, or with null, leave received texts out of the history.
    for (const char* json : {R"({"delivery_mode":"manual_copy"})", R"({"keep_in_clipboard_history":null})"})
        EXPECT_FALSE(AgentConfig::fromJson(obj(json)).keepInClipboardHistory) << json;
    EXPECT_THROW(AgentConfig::fromJson(obj(R"({"keep_in_clipboard_history":"yes"})")), JsonFormatError);

    const AgentConfig kept =
        AgentConfig{u"https://a"_s, u"tid"_s, u"sec"_s, true, DeliveryMode::TypeText}.copyWith(
            {.keepInClipboardHistory = true});
    const QJsonObject json = kept.toJson();
    // Every earlier key keeps its name and type; the switch is one more key.
    EXPECT_EQ(json.keys(), (QStringList{u"delivery_mode"_s, u"keep_in_clipboard_history"_s, u"registered"_s,
                                        u"secret"_s, u"server_url"_s, u"terminal_id"_s}));
    EXPECT_EQ(json.value("keep_in_clipboard_history"_L1), QJsonValue(true));
    EXPECT_EQ(AgentConfig::fromJson(json), kept);
    EXPECT_TRUE(kept.copyWith({.serverUrl = u"https://b"_s}).keepInClipboardHistory);
    // Off (the default) writes nothing new.
    EXPECT_FALSE(
        kept.copyWith({.keepInClipboardHistory = false}).toJson().contains("keep_in_clipboard_history"_L1));
}

namespace {

// Sets a variable that is present but empty. (The C runtime of Windows removes a variable set to ""
// by putenv; the process environment itself can hold one.)
void setEmptyEnvironmentVariable(const char* name) {
#ifdef Q_OS_WIN
    SetEnvironmentVariableW(QString::fromLatin1(name).toStdWString().c_str(), L"");
#else
    qputenv(name, "");
#endif
}

} // namespace

TEST(AgentConfigRecord, TrimAndLegacyMigration) {
    const std::pair<QString, QString> trims[] = {
        {u"  https://a.b/ "_s, u"https://a.b"_s},
        {u"https://a.b//"_s, u"https://a.b/"_s},
        {u"https://a.b"_s, u"https://a.b"_s},
        {u"   "_s, QString()},
    };
    for (const auto& [in, out] : trims) {
        EXPECT_EQ(trimServerUrl(in), out) << in.toStdString();
    }

    const AgentConfig legacy{u"http://127.0.0.1:8787/"_s, u"t"_s, u"s"_s, true, DeliveryMode::AutoPaste};
    qunsetenv("TIDEWICK_SERVER");
    EXPECT_EQ(migrateLegacyServerUrl(legacy).serverUrl, defaultServerUrl());
    EXPECT_EQ(migrateLegacyServerUrl(legacy).terminalId, u"t"_s);
    setEmptyEnvironmentVariable("TIDEWICK_SERVER");
    ASSERT_TRUE(QProcessEnvironment::systemEnvironment().contains(u"TIDEWICK_SERVER"_s));
    EXPECT_EQ(migrateLegacyServerUrl(legacy).serverUrl, u"http://127.0.0.1:8787/"_s);
    qunsetenv("TIDEWICK_SERVER");
    const AgentConfig other{u"http://127.0.0.1:8788"_s, {}, {}, false, {}};
    EXPECT_EQ(migrateLegacyServerUrl(other).serverUrl, u"http://127.0.0.1:8788"_s);
}

TEST(AddressForDisplay, LeavesOutUserInformationQueryAndFragment) {
    const std::pair<QString, QString> cases[] = {
        {u"https://user:password@host.example:8443/base"_s, u"https://host.example:8443/base"_s},
        {u"https://user@host.example"_s, u"https://host.example"_s},
        {u"wss://a:b@h/api/agent/ws?terminal_id=t1&x=y#frag"_s, u"wss://h/api/agent/ws"_s},
        {u"http://127.0.0.1:8787"_s, u"http://127.0.0.1:8787"_s},
        {u"https://host/p@th"_s, u"https://host/p@th"_s},
        // No usable address (a password with "/", "?" or "@" unencoded, no scheme): everything up to
        // the last "@" may be user information.
        {u"https://user:pa/ss@host"_s, u"https://host"_s},
        {u"https://user:pa?ss@host/x"_s, u"https://host/x"_s},
        {u"https://user:p@ss:w0rd@host"_s, u"https://host"_s},
        {u"user:password@host:8080"_s, u"host:8080"_s},
        {u"not an address?token=1"_s, u"not an address"_s},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(addressForDisplay(in), out) << in.toStdString();
        EXPECT_FALSE(addressForDisplay(in).contains(u"pass"_s)) << in.toStdString();
    }
}

TEST(MessageEntryRecord, DefaultsCopyAndFileFlag) {
    const MessageEntry m = MessageEntry::fromJson(obj(R"({"id": 4.9, "delivery_id": -3.7, "body": "hi"})"));
    EXPECT_EQ(m.id(), 4);
    EXPECT_EQ(m.deliveryId(), -3);
    EXPECT_EQ(m.status(), u"received"_s);
    EXPECT_EQ(m.contentType(), u"text"_s);
    EXPECT_FALSE(m.isFile());
    EXPECT_THROW(MessageEntry::fromJson(obj(R"({"id": "4"})")), JsonFormatError);
    EXPECT_THROW(MessageEntry::fromJson(obj(R"({"file_size": true})")), JsonFormatError);

    const MessageEntry f =
        m.copyWith({.contentType = u"image/png"_s, .fileName = u"a.png"_s, .status = u"done"_s});
    EXPECT_TRUE(f.isFile());
    EXPECT_EQ(f.id(), 4);
    EXPECT_EQ(f.body(), u"hi"_s);
    EXPECT_EQ(f.status(), u"done"_s);
    EXPECT_FALSE(m.copyWith({.contentType = u"image/png"_s}).isFile()); // no file name
}

TEST(PersistedState, LenientKeysStrictTypes) {
    const auto state = ReceiverPersistedState::decode(
        R"({"messages":[1, {"id":2,"body":"a"}, "x", {"id":3}], "logs":[{"message":"m"}, null],
            "hidden_delivery_ids":[3, 0, -2, 5.7, null]})");
    ASSERT_EQ(state.messages.size(), 2);
    EXPECT_EQ(state.messages[0].id(), 2);
    ASSERT_EQ(state.logs.size(), 1);
    EXPECT_EQ(state.logs[0].level(), u"info"_s);
    EXPECT_EQ(state.hiddenDeliveryIds, (QList<qint64>{3, 5}));

    EXPECT_EQ(ReceiverPersistedState::decode("[1,2]"), ReceiverPersistedState::empty());
    EXPECT_EQ(ReceiverPersistedState::decode("{}"), ReceiverPersistedState::empty());
    EXPECT_EQ(ReceiverPersistedState::decode(R"({"messages":null})"), ReceiverPersistedState::empty());
    const char* failures[] = {
        R"({"messages":[{"id":"1"}]})",
        R"({"messages":{}})",
        R"({"logs":"x"})",
        R"({"hidden_delivery_ids":["3"]})",
        R"({"hidden_delivery_ids":[[1]]})",
        R"({"messages":[)",
    };
    for (const char* text : failures) {
        EXPECT_THROW(ReceiverPersistedState::decode(text), JsonFormatError) << text;
    }
}

TEST(PersistedState, ARecordsTextIsMadeOnceAndAChangedRecordIsWrittenAsItIsNow) {
    MessageEntry::Fields f;
    f.id = 1;
    f.body = u"正文"_s;
    const MessageEntry received(f);
    const LogEntry line(3, u"t"_s, u"info"_s, u"收到"_s);
    const ReceiverPersistedState before{{received}, {line}, {}};
    // Writers on several threads at once (the store's worker beside a test's own) get one text.
    std::vector<QByteArray> texts(4);
    {
        std::vector<std::thread> writers;
        for (QByteArray& text : texts) {
            writers.emplace_back([&before, &text] { text = before.encode(); });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    for (const QByteArray& text : texts) {
        EXPECT_EQ(text, json::writeIndented(before.toJson()));
    }
    // The changed copy is written with its new status; the record it came from is unchanged.
    const MessageEntry copied = received.copyWith({.status = u"copied"_s, .statusDetail = u"已复制"_s});
    const ReceiverPersistedState after{{copied}, {line}, {}};
    EXPECT_EQ(after.encode(), json::writeIndented(after.toJson()));
    EXPECT_TRUE(after.encode().contains("\"status\": \"copied\""));
    EXPECT_EQ(before.encode(), texts.front());
}

TEST(PersistedState, EncodesInDocumentedOrderAndKeepsLargeIds) {
    const qint64 big = (qint64(1) << 53) + 1;
    MessageEntry::Fields f;
    f.id = 1;
    f.deliveryId = big;
    f.body = u"你好 \"q\"\n"_s;
    f.receivedAt = u"2025-03-07T09:05:03.123"_s;
    f.day = u"2025-03-07"_s;
    const ReceiverPersistedState state{
        {MessageEntry(f)}, {LogEntry(7, u"2025-03-07T09:05:03.124"_s, u"warn"_s, u"w"_s)}, {big, 4}};
    const QByteArray text = state.encode();
    const QByteArray expected = R"({
  "messages": [
    {
      "id": 1,
      "delivery_id": 9007199254740993,
      "body": "你好 \"q\"\n",
      "received_at": "2025-03-07T09:05:03.123",
      "day": "2025-03-07",
      "status": "received",
      "status_detail": "",
      "content_type": "text",
      "file_name": "",
      "file_size": 0,
      "download_url": ""
    }
  ],
  "logs": [
    {
      "id": 7,
      "timestamp": "2025-03-07T09:05:03.124",
      "level": "warn",
      "message": "w"
    }
  ],
  "hidden_delivery_ids": [
    9007199254740993,
    4
  ]
})";
    EXPECT_EQ(text, expected);
    const auto back = ReceiverPersistedState::decode(text);
    EXPECT_EQ(back, state);
    EXPECT_EQ(back.messages[0].deliveryId(), big);

    // The state file is written element by element; it must be the very text of the whole tree.
    MessageEntry::Fields second = f;
    second.id = 2;
    second.body = u"\u0001\t😀"_s;
    // Every escape, DEL, and the limits of the numbers.
    MessageEntry::Fields odd;
    odd.id = std::numeric_limits<qint64>::min();
    odd.deliveryId = std::numeric_limits<qint64>::max();
    odd.fileSize = -1;
    odd.body = u"\"\\/\b\f\n\r\t\u001f\u007f尾"_s;
    odd.statusDetail = u"\\u0000"_s;
    odd.fileName = u" 名 .txt "_s;
    odd.contentType = u"application/pdf"_s;
    odd.downloadUrl = u"https://例.test/a?b=\"c\""_s;
    const ReceiverPersistedState shapes[] = {
        ReceiverPersistedState::empty(),
        state,
        ReceiverPersistedState{{MessageEntry(f), MessageEntry(second)}, {}, {}},
        ReceiverPersistedState{
            {}, {LogEntry(1, u"t"_s, u"info"_s, u"a"_s), LogEntry(2, u"t"_s, u"error"_s, u"b"_s)}, {7}},
        ReceiverPersistedState{{MessageEntry(odd), MessageEntry()},
                               {LogEntry(-3, QString(), QString(), u"\u0008行\n"_s)},
                               {std::numeric_limits<qint64>::max()}},
    };
    for (const ReceiverPersistedState& shape : shapes) {
        EXPECT_EQ(shape.encode(), json::writeIndented(shape.toJson()));
        EXPECT_EQ(ReceiverPersistedState::decode(shape.encode()), shape);
    }
    // A lone surrogate (not text a file can hold) is written as the tree writer writes it.
    odd.body = QString(QChar(0xD800)) + u"尾"_s;
    const ReceiverPersistedState surrogate{{MessageEntry(odd)}, {}, {}};
    EXPECT_EQ(surrogate.encode(), json::writeIndented(surrogate.toJson()));
}

TEST(JsonWriter, StringsAreUtf8WithTheFilesEscapes) {
    const struct {
        QString text;
        QByteArray written;
    } cases[] = {
        {QString(), R"("")"},
        {u"a\"b\\c/"_s, R"("a\"b\\c/")"},
        {u"\n\r\t\b\f"_s, R"("\n\r\t\b\f")"},
        {u"\u0001\u001f"_s, R"("\u0001\u001f")"},
        {u"\u007f é 你 😀"_s, "\"\x7f \xc3\xa9 \xe4\xbd\xa0 \xf0\x9f\x98\x80\""},
        // Lone surrogates as Qt's UTF-8 converter writes them.
        {QString(QChar(0xD83D)) + u"x"_s, '"' + QString(QChar(0xD83D)).toUtf8() + "x\""},
        {u"x"_s + QChar(0xDE00), "\"x" + QString(QChar(0xDE00)).toUtf8() + '"'},
        {QString(200, QChar(u'长')), '"' + QString(200, QChar(u'长')).toUtf8() + '"'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::writeIndented(QJsonValue(c.text)), c.written) << c.text.toStdString();
    }
}

TEST(JsonWriter, CompactKeepsGivenOrder) {
    EXPECT_EQ(json::writeCompact({{u"type"_s, u"ack"_s},
                                  {u"delivery_id"_s, qint64(12)},
                                  {u"ok"_s, false},
                                  {u"error"_s, u"坏\t"_s}}),
              QByteArray(R"({"type":"ack","delivery_id":12,"ok":false,"error":"坏\t"})"));
}
