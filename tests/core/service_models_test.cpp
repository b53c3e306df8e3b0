#include "core/errors.h"
#include "core/executable_version.h"
#include "core/json_read.h"
#include "core/service_models.h"
#include "test_support.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

QJsonObject obj(const char* text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// Every key a record reads, kept or only checked, with a value of a wrong JSON type, must fail the read.
void expectEveryKeyTypeChecked(const std::function<void(const QJsonObject&)>& read,
                               const std::vector<std::pair<const char*, QJsonValue>>& wrongValues) {
    for (const auto& [key, value] : wrongValues) {
        QJsonObject json;
        json.insert(QLatin1StringView(key), value);
        EXPECT_THROW(read(json), JsonFormatError) << key;
    }
}

const QJsonValue aText = u"x"_s;
const QJsonValue aNumber = 1;
const QJsonValue aFlag = true;

} // namespace

TEST(TerminalConfig, DefaultsOfAnEmptyObject) {
    const TwTerminalConfig c = TwTerminalConfig::fromTerminalJson({});
    EXPECT_EQ(c.displayName, u"");
    EXPECT_EQ(c.textCaseMode, u"default");
    EXPECT_EQ(c.pasteShortcut, u"ctrl_shift_v");
    EXPECT_TRUE(c.autoEnter);
    EXPECT_TRUE(c.trimWhitespace);
    EXPECT_FALSE(c.aiOptimizeEnabled);
    EXPECT_EQ(c.aiProviderId, 0);
    EXPECT_FALSE(c.aiSemanticFriendly);
    EXPECT_EQ(c, TwTerminalConfig::empty());
    // Nulls take the defaults too.
    EXPECT_EQ(TwTerminalConfig::fromTerminalJson(obj(R"({"auto_enter":null,"paste_shortcut":null})")),
              TwTerminalConfig::empty());
}

TEST(TerminalConfig, ReadsValuesAndTruncatesProviderId) {
    const TwTerminalConfig c = TwTerminalConfig::fromTerminalJson(
        obj(R"({"display_name":"书房","text_case_mode":"upper","paste_shortcut":"ctrl_v","auto_enter":false,
               "trim_whitespace":false,"ai_optimize_enabled":true,"ai_provider_id":3.9,"ai_semantic_friendly":true,
               "unknown":[1]})"));
    EXPECT_EQ(c.displayName, u"书房");
    EXPECT_EQ(c.textCaseMode, u"upper");
    EXPECT_EQ(c.pasteShortcut, u"ctrl_v");
    EXPECT_FALSE(c.autoEnter);
    EXPECT_FALSE(c.trimWhitespace);
    EXPECT_EQ(c.aiConfig(), (TwAgentTerminalConfig{true, 3, true}));
    EXPECT_EQ(TwTerminalConfig::fromTerminalJson(c.toJson()), c);
    EXPECT_EQ(c.copyWith({.aiProviderId = 7}).aiProviderId, 7);
    EXPECT_EQ(c.copyWith({.aiProviderId = 7}).displayName, u"书房");
}

TEST(TerminalConfig, WrongTypesFail) {
    expectEveryKeyTypeChecked([](const QJsonObject& j) { TwTerminalConfig::fromTerminalJson(j); },
                              {{"display_name", aNumber},
                               {"text_case_mode", aFlag},
                               {"paste_shortcut", aNumber},
                               {"auto_enter", aText},
                               {"trim_whitespace", aNumber},
                               {"ai_optimize_enabled", aText},
                               {"ai_provider_id", aText},
                               {"ai_semantic_friendly", aNumber}});
}

TEST(AIProviderOption, ReadsAndChecks) {
    EXPECT_EQ(TwAIProviderOption::fromJson(obj(R"({"id":4.7,"provider_name":"通义"})")),
              (TwAIProviderOption{4, u"通义"_s}));
    EXPECT_EQ(TwAIProviderOption::fromJson({}), (TwAIProviderOption{0, QString()}));
    expectEveryKeyTypeChecked([](const QJsonObject& j) { TwAIProviderOption::fromJson(j); },
                              {{"id", aText}, {"provider_name", aNumber}});
}

