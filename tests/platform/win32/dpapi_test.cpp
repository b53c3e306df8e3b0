// The credential protection of agent.json under the user-scoped data protection API.
#include "platform/win32/dpapi_protection.h"
#include "win32_check.h"

using namespace tidewick::win32;
using tidewick::wintest::toUtf8;

TW_TEST(round_trip_keeps_every_character) {
    const std::string samples[] = {
        "s3cr3t-token",
        toUtf8(L"凭据🔑 with spaces and \"quotes\""),
        std::string(4096, 'x'),
    };
    for (const std::string& plain : samples) {
        const std::string stored = protectSecret(plain);
        TW_CHECK(isProtectedSecret(stored));
        TW_CHECK(stored.find(plain) == std::string::npos);
        TW_CHECK_EQ(unprotectSecret(stored), plain);
    }
}

TW_TEST(empty_value_stays_empty) {
    TW_CHECK_EQ(protectSecret(""), std::string());
    TW_CHECK(!isProtectedSecret(""));
}

TW_TEST(protecting_twice_gives_different_texts_for_the_same_value) {
    // The blob carries a fresh salt, so equal credentials are not recognisable in the file.
    TW_CHECK(protectSecret("same") != protectSecret("same"));
}

TW_TEST(tampered_value_fails_to_unprotect) {
    const std::string stored = protectSecret("s3cr3t-token");
    auto bytes = base64Decode(stored.substr(dpapiMarker.size()));
    TW_REQUIRE(bytes.has_value());
    // A changed byte of the encrypted data or of its signature (the blob ends with both).
    for (size_t position : {bytes->size() - 40, bytes->size() - 1}) {
        auto changed = *bytes;
        changed[position] ^= 0x5a;
        const std::string tampered = std::string(dpapiMarker) + base64Encode(changed);
        TW_CHECK(isProtectedSecret(tampered));
        TW_CHECK_THROWS(unprotectSecret(tampered), SecretProtectionError, (void)e);
    }
    // Cut short and broken base64 fail as well.
    TW_CHECK_THROWS(unprotectSecret(stored.substr(0, stored.size() / 2 / 4 * 4)), SecretProtectionError,
                    (void)e);
    TW_CHECK_THROWS(unprotectSecret(std::string(dpapiMarker) + "not*base64"), SecretProtectionError, (void)e);
    TW_CHECK_THROWS(unprotectSecret(std::string(dpapiMarker)), SecretProtectionError, (void)e);
}

TW_TEST(plain_legacy_value_is_not_taken_as_protected) {
    for (const char* plain :
         {"s3cr3t-token", "DPAPI:abcd", " dpapi:abcd", "dpapi", "AQAAANCMnd8BFdERjHoAwE"}) {
        TW_CHECK(!isProtectedSecret(plain));
        TW_CHECK_THROWS(unprotectSecret(plain), SecretProtectionError, (void)e);
    }
}

TW_TEST(base64_matches_the_standard_alphabet_and_padding) {
    const std::vector<unsigned char> data = {0xfb, 0xff, 0x00, 'M', 'a'};
    TW_CHECK_EQ(base64Encode(data), std::string("+/8ATWE="));
    TW_CHECK(base64Decode("+/8ATWE=") == data);
    TW_CHECK_EQ(base64Encode({'M'}), std::string("TQ=="));
    TW_CHECK(!base64Decode("TQ=").has_value());
    TW_CHECK(!base64Decode("T=Q=").has_value());
    TW_CHECK(!base64Decode("TQ==TQ==").has_value());
}
