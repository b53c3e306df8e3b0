#include "platform/linux/x11_typing_keymap.h"

#include <algorithm>

namespace tidewick::x11 {

TypingKeymap::TypingKeymap(Display* display) : _display(display) {
    XDisplayKeycodes(display, &_first, &_last);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(_first), _last - _first + 1, &_perCode);
    if (map) {
        for (int code = _first + 1; code <= _last && int(_spareCodes.size()) < maxSpare; ++code) {
            // (The lowest code is no real key on many servers: it is left alone.)
            const KeySym* row = map + (code - _first) * _perCode;
            if (std::all_of(row, row + _perCode, [](KeySym k) { return k == NoSymbol; }))
                _spareCodes.push_back(KeyCode(code));
        }
        XFree(map);
    }
    _slots.assign(_spareCodes.size(), NoSymbol);
    _lastUse.assign(_spareCodes.size(), 0);
    follow();
}

bool TypingKeymap::needsEviction(const std::vector<KeySym>& keysyms) const {
    const size_t free = size_t(std::count(_slots.begin(), _slots.end(), KeySym(NoSymbol)));
    const size_t fresh = size_t(
        std::count_if(keysyms.begin(), keysyms.end(), [&](KeySym k) { return !_borrowed.contains(k); }));
    return fresh > free;
}

void TypingKeymap::place(const std::vector<KeySym>& keysyms) {
    ++_burst;
    for (const KeySym k : keysyms) {
        if (const auto it = _borrowed.find(k); it != _borrowed.end())
            _lastUse[slotOf(it->second)] = _burst;
    }
    for (const KeySym k : keysyms) {
        if (_borrowed.contains(k))
            continue;
        size_t slot = _slots.size();
        for (size_t i = 0; i < _slots.size(); ++i) {
            if (_slots[i] == NoSymbol) {
                slot = i;
                break;
            }
            if (_lastUse[i] < _burst && (slot == _slots.size() || _lastUse[i] < _lastUse[slot]))
                slot = i;
        }
        if (slot == _slots.size())
            continue; // more symbols than codes: the caller never asks for that
        if (_slots[slot] != NoSymbol)
            _borrowed.erase(_slots[slot]);
        _slots[slot] = k;
        _lastUse[slot] = _burst;
        _borrowed.emplace(k, _spareCodes[slot]);
        // One code at a time: rewriting a range would rebuild the keys between them too.
        KeySym row[2] = {k, k};
        XChangeKeyboardMapping(_display, _spareCodes[slot], 2, row, 1);
        _changed = true;
    }
}

void TypingKeymap::follow() {
    XkbStateRec state{};
    const bool known = XkbGetState(_display, XkbUseCoreKbd, &state) == Success;
    const int group = known ? state.group : 0;
    const unsigned locked = known ? state.locked_mods : 0;
    if (_loaded && group == _group && locked == _lockedMods)
        return;
    _loaded = true;
    _group = group;
    _lockedMods = locked;
    _where.clear();
    XkbDescPtr xkb = XkbGetMap(_display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb)
        return loadFirstGroup();
    for (int code = std::max<int>(_first, xkb->min_key_code); code <= std::min<int>(_last, xkb->max_key_code);
         ++code) {
        const int groups = XkbKeyNumGroups(xkb, code);
        if (groups == 0 || isSpare(KeyCode(code)))
            continue;
        const int g = effectiveGroup(XkbKeyGroupInfo(xkb, code), groups, group);
        const XkbKeyTypePtr type = XkbKeyKeyType(xkb, code, g);
        const int plain = levelFor(type, locked);
        const int shifted = levelFor(type, locked | ShiftMask);
        for (const auto& [level, shift] : {std::pair{plain, false}, std::pair{shifted, true}}) {
            if (level >= XkbKeyGroupWidth(xkb, code, g))
                continue;
            const KeySym k = XkbKeySymEntry(xkb, code, level, g);
            if (k != NoSymbol && !_where.contains(k))
                _where.emplace(k, Place{KeyCode(code), shift});
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
}

void TypingKeymap::restore() noexcept {
    if (!_changed)
        return;
    std::vector<KeySym> empty(size_t(std::max(_perCode, 1)), NoSymbol);
    for (size_t i = 0; i < _slots.size(); ++i) {
        if (_slots[i] != NoSymbol)
            XChangeKeyboardMapping(_display, _spareCodes[i], int(empty.size()), empty.data(), 1);
    }
    XFlush(_display);
    _borrowed.clear();
    std::fill(_slots.begin(), _slots.end(), KeySym(NoSymbol));
    _changed = false;
}

int TypingKeymap::effectiveGroup(unsigned char info, int groups, int group) {
    if (group < groups)
        return group;
    switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange:
        return groups - 1;
    case XkbRedirectIntoRange: {
        const int target = XkbOutOfRangeGroupNumber(info);
        return target < groups ? target : 0;
    }
    default:
        return group % groups;
    }
}

int TypingKeymap::levelFor(XkbKeyTypePtr type, unsigned mods) {
    const unsigned relevant = mods & type->mods.mask;
    for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec& entry = type->map[i];
        if (entry.active && entry.mods.mask == relevant)
            return entry.level;
    }
    return 0;
}

bool TypingKeymap::isSpare(KeyCode code) const {
    return std::find(_spareCodes.begin(), _spareCodes.end(), code) != _spareCodes.end();
}

void TypingKeymap::loadFirstGroup() {
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(_display, KeyCode(_first), _last - _first + 1, &perCode);
    if (!map)
        return;
    for (int code = _first; code <= _last; ++code) {
        if (isSpare(KeyCode(code)))
            continue;
        const KeySym* row = map + (code - _first) * perCode;
        for (int level = 0; level < std::min(perCode, 2); ++level) {
            if (row[level] != NoSymbol && !_where.contains(row[level]))
                _where.emplace(row[level], Place{KeyCode(code), level == 1});
        }
    }
    XFree(map);
}

size_t TypingKeymap::slotOf(KeyCode code) const {
    return size_t(std::find(_spareCodes.begin(), _spareCodes.end(), code) - _spareCodes.begin());
}

} // namespace tidewick::x11