TEST(HomeContext, DefaultsSummaryAndCheckedKeys) {
    const AgentHomeContext empty = AgentHomeContext::fromJson({});
    EXPECT_EQ(empty.membershipName, u"免费版");
    EXPECT_EQ(empty.senderSummary(), u"—\n—");
    const AgentHomeContext full = AgentHomeContext::fromJson(
        obj(R"({"sender_phone":"138****0000","sender_ip":"10.0.0.2","terminal_name":"办公室",
               "membership_name":"进阶版","membership_code":"advanced"})"));
    EXPECT_EQ(full.senderSummary(), u"138****0000\n10.0.0.2");
    EXPECT_EQ(full.terminalName, u"办公室");
    EXPECT_EQ(full.membershipName, u"进阶版");
    EXPECT_EQ(AgentHomeContext::fromJson(obj(R"({"sender_ip":"1.2.3.4"})")).senderSummary(), u"—\n1.2.3.4");
    EXPECT_NO_THROW(AgentHomeContext::fromJson(obj(R"({"membership_code":null})")));
    expectEveryKeyTypeChecked([](const QJsonObject& j) { AgentHomeContext::fromJson(j); },
                              {{"sender_phone", aNumber},
                               {"sender_ip", aFlag},
                               {"terminal_name", aNumber},
                               {"membership_name", aNumber},
                               {"membership_code", aNumber}});
}

TEST(MobileInbox, ReadsItemsAndTellsFilesApart) {
    const MobileInboxEntry file = MobileInboxEntry::fromJson(
        obj(R"({"id":12,"body":"https://b","created_at":1741300000.9,"content_type":"image/png",
               "file_name":"a.png","file_size":2048,"download_url":""})"));
    EXPECT_EQ(file.id, 12);
    EXPECT_EQ(file.createdAt, 1741300000);
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.fileLink(), u"https://b");
    EXPECT_EQ(MobileInboxEntry::fromJson(file.toJson()), file);

    const MobileInboxEntry text = MobileInboxEntry::fromJson(obj(R"({"body":"你好"})"));
    EXPECT_EQ(text.contentType, u"text");
    EXPECT_FALSE(text.isFile());
    EXPECT_FALSE(MobileInboxEntry::fromJson(obj(R"({"content_type":"image/png","file_name":""})")).isFile());
    EXPECT_EQ(
        MobileInboxEntry::fromJson(obj(R"({"download_url":"https://d","body":"https://b"})")).fileLink(),
        u"https://d");
    expectEveryKeyTypeChecked([](const QJsonObject& j) { MobileInboxEntry::fromJson(j); },
                              {{"id", aText},
                               {"body", aNumber},
                               {"created_at", aText},
                               {"content_type", aNumber},
                               {"file_name", aFlag},
                               {"file_size", aText},
                               {"download_url", aNumber}});
}

TEST(MembershipPlan, DefaultsValuesAndCheckedKeys) {
    EXPECT_EQ(TwMembershipPlan::fromJson({}), TwMembershipPlan::empty());
    EXPECT_EQ(TwMembershipPlan::empty().code, u"free");
    EXPECT_EQ(TwMembershipPlan::empty().name, u"免费版");
    const TwMembershipPlan p = TwMembershipPlan::fromJson(
        obj(R"({"code":"medium","name":"标准版","monthly_price_cents":1990,"yearly_price_cents":-1,
               "daily_message_limit":500,"message_body_limit":5000,"terminal_limit":3,"allow_upload":true,
               "allow_downlink":true,"allow_exclusive_support":false,"allow_priority_custom":true,
               "ai_optimize_char_limit":100000,"monthly_traffic_bytes":2.9,"allow_ai_semantic_optimize":true})"));
    EXPECT_EQ(p.code, u"medium");
    EXPECT_EQ(p.monthlyPriceCents, 1990);
    EXPECT_EQ(p.yearlyPriceCents, -1);
    EXPECT_EQ(p.rights.monthlyTrafficBytes, 2);
    EXPECT_TRUE(p.allowPriorityCustom);
    EXPECT_EQ(p.rights.aiOptimizeCharLimit, 100000);
    EXPECT_EQ(TwMembershipPlan::fromJson(p.toJson()), p);
    expectEveryKeyTypeChecked([](const QJsonObject& j) { TwMembershipPlan::fromJson(j); },
                              {{"code", aNumber},
                               {"name", aFlag},
                               {"monthly_price_cents", aText},
                               {"yearly_price_cents", aFlag},
                               {"daily_message_limit", aText},
                               {"message_body_limit", aText},
                               {"terminal_limit", aFlag},
                               {"allow_upload", aNumber},
                               {"allow_downlink", aText},
                               {"allow_exclusive_support", aNumber},
                               {"allow_priority_custom", aText},
                               {"ai_optimize_char_limit", aText},
                               {"monthly_traffic_bytes", aText},
                               {"allow_ai_semantic_optimize", aText}});
}

TEST(MembershipStatus, PlanCodeFallsBackToCode) {
    EXPECT_EQ(TwMembershipStatus::fromJson({}).code, u"free");
    EXPECT_EQ(TwMembershipStatus::fromJson({}).name, u"免费版");
    const TwMembershipStatus a = TwMembershipStatus::fromJson(
        obj(R"({"plan_code":"basic","code":"free","plan_name":null,"name":"基础版"})"));
    EXPECT_EQ(a.code, u"basic");
    EXPECT_EQ(a.name, u"基础版");
    // The fallback key is only read when the primary one is missing or null.
    EXPECT_EQ(TwMembershipStatus::fromJson(obj(R"({"plan_code":"basic","code":5})")).code, u"basic");
    EXPECT_THROW(TwMembershipStatus::fromJson(obj(R"({"plan_code":null,"code":5})")), JsonFormatError);
    EXPECT_THROW(TwMembershipStatus::fromJson(obj(R"({"plan_name":3,"name":"x"})")), JsonFormatError);
}

TEST(MembershipStatus, SplitFallbackOfUsageKeys) {
    struct Case {
        const char* json;
        qint64 uplinkToday, downlinkToday, uplinkMonth, downlinkMonth;
    };
    const Case cases[] = {
        // Only totals: the uplink share is the total.
        {R"({"message_used_today":7,"traffic_used_month":900})", 7, 0, 900, 0},
        // A downlink key alone switches to the split form: the missing uplink key reads 0.
        {R"({"message_used_today":7,"message_downlink_today":2,"traffic_used_month":900,
             "traffic_downlink_month":100})",
         0, 2, 0, 100},
        // A present null key counts as present.
        {R"({"message_used_today":7,"message_uplink_today":null,"traffic_used_month":900,
             "traffic_uplink_month":null})",
         0, 0, 0, 0},
        {R"({"message_used_today":7,"message_uplink_today":5.5,"message_downlink_today":2,
             "traffic_used_month":900,"traffic_uplink_month":800,"traffic_downlink_month":100})",
         5, 2, 800, 100},
    };
    for (const auto& c : cases) {
        const TwMembershipStatus s = TwMembershipStatus::fromJson(obj(c.json));
        EXPECT_EQ(s.messageUplinkToday, c.uplinkToday) << c.json;
        EXPECT_EQ(s.messageDownlinkToday, c.downlinkToday) << c.json;
        EXPECT_EQ(s.trafficUplinkMonth, c.uplinkMonth) << c.json;
        EXPECT_EQ(s.trafficDownlinkMonth, c.downlinkMonth) << c.json;
    }
}

