#pragma once

// Whether a text is empty once leading and trailing white space is removed. Qt-free, so that the
// Win32 delivery code and the Qt side agree on what counts as blank.

#include <string_view>

namespace tidewick {

// Unicode white space plus the byte order mark, as a trim removes it.
constexpr bool isTrimmedSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

template <typename Char> constexpr bool isBlankText(std::basic_string_view<Char> text) {
    for (const Char c : text) {
        if (!isTrimmedSpace(static_cast<char16_t>(c)))
            return false;
    }
    return true;
}

} // namespace tidewick
