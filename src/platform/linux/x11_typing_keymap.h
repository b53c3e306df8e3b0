#pragma once

// The keyboard map while a text is typed through XTEST (the X11 delivery's typing mode). Xlib's
// macros clash with Qt's headers: include this one after them.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tidewick::x11 {

// The keyboard map while a text is typed: where each key symbol sits in the layout group that is active
// now (with the modifiers locked now, such as Caps Lock), and the spare key codes (no symbol on them)
// that take the symbols the layout lacks. Whatever was put on the spare codes is taken off again by
// restore() (also by the destructor).
class TypingKeymap {
public:
    explicit TypingKeymap(Display* display);
    ~TypingKeymap() { restore(); }
    TypingKeymap(const TypingKeymap&) = delete;
    TypingKeymap& operator=(const TypingKeymap&) = delete;

    struct Place {
        KeyCode code = 0;
        bool shift = false;
    };
    std::optional<Place> find(KeySym keysym) const {
        if (const auto it = _where.find(keysym); it != _where.end())
            return it->second;
        if (const auto it = _borrowed.find(keysym); it != _borrowed.end())
            return Place{it->second, false};
        return std::nullopt;
    }
    bool inLayout(KeySym keysym) const { return _where.contains(keysym); }

    // A symbol keeps its spare code for as long as the typing lasts, unless the codes run out: a target
    // reads a key with the map of the moment it handles the key, so a code must not change its symbol
    // while keys typed with it may still wait in the target. needsEviction() tells whether placing the
    // symbols takes a code from another symbol (the caller then lets the target catch up first).
    bool needsEviction(const std::vector<KeySym>& keysyms) const;
    // Puts the symbols (at most spareCount() of them) on spare codes: on a free one, else on the one
    // whose symbol was used longest ago and not in this burst.
    void place(const std::vector<KeySym>& keysyms);
    int spareCount() const { return int(_spareCodes.size()); }

    // Reads the layout again when the user switched the group (or locked another modifier) since.
    void follow();
    bool changed() const { return _changed; }
    void restore() noexcept;

private:
    // The group a key of `groups` groups takes when `group` is active (the key's out-of-range rule).
    static int effectiveGroup(unsigned char info, int groups, int group);
    // The shift level a key type gives for these modifiers.
    static int levelFor(XkbKeyTypePtr type, unsigned mods);
    bool isSpare(KeyCode code) const;
    // Without XKB: levels one and two of the first group of the core map, plain and with Shift.
    void loadFirstGroup();
    size_t slotOf(KeyCode code) const;

    static constexpr int maxSpare = 64;
    Display* _display;
    int _first = 0, _last = 0, _perCode = 0;
    bool _loaded = false;
    int _group = 0;
    unsigned _lockedMods = 0;
    std::vector<KeyCode> _spareCodes; // codes without any symbol
    std::unordered_map<KeySym, Place> _where;
    std::unordered_map<KeySym, KeyCode> _borrowed;
    std::vector<KeySym> _slots;          // the symbol on each spare code
    std::vector<std::uint64_t> _lastUse; // the burst that last used each spare code
    std::uint64_t _burst = 0;
    bool _changed = false;
};

} // namespace tidewick::x11