TEST(MembershipStatus, ValuesRoundTripAndCheckedKeys) {
    const TwMembershipStatus s = TwMembershipStatus::fromJson(obj(
        R"({"plan_code":"advanced","plan_name":"高级版","daily_message_limit":1000,"message_body_limit":20000,
               "terminal_limit":10,"allow_upload":true,"allow_downlink":true,"allow_exclusive_support":true,
               "ai_optimize_char_limit":500000,"monthly_traffic_bytes":10737418240,"period_start":1735660800,
               "period_end":1767196800,"message_used_today":12,"message_uplink_today":10,
               "message_downlink_today":2,"traffic_used_month":4096,"traffic_uplink_month":1024,
               "traffic_downlink_month":3072,"terminal_used":2,"ai_optimize_chars_used":321,
               "exclusive_support_wechat":"tw-help","billing_cycle":"yearly","monthly_price_cents":3990,
               "yearly_price_cents":39900,"allow_priority_custom":true,"allow_ai_semantic_optimize":false})"));
    EXPECT_EQ(s.rights.monthlyTrafficBytes, 10737418240LL);
    EXPECT_EQ(s.periodEnd, 1767196800);
    EXPECT_EQ(s.exclusiveSupportWechat, u"tw-help");
    EXPECT_EQ(s.aiOptimizeCharsUsed, 321);
    EXPECT_EQ(TwMembershipStatus::fromJson(s.toJson()), s);
    expectEveryKeyTypeChecked([](const QJsonObject& j) { TwMembershipStatus::fromJson(j); },
                              {{"daily_message_limit", aText},
                               {"message_body_limit", aFlag},
                               {"terminal_limit", aText},
                               {"allow_upload", aNumber},
                               {"allow_downlink", aText},
                               {"allow_exclusive_support", aNumber},
                               {"ai_optimize_char_limit", aText},
                               {"monthly_traffic_bytes", aText},
                               {"period_start", aText},
                               {"period_end", aFlag},
                               {"message_used_today", aText},
                               {"message_uplink_today", aText},
                               {"message_downlink_today", aText},
                               {"traffic_used_month", aText},
                               {"traffic_uplink_month", aFlag},
                               {"traffic_downlink_month", aText},
                               {"terminal_used", aText},
                               {"ai_optimize_chars_used", aText},
                               {"exclusive_support_wechat", aNumber},
                               {"monthly_price_cents", aText},
                               {"yearly_price_cents", aText},
                               {"allow_priority_custom", aText},
                               {"allow_ai_semantic_optimize", aNumber},
                               {"billing_cycle", aNumber}});
}

