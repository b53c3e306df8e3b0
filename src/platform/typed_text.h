#pragma once

// The characters a typing delivery sends, the same on every platform. Qt-free, so that the Win32 typing
// follows the same rule as the X11 and Wayland ones.

#include <string>
#include <string_view>

namespace tidewick {

// The code points to type: a line break (CR, LF or CR LF) becomes one '\n', typed as Shift+Return; a
// tab stays; other control characters have no key and are left out.
inline std::u32string typedCodePoints(const std::u32string& points) {
    std::u32string typed;
    typed.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n')
                ++i;
            typed.push_back(U'\n');
        } else if (c == U'\t' || !(c < 0x20 || (c >= 0x7F && c < 0xA0))) {
            typed.push_back(c);
        }
    }
    return typed;
}

// The code points of a UTF-16 text; a surrogate that is not part of a pair stays a code point of its own.
template <typename Char> std::u32string utf16CodePoints(std::basic_string_view<Char> text) {
    static_assert(sizeof(Char) == 2);
    std::u32string points;
    points.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = char16_t(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = char16_t(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                points.push_back(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        points.push_back(c);
    }
    return points;
}

} // namespace tidewick
