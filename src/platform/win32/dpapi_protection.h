#pragma once

// The terminal credential protected with the user-scoped Windows data protection API, in a text form
// that agent.json can hold: "dpapi:" followed by the base64 of the protected blob. Qt-free.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tidewick::win32 {

inline constexpr std::string_view dpapiMarker = "dpapi:";

// A value that cannot be protected or unprotected; what() is UTF-8.
class SecretProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Protects UTF-8 text for the current user (no UI). "" stays "". Throws SecretProtectionError.
std::string protectSecret(std::string_view plainUtf8);

// True when the stored text carries the marker of a protected value.
bool isProtectedSecret(std::string_view stored);

// The UTF-8 text of a protected value. Throws SecretProtectionError when the text is not a
// well-formed protected value or the system cannot unprotect it (tampered, other user, other machine).
std::string unprotectSecret(std::string_view stored);

// Standard base64 with padding; decoding rejects anything else (returns nothing).
std::string base64Encode(const std::vector<unsigned char>& data);
std::optional<std::vector<unsigned char>> base64Decode(std::string_view text);

} // namespace tidewick::win32
