#pragma once

// The characters a typing delivery sends, the same on every display server.

#include <string>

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

} // namespace tidewick
