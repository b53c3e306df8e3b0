#include "platform/win32/text_typer.h"

#include "platform/typed_text.h"

#include <string_view>
#include <vector>

namespace tidewick::win32 {

namespace {

size_t unitsOf(char32_t point) {
    return point >= 0x10000 ? 2 : 1;
}

void appendUnicode(std::vector<INPUT>& events, wchar_t unit) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = 0;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE;
    events.push_back(input);
    input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    events.push_back(input);
}

void appendPoint(std::vector<INPUT>& events, char32_t point) {
    if (point < 0x10000) {
        appendUnicode(events, static_cast<wchar_t>(point));
        return;
    }
    const char32_t offset = point - 0x10000;
    appendUnicode(events, static_cast<wchar_t>(0xD800 + (offset >> 10)));
    appendUnicode(events, static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
}

void sendLineBreak(KeyPresser& keys) {
    keys.press(vkShift);
    keys.press(vkReturn);
    keys.release(vkReturn);
    keys.release(vkShift);
}

} // namespace

TextTyper::TextTyper(const std::wstring& text)
    : _points(typedCodePoints(utf16CodePoints(std::wstring_view(text)))) {}

void TextTyper::typeBurst(KeyPresser& keys, size_t maxUnits) {
    std::vector<INPUT> events;
    events.reserve(2 * maxUnits + 2);
    size_t units = 0;
    size_t characters = 0;
    const auto flush = [&] {
        keys.sendPairs(events);
        events.clear();
        _typedCharacters += characters;
        characters = 0;
    };
    try {
        while (!done() && units < maxUnits) {
            const char32_t point = _points[_next];
            const size_t length = unitsOf(point);
            if (units > 0 && units + length > maxUnits)
                break; // the pair goes into the next burst whole
            if (point == U'\n') {
                flush();
                sendLineBreak(keys);
                ++_typedCharacters;
            } else {
                appendPoint(events, point);
                ++characters;
            }
            ++_next;
            units += length;
        }
        flush();
    } catch (...) {
        keys.releaseAll();
        throw;
    }
}

std::string TextTyper::progressText() const {
    return "已输入 " + std::to_string(_typedCharacters) + "/" + std::to_string(_points.size()) + " 个字符";
}

} // namespace tidewick::win32
