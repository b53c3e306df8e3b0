// Every record read from a fixed text and written back must give a fixed text: the files and frames
// the receiver writes stay byte for byte what they are, whatever shape the records take in memory.

#include "core/errors.h"
#include "core/json_read.h"
#include "core/models.h"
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

// Reads a record from an object and writes it back as text.
using RoundTrip = std::function<QByteArray(const QJsonObject&)>;

// A record's JSON object in compact text (its keys in alphabetical order): every key, value and type.
template <typename Record> RoundTrip written(Record (*read)(const QJsonObject&)) {
    return [read](const QJsonObject& json) {
        return QJsonDocument(read(json).toJson()).toJson(QJsonDocument::Compact);
    };
}

struct Golden {
    const char* record;
    RoundTrip roundTrip;
    const char* input;
    const char* expected;
};

} // namespace

TEST(RecordGolden, ReadAndWrittenBackGivesTheFixedText) {
    const RoundTrip terminal = written(&TwTerminalConfig::fromTerminalJson);
    const RoundTrip provider = written(&TwAIProviderOption::fromJson);
    const RoundTrip home = written(&AgentHomeContext::fromJson);
    const RoundTrip inbox = written(&MobileInboxEntry::fromJson);
    const RoundTrip plan = written(&TwMembershipPlan::fromJson);
    const RoundTrip status = written(&TwMembershipStatus::fromJson);
    const RoundTrip usage = written(&TwUsageStats::fromJson);
    const RoundTrip release = written(&AppRelease::fromJson);
    const RoundTrip feed = written(&AppReleaseFeed::fromJson);
    const RoundTrip feedback = written(&FeedbackItem::fromJson);
    const RoundTrip config = written(&AgentConfig::fromJson);
    const RoundTrip message = written(&MessageEntry::fromJson);
    const RoundTrip log = written(&LogEntry::fromJson);
    const RoundTrip state = [](const QJsonObject& json) {
        return ReceiverPersistedState::fromJson(json).encode();
    };

    const Golden cases[] = {
        {"terminal", terminal, R"({})",
         R"({"ai_optimize_enabled":false,"ai_provider_id":0,"ai_semantic_friendly":false,"auto_enter":true,"display_name":"","paste_shortcut":"ctrl_shift_v","text_case_mode":"default","trim_whitespace":true})"},
        {"terminal", terminal,
         R"({"display_name":"书房","text_case_mode":"upper","paste_shortcut":"ctrl_v","auto_enter":false,
             "trim_whitespace":null,"ai_optimize_enabled":true,"ai_provider_id":3.9,"ai_semantic_friendly":true,
             "unknown":[1]})",
         R"({"ai_optimize_enabled":true,"ai_provider_id":3,"ai_semantic_friendly":true,"auto_enter":false,"display_name":"书房","paste_shortcut":"ctrl_v","text_case_mode":"upper","trim_whitespace":true})"},
        {"provider", provider, R"({})", R"({"id":0,"provider_name":""})"},
        {"provider", provider, R"({"id":-4.7,"provider_name":"通义","extra":{}})",
         R"({"id":-4,"provider_name":"通义"})"},
        {"home", home, R"({})",
         R"({"membership_name":"免费版","sender_ip":"","sender_phone":"","terminal_name":""})"},
        {"home", home,
         R"({"sender_phone":"138****0000","sender_ip":"10.0.0.2","terminal_name":"办公室",
             "membership_name":null,"membership_code":"advanced","other":1})",
         R"({"membership_name":"免费版","sender_ip":"10.0.0.2","sender_phone":"138****0000","terminal_name":"办公室"})"},
        {"inbox", inbox, R"({})",
         R"({"body":"","content_type":"text","created_at":0,"download_url":"","file_name":"","file_size":0,"id":0})"},
        {"inbox", inbox,
         R"({"id":9007199254740993,"body":"https://b","created_at":1741300000.9,"content_type":"image/png",
             "file_name":"a.png","file_size":2048,"download_url":null,"read":true})",
         R"({"body":"https://b","content_type":"image/png","created_at":1741300000,"download_url":"","file_name":"a.png","file_size":2048,"id":9007199254740993})"},
        {"plan", plan, R"({})",
         R"({"ai_optimize_char_limit":0,"allow_downlink":false,"allow_exclusive_support":false,"allow_priority_custom":false,"allow_upload":false,"code":"free","daily_message_limit":0,"message_body_limit":0,"monthly_price_cents":0,"monthly_traffic_bytes":0,"name":"免费版","terminal_limit":0,"yearly_price_cents":0})"},
        {"plan", plan,
         R"({"code":"medium","name":"标准版","monthly_price_cents":1990,"yearly_price_cents":-1,
             "daily_message_limit":500,"message_body_limit":5000,"terminal_limit":3,"allow_upload":true,
             "allow_downlink":true,"allow_exclusive_support":null,"allow_priority_custom":true,
             "ai_optimize_char_limit":100000,"monthly_traffic_bytes":2.9,"allow_ai_semantic_optimize":true,
             "sort":4})",
         R"({"ai_optimize_char_limit":100000,"allow_downlink":true,"allow_exclusive_support":false,"allow_priority_custom":true,"allow_upload":true,"code":"medium","daily_message_limit":500,"message_body_limit":5000,"monthly_price_cents":1990,"monthly_traffic_bytes":2,"name":"标准版","terminal_limit":3,"yearly_price_cents":-1})"},
        {"status", status, R"({})",
         R"({"ai_optimize_char_limit":0,"ai_optimize_chars_used":0,"allow_downlink":false,"allow_exclusive_support":false,"allow_upload":false,"daily_message_limit":0,"exclusive_support_wechat":"","message_body_limit":0,"message_downlink_today":0,"message_uplink_today":0,"message_used_today":0,"monthly_traffic_bytes":0,"period_end":0,"period_start":0,"plan_code":"free","plan_name":"免费版","terminal_limit":0,"terminal_used":0,"traffic_downlink_month":0,"traffic_uplink_month":0,"traffic_used_month":0})"},
        {"status", status, R"({"code":"basic","name":"基础版","message_used_today":7,"traffic_used_month":900})", R"({"ai_optimize_char_limit":0,"ai_optimize_chars_used":0,"allow_downlink":false,"allow_exclusive_support":false,"allow_upload":false,"daily_message_limit":0,"exclusive_support_wechat":"","message_body_limit":0,"message_downlink_today":0,"message_uplink_today":7,"message_used_today":7,"monthly_traffic_bytes":0,"period_end":0,"period_start":0,"plan_code":"basic","plan_name":"基础版","terminal_limit":0,"terminal_used":0,"traffic_downlink_month":0,"traffic_uplink_month":900,"traffic_used_month":900})"},
        {"status", status,
         R"({"plan_code":"advanced","plan_name":"高级版","daily_message_limit":1000,"message_body_limit":20000,
             "terminal_limit":10,"allow_upload":true,"allow_downlink":true,"allow_exclusive_support":true,
             "ai_optimize_char_limit":500000,"monthly_traffic_bytes":10737418240,"period_start":1735660800,
             "period_end":1767196800,"message_used_today":12,"message_uplink_today":10.5,
             "message_downlink_today":2,"traffic_used_month":4096,"traffic_uplink_month":null,
             "traffic_downlink_month":3072,"terminal_used":2,"ai_optimize_chars_used":321,
             "exclusive_support_wechat":"tw-help","billing_cycle":"yearly","monthly_price_cents":3990,
             "yearly_price_cents":39900,"allow_priority_custom":true,"allow_ai_semantic_optimize":false,
             "unknown":"x"})",
         R"({"ai_optimize_char_limit":500000,"ai_optimize_chars_used":321,"allow_downlink":true,"allow_exclusive_support":true,"allow_upload":true,"daily_message_limit":1000,"exclusive_support_wechat":"tw-help","message_body_limit":20000,"message_downlink_today":2,"message_uplink_today":10,"message_used_today":12,"monthly_traffic_bytes":10737418240,"period_end":1767196800,"period_start":1735660800,"plan_code":"advanced","plan_name":"高级版","terminal_limit":10,"terminal_used":2,"traffic_downlink_month":3072,"traffic_uplink_month":0,"traffic_used_month":4096})"},
        {"usage", usage, R"({})",
         R"({"attachment_bytes":0,"bandwidth_bytes":0,"downlink_attachment_bytes":0,"downlink_count":0,"uplink_attachment_bytes":0,"uplink_count":0})"},
        {"usage", usage,
         R"({"uplink_count":3,"downlink_count":4,"attachment_bytes":30.7,"uplink_attachment_bytes":10,
             "downlink_attachment_bytes":20,"bandwidth_bytes":99,"period":"day","label":"今天",
             "start_at":1,"end_at":2,"total_count":7,"more":[]})",
         R"({"attachment_bytes":30,"bandwidth_bytes":99,"downlink_attachment_bytes":20,"downlink_count":4,"uplink_attachment_bytes":10,"uplink_count":3})"},
        {"release", release, R"({})", R"({"build_number":0,"download_url":"","notes":[],"version":""})"},
        {"release", release,
         R"({"version":"1.0.13","build_number":16.9,"notes":[42,"修复问题",null,1.5,true,{"a":1}],
             "download_url":"https://d/x.exe","app":"receiver","platform":"windows",
             "released_at":"2025-03-07","title":"更新","force_update":null,"size":1})",
         R"({"build_number":16,"download_url":"https://d/x.exe","notes":["42","修复问题","null","1.5","true","{\"a\":1}"],"version":"1.0.13"})"},
        {"release", release, R"({"notes":"x"})",
         R"({"build_number":0,"download_url":"","notes":[],"version":""})"},
        {"feed", feed, R"({})", R"({"latest":{"build_number":0,"download_url":"","notes":[],"version":""}})"},
        {"feed", feed,
         R"({"latest":{"version":"1.0.13","build_number":16,"notes":["a"]},
             "items":[{"version":"1.0.13","build_number":16},"skip",{"build_number":15}],"total":2})",
         R"({"latest":{"build_number":16,"download_url":"","notes":["a"],"version":"1.0.13"}})"},
        {"feedback", feedback, R"({})", R"({"contact":"","content":"","created_at":0,"reply":""})"},
        {"feedback", feedback,
         R"({"id":3,"contact":"qq 123","content":"希望支持深色模式","reply":"  ","created_at":1741300000,
             "replied_at":null,"updated_at":1741300001,"source":"desktop","extra":false})",
         R"({"contact":"qq 123","content":"希望支持深色模式","created_at":1741300000,"reply":"  "})"},
        {"config", config, R"({})",
         R"({"delivery_mode":"auto_paste","registered":false,"secret":"","server_url":"","terminal_id":""})"},
        {"config", config,
         R"({"server_url":"https://relay.test","terminal_id":"t-1","secret":"s","registered":true,
             "delivery_mode":" type_text ","keep_in_clipboard_history":true,"extra":1})",
         R"({"delivery_mode":"type_text","keep_in_clipboard_history":true,"registered":true,"secret":"s","server_url":"https://relay.test","terminal_id":"t-1"})"},
        {"config", config, R"({"delivery_mode":"Manual_copy","keep_in_clipboard_history":false})",
         R"({"delivery_mode":"auto_paste","registered":false,"secret":"","server_url":"","terminal_id":""})"},
        {"config", config,
         R"({"server_url":"https://relay.test","terminal_id":"t-1","secret":"s","registered":true,
             "delivery_mode":"auto_paste","restore_clipboard_after_paste":true})",
         R"({"delivery_mode":"auto_paste","registered":true,"restore_clipboard_after_paste":true,"secret":"s","server_url":"https://relay.test","terminal_id":"t-1"})"},
        {"config", config, R"({"restore_clipboard_after_paste":false,"keep_in_clipboard_history":null})",
         R"({"delivery_mode":"auto_paste","registered":false,"secret":"","server_url":"","terminal_id":""})"},
        {"message", message, R"({})",
         R"({"body":"","content_type":"text","day":"","delivery_id":0,"download_url":"","file_name":"","file_size":0,"id":0,"received_at":"","status":"received","status_detail":""})"},
        {"message", message,
         R"({"id":4.9,"delivery_id":9007199254740993,"body":"你好 \"q\"\n","received_at":"2025-03-07T09:05:03.123",
             "day":"2025-03-07","status":"copied","status_detail":"已复制","content_type":"image/png",
             "file_name":"a.png","file_size":2048,"download_url":"https://d/a.png","text_length":3,"x":1})",
         R"({"body":"你好 \"q\"\n","content_type":"image/png","day":"2025-03-07","delivery_id":9007199254740993,"download_url":"https://d/a.png","file_name":"a.png","file_size":2048,"id":4,"received_at":"2025-03-07T09:05:03.123","status":"copied","status_detail":"已复制"})"},
        {"message", message, R"({"body":"前面","text_length":100})",
         R"({"body":"前面","content_type":"text","day":"","delivery_id":0,"download_url":"","file_name":"","file_size":0,"id":0,"received_at":"","status":"received","status_detail":"","text_length":100})"},
        {"log", log, R"({})", R"({"id":0,"level":"info","message":"","timestamp":""})"},
        {"log", log,
         R"({"id":7,"timestamp":"2025-03-07T09:05:03.124","level":"warn","message":"w","x":null})",
         R"({"id":7,"level":"warn","message":"w","timestamp":"2025-03-07T09:05:03.124"})"},
        {"state", state, R"({})", R"({
  "messages": [],
  "logs": [],
  "hidden_delivery_ids": []
})"},
        {"state", state,
         R"({"messages":[1,{"id":2,"body":"a","text_length":5},"x",{"id":3}],"logs":[{"message":"m"},null],
             "hidden_delivery_ids":[3,0,-2,5.7,null,9007199254740993],"version":2})",
         R"({
  "messages": [
    {
      "id": 2,
      "delivery_id": 0,
      "body": "a",
      "received_at": "",
      "day": "",
      "status": "received",
      "status_detail": "",
      "content_type": "text",
      "file_name": "",
      "file_size": 0,
      "download_url": "",
      "text_length": 5
    },
    {
      "id": 3,
      "delivery_id": 0,
      "body": "",
      "received_at": "",
      "day": "",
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
      "id": 0,
      "timestamp": "",
      "level": "info",
      "message": "m"
    }
  ],
  "hidden_delivery_ids": [
    3,
    5,
    9007199254740993
  ]
})"},
    };
    for (const Golden& c : cases) {
        EXPECT_EQ(c.roundTrip(obj(c.input)), QByteArray(c.expected)) << c.record << " " << c.input;
        printf("<<G>>%s<</G>>\n", c.roundTrip(obj(c.input)).constData());
    }
}