TEST(UsageStats, ValuesAndCheckedKeys) {
    EXPECT_EQ(TwUsageStats::fromJson({}), TwUsageStats::empty());
    const TwUsageStats s = TwUsageStats::fromJson(
        obj(R"({"uplink_count":3,"downlink_count":4,"attachment_bytes":30.7,"uplink_attachment_bytes":10,
               "downlink_attachment_bytes":20,"bandwidth_bytes":99,"period":"day","label":"今天",
               "start_at":1,"end_at":2,"total_count":7})"));
    EXPECT_EQ(s.attachmentBytes, 30);
    EXPECT_EQ(s.bandwidthBytes, 99);
    EXPECT_EQ(TwUsageStats::fromJson(s.toJson()), s);
    expectEveryKeyTypeChecked([](const QJsonObject& j) { TwUsageStats::fromJson(j); },
                              {{"uplink_count", aText},
                               {"downlink_count", aText},
                               {"attachment_bytes", aFlag},
                               {"uplink_attachment_bytes", aText},
                               {"downlink_attachment_bytes", aText},
                               {"bandwidth_bytes", aText},
                               {"period", aNumber},
                               {"label", aFlag},
                               {"start_at", aText},
                               {"end_at", aText},
                               {"total_count", aText}});
}

TEST(Release, NotesInTextFormAndCheckedKeys) {
    const AppRelease r = AppRelease::fromJson(
        obj(R"({"version":"1.0.13","build_number":16.9,"notes":[42,"修复问题",null,1.5,true],
               "download_url":"https://d/x.exe","app":"receiver","platform":"windows",
               "released_at":"2025-03-07","title":"更新","force_update":null})"));
    EXPECT_EQ(r.version, u"1.0.13");
    EXPECT_EQ(r.buildNumber, 16);
    EXPECT_EQ(r.notes, (QList<QString>{u"42"_s, u"修复问题"_s, u"null"_s, u"1.5"_s, u"true"_s}));
    EXPECT_TRUE(AppRelease::fromJson(obj(R"({"notes":"x"})")).notes.isEmpty());
    EXPECT_TRUE(AppRelease::fromJson(obj(R"({"notes":{"a":1}})")).notes.isEmpty());
    expectEveryKeyTypeChecked([](const QJsonObject& j) { AppRelease::fromJson(j); },
                              {{"version", aNumber},
                               {"build_number", aText},
                               {"download_url", aNumber},
                               {"app", aNumber},
                               {"platform", aFlag},
                               {"released_at", aNumber},
                               {"title", aNumber},
                               {"force_update", aText}});
}

TEST(Release, FeedReadsLatestAndChecksItems) {
    EXPECT_EQ(AppReleaseFeed::fromJson({}).latest, AppRelease::empty());
    EXPECT_EQ(AppReleaseFeed::fromJson(obj(R"({"latest":"1.0"})")).latest, AppRelease::empty());
    const AppReleaseFeed feed =
        AppReleaseFeed::fromJson(obj(R"({"latest":{"version":"1.0.13","build_number":16},
               "items":[{"version":"1.0.13","build_number":16},"skip",{"build_number":15}]})"));
    EXPECT_EQ(feed.latest.buildNumber, 16);
    EXPECT_NO_THROW(AppReleaseFeed::fromJson(obj(R"({"items":"not a list"})")));
    // An item with a string build number fails the whole feed.
    EXPECT_THROW(
        AppReleaseFeed::fromJson(obj(R"({"latest":{"build_number":16},"items":[{"build_number":"16"}]})")),
        JsonFormatError);
}

