#include "platform/win32/dpapi_protection.h"

#include <windows.h>

#include <dpapi.h>

#include <array>

namespace tidewick::win32 {

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Owns the output blob of CryptProtectData / CryptUnprotectData.
struct LocalBlob {
    DATA_BLOB blob{};
    LocalBlob() = default;
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    ~LocalBlob() {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
};

std::string errorText(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

} // namespace

std::string base64Encode(const std::vector<unsigned char>& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += base64Alphabet[v & 63];
    }
    if (const size_t rest = data.size() - i; rest > 0) {
        const unsigned v = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[k] = 0;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // data after padding
            v[k] = base64Value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<unsigned char>(bits >> 16));
        if (padding < 2)
            out.push_back(static_cast<unsigned char>(bits >> 8));
        if (padding < 1)
            out.push_back(static_cast<unsigned char>(bits));
    }
    return out;
}

std::string protectSecret(std::string_view plainUtf8) {
    if (plainUtf8.empty())
        return {};
    DATA_BLOB input{};
    input.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plainUtf8.data()));
    input.cbData = static_cast<DWORD>(plainUtf8.size());
    LocalBlob output;
    if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output.blob))
        throw SecretProtectionError(errorText("CryptProtectData failed"));
    const std::vector<unsigned char> bytes(output.blob.pbData, output.blob.pbData + output.blob.cbData);
    return std::string(dpapiMarker) + base64Encode(bytes);
}

bool isProtectedSecret(std::string_view stored) {
    return stored.substr(0, dpapiMarker.size()) == dpapiMarker;
}

std::string unprotectSecret(std::string_view stored) {
    if (!isProtectedSecret(stored))
        throw SecretProtectionError("not a protected value");
    auto bytes = base64Decode(stored.substr(dpapiMarker.size()));
    if (!bytes || bytes->empty())
        throw SecretProtectionError("protected value is not valid base64");
    DATA_BLOB input{};
    input.pbData = bytes->data();
    input.cbData = static_cast<DWORD>(bytes->size());
    LocalBlob output;
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output.blob))
        throw SecretProtectionError(errorText("CryptUnprotectData failed"));
    return std::string(reinterpret_cast<const char*>(output.blob.pbData), output.blob.cbData);
}

} // namespace tidewick::win32
