// The service's answers as the readers take them: the first byte picks a record, the rest is the
// answer body. Every body either fails with the format error or the invalid-answer error, or gives a
// record; a record that can
// write itself reads its own JSON back unchanged. The error text of a refusal and the charset
// decoding are fed the same bytes.

#include "core/errors.h"
#include "core/json_read.h"
#include "core/service_http.h"
#include "core/service_models.h"
#include "fuzz_support.h"

#include <exception>

using namespace tidewick;

namespace {

template <typename T, typename Read> void readRecord(const QJsonObject& object, Read read) {
    T record;
    try {
        record = read(object);
    } catch (const JsonFormatError&) {
        return;
    } catch (const ReceiverException&) {
        return; // the operation's invalid-answer text (an upload ticket without its address)
    }
    if constexpr (requires(const T& r) {
                      { r.toJson() } -> std::convertible_to<QJsonObject>;
                      { r == r } -> std::convertible_to<bool>;
                  }) {
        T again;
        try {
            again = read(record.toJson());
        } catch (const std::exception&) {
            fuzz::fail("a record's own JSON does not read back");
        }
        if (!(again == record)) {
            fuzz::fail("a record's own JSON reads back different");
        }
    }
}

void readAnswer(uint8_t which, const QJsonObject& o) {
    switch (which % 11) {
    case 0:
        return readRecord<TwTerminalConfig>(
            o, [](const QJsonObject& j) { return TwTerminalConfig::fromTerminalJson(j); });
    case 1:
        return readRecord<TwAIProviderOption>(
            o, [](const QJsonObject& j) { return TwAIProviderOption::fromJson(j); });
    case 2:
        return readRecord<AgentHomeContext>(
            o, [](const QJsonObject& j) { return AgentHomeContext::fromJson(j); });
    case 3:
        return readRecord<MobileInboxEntry>(
            o, [](const QJsonObject& j) { return MobileInboxEntry::fromJson(j); });
    case 4:
        return readRecord<TwMembershipPlan>(
            o, [](const QJsonObject& j) { return TwMembershipPlan::fromJson(j); });
    case 5:
        return readRecord<TwMembershipStatus>(
            o, [](const QJsonObject& j) { return TwMembershipStatus::fromJson(j); });
    case 6:
        return readRecord<TwUsageStats>(o, [](const QJsonObject& j) { return TwUsageStats::fromJson(j); });
    case 7:
        return readRecord<AppRelease>(o, [](const QJsonObject& j) { return AppRelease::fromJson(j); });
    case 8:
        return readRecord<AppReleaseFeed>(o,
                                          [](const QJsonObject& j) { return AppReleaseFeed::fromJson(j); });
    case 9:
        return readRecord<FeedbackItem>(o, [](const QJsonObject& j) { return FeedbackItem::fromJson(j); });
    default:
        return readRecord<OSSUploadPrepare>(
            o, [](const QJsonObject& j) { return OSSUploadPrepare::fromJson(j); });
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    const QString text = http::decodeBody(body, QByteArrayLiteral("application/json"));
    (void)http::decodeBody(body, QByteArrayLiteral("text/plain"));
    (void)http::decodeBody(body, QByteArrayLiteral("application/json; charset=gbk"));
    (void)http::parseErrorBody(text);
    QJsonValue value;
    try {
        value = json::parse(text.toUtf8());
    } catch (const JsonFormatError&) {
        return 0;
    }
    if (value.isObject()) {
        readAnswer(data[0], value.toObject());
    }
    return 0;
}