TEST(Feedback, ValuesAndCheckedKeys) {
    const FeedbackItem f = FeedbackItem::fromJson(
        obj(R"({"id":3,"contact":"qq 123","content":"希望支持深色模式","reply":"  ","created_at":1741300000,
               "replied_at":null,"updated_at":1741300001,"source":"desktop"})"));
    EXPECT_EQ(f.contact, u"qq 123");
    EXPECT_EQ(f.content, u"希望支持深色模式");
    EXPECT_FALSE(f.hasReply());
    EXPECT_EQ(f.createdAt, 1741300000);
    EXPECT_EQ(FeedbackItem::fromJson(f.toJson()), f);
    expectEveryKeyTypeChecked([](const QJsonObject& j) { FeedbackItem::fromJson(j); }, {{"contact", aNumber},
                                                                                        {"content", aFlag},
                                                                                        {"reply", aNumber},
                                                                                        {"created_at", aText},
                                                                                        {"id", aText},
                                                                                        {"replied_at", aText},
                                                                                        {"updated_at", aFlag},
                                                                                        {"source", aNumber}});
}

TEST(ObjectElements, SkipsNonObjects) {
    const QJsonArray items = QJsonDocument::fromJson(R"([{"id":1}, 2, "x", null, [], {"id":3}])").array();
    const auto list = readObjectElements<TwAIProviderOption>(items, TwAIProviderOption::fromJson);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 3);
}

TEST(ProductVersion, Split) {
    struct Case {
        const char* text;
        const char* version;
        qint64 build;
    };
    const Case cases[] = {
        {"1.0.12+15", "1.0.12", 15}, {"1.0.12", "1.0.12", 0},       {"", "", 0},
        {"1.0.12+abc", "1.0.12", 0}, {"1.0.12+15+7", "1.0.12", 15}, {"+9", "", 9},
        {"1.0.12+", "1.0.12", 0},    {"1.0.12+0x10", "1.0.12", 0},
    };
    for (const auto& c : cases) {
        const DesktopVersionInfo info = splitProductVersion(QString::fromUtf8(c.text));
        EXPECT_EQ(info.version, QString::fromUtf8(c.version)) << c.text;
        EXPECT_EQ(info.buildNumber, c.build) << c.text;
    }
    // The compiled-in product version splits into a version and a positive build number.
    const auto compiled = CompiledVersionReader().productVersion();
    ASSERT_TRUE(compiled.has_value());
    EXPECT_FALSE(splitProductVersion(*compiled).version.isEmpty());
    EXPECT_GT(splitProductVersion(*compiled).buildNumber, 0);
}

TEST(UploadTicket, RequiredFieldsAndTextHeaders) {
    const OSSUploadPrepare t = OSSUploadPrepare::fromJson(
        obj(R"({"upload_token":"tok","upload_url":"http://127.0.0.1:9/oss/upload/o1",
               "headers":{"Content-Type":"image/png","x-oss-size":42,"x-oss-meta":"a","x-null":null}})"));
    EXPECT_EQ(t.uploadToken, u"tok");
    EXPECT_EQ(t.uploadUrl, u"http://127.0.0.1:9/oss/upload/o1");
    EXPECT_EQ(t.headers,
              (OSSUploadPrepare::Headers{{u"Content-Type"_s, u"image/png"_s}, {u"x-oss-meta"_s, u"a"_s}}));
    EXPECT_TRUE(
        OSSUploadPrepare::fromJson(obj(R"({"upload_token":"t","upload_url":"https://h/x","headers":[1]})"))
            .headers.isEmpty());

    const char* invalid[] = {
        R"({"upload_token":"t"})",
        R"({"upload_url":"https://h/x"})",
        R"({"upload_token":"","upload_url":"https://h/x"})",
        R"({"upload_token":"t","upload_url":""})",
        R"({"upload_token":7,"upload_url":"https://h/x"})",
        R"({"upload_token":"t","upload_url":null})",
        R"({"upload_token":"t","upload_url":"/relative/path"})",
        R"({"upload_token":"t","upload_url":"file:///etc/passwd"})",
    };
    for (const char* json : invalid) {
        try {
            OSSUploadPrepare::fromJson(obj(json));
            ADD_FAILURE() << "accepted " << json;
        } catch (const ReceiverException& e) {
            EXPECT_EQ(e.message(), u"无效上传凭证") << json;
        }
    }
}

TEST(AnswerBodies, ScalarsParseAndGarbageFails) {
    EXPECT_EQ(json::parse(R"("medium")"), QJsonValue(u"medium"_s));
    EXPECT_EQ(json::parse("42"), QJsonValue(42));
    EXPECT_TRUE(json::parse("null").isNull());
    EXPECT_TRUE(json::parse("[1]").isArray());
    for (const char* bad : {"", "1,2", "<html>", "{", "1] [2"}) {
        EXPECT_THROW(json::parse(bad), JsonFormatError) << bad;
    }
}
