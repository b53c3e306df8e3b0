/*
 * Types a text in bursts, with _next marking where the next one starts. typeBurst collects
 * ordinary characters as Unicode events and hands them to KeyPresser in one batch; a line break
 * interrupts the batch, because it is sent as separate key presses. The caller repeats typeBurst
 * until done() is true.
 */
#include "desktop/win32/text_typer.h"

#include <vector>

namespace tidewick::win32 {

namespace {

bool isHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The length of the character (or line break) at `at`, in units.
size_t unitLength(std::wstring_view text, size_t at) {
    if (text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n')
        return 2;
    // A surrogate without its partner falls through and counts as one character of one unit.
    if (isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]))
        return 2;
    return 1;
}

void appendUnicode(std::vector<INPUT>& events, wchar_t unit) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    // KEYEVENTF_UNICODE requires a zero virtual key and takes the UTF-16 unit from wScan.
    input.ki.wVk = 0;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE;
    events.push_back(input);
    input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    events.push_back(input);
}

void sendLineBreak(KeyPresser& keys) {
    keys.press(vkShift);
    keys.press(vkReturn);
    keys.release(vkReturn);
    keys.release(vkShift);
}

} // namespace

size_t typedCharacterCount(std::wstring_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += unitLength(text, at))
        ++count;
    return count;
}

TextTyper::TextTyper(std::wstring text)
    : _text(std::move(text)), _totalCharacters(typedCharacterCount(_text)) {}

void TextTyper::typeBurst(KeyPresser& keys, size_t maxUnits) {
    std::vector<INPUT> events;
    // The extra two events cover a pair typed with maxUnits 1: 2 units make 4 events.
    events.reserve(2 * maxUnits + 2);
    size_t units = 0;
    size_t characters = 0;
    const auto flush = [&] {
        keys.sendPairs(events);
        events.clear();
        // Reached only when sendPairs did not throw, so the progress leaves out a failed batch.
        _typedCharacters += characters;
        characters = 0;
    };
    try {
        while (!done() && units < maxUnits) {
            const size_t length = unitLength(_text, _next);
            // At 31 of 32 units a surrogate pair would make 33, so it waits. The units > 0 test
            // lets a pair through as the first item even when maxUnits is 1; otherwise the typing
            // would never advance.
            if (units > 0 && units + length > maxUnits)
                break; // the pair goes into the next burst whole
            const wchar_t c = _text[_next];
            if (c == L'\r' || c == L'\n') {
                // The collected characters must go out first, or the line break would overtake
                // them.
                flush();
                sendLineBreak(keys);
            } else {
                for (size_t i = 0; i < length; ++i)
                    appendUnicode(events, _text[_next + i]);
            }
            _next += length;
            units += length;
            ++characters;
            if (c == L'\r' || c == L'\n') {
                // The break has already been sent, so it is counted now and not by the next flush.
                ++_typedCharacters;
                characters = 0;
            }
        }
        flush();
    } catch (...) {
        keys.releaseAll();
        throw;
    }
}

std::string TextTyper::progressText() const {
    return "已输入 " + std::to_string(_typedCharacters) + "/" + std::to_string(_totalCharacters) + " 个字符";
}

} // namespace tidewick::win32