TEST(RecordGolden, AWrongTypeFailsTheRead) {
    const std::pair<std::function<void(const QJsonObject&)>, const char*> cases[] = {
        {[](const QJsonObject& j) { (void)TwTerminalConfig::fromTerminalJson(j); }, R"({"auto_enter":"no"})"},
        {[](const QJsonObject& j) { (void)TwAIProviderOption::fromJson(j); }, R"({"id":"4"})"},
        {[](const QJsonObject& j) { (void)AgentHomeContext::fromJson(j); }, R"({"membership_code":1})"},
        {[](const QJsonObject& j) { (void)MobileInboxEntry::fromJson(j); }, R"({"file_size":"1"})"},
        {[](const QJsonObject& j) { (void)TwMembershipPlan::fromJson(j); }, R"({"allow_upload":1})"},
        {[](const QJsonObject& j) { (void)TwMembershipStatus::fromJson(j); }, R"({"billing_cycle":1})"},
        {[](const QJsonObject& j) { (void)TwUsageStats::fromJson(j); }, R"({"total_count":"7"})"},
        {[](const QJsonObject& j) { (void)AppRelease::fromJson(j); }, R"({"force_update":"yes"})"},
        {[](const QJsonObject& j) { (void)AppReleaseFeed::fromJson(j); }, R"({"items":[{"version":1}]})"},
        {[](const QJsonObject& j) { (void)FeedbackItem::fromJson(j); }, R"({"replied_at":"x"})"},
        {[](const QJsonObject& j) { (void)AgentConfig::fromJson(j); }, R"({"secret":[]})"},
        {[](const QJsonObject& j) { (void)MessageEntry::fromJson(j); }, R"({"text_length":"5"})"},
        {[](const QJsonObject& j) { (void)LogEntry::fromJson(j); }, R"({"level":3})"},
        {[](const QJsonObject& j) { (void)ReceiverPersistedState::fromJson(j); }, R"({"logs":[{"id":"1"}]})"},
    };
    for (const auto& [read, input] : cases) {
        EXPECT_THROW(read(obj(input)), JsonFormatError) << input;
    }
}
