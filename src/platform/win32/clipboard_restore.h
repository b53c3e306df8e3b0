#pragma once

// Giving the clipboard back after a paste on Windows: a snapshot of what it held, our text placed with
// delayed rendering by a message-only window (so that we learn when the target reads it), and the
// snapshot put back once the target has read ours. Qt-free; the receiver drives it from its event loop.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewick::win32 {

// One clipboard format with a copy of its bytes.
struct ClipboardFormatCopy {
    UINT format = 0;
    std::vector<unsigned char> bytes;
};

// What the clipboard held: the formats that are memory, in the clipboard's own order, and the names of
// those left out (their data is a GDI handle or private to the program that placed it).
struct ClipboardSnapshot {
    std::vector<ClipboardFormatCopy> formats;
    std::vector<std::wstring> skipped;
};

// The most a snapshot holds, all formats together; a larger content is not restored.
inline constexpr size_t clipboardSnapshotMaxBytes = size_t(64) << 20;

// Formats whose data is not a memory block (bitmaps, metafiles, palettes, owner display, private and
// GDI object ranges).
bool isHandleFormat(UINT format);
// "CF_UNICODETEXT", "HTML Format"...: a standard format by its constant's name, a registered one by
// its registered name.
std::wstring clipboardFormatName(UINT format);

struct ClipboardSnapshotOutcome {
    std::optional<ClipboardSnapshot> snapshot;
    std::string failure; // UTF-8 Chinese for the run log; "" when the snapshot is there
};

// Reads the clipboard in all its memory formats on the calling thread. A program that renders its
// formats late is asked for each one, and may take its time: call it off the UI thread.
ClipboardSnapshotOutcome readClipboardSnapshot(size_t maxBytes = clipboardSnapshotMaxBytes);

// readClipboardSnapshot on a thread of its own; the caller polls done() without blocking. Destroyed
// before it is done, the thread finishes alone and its result is dropped.
class ClipboardSnapshotRead {
public:
    explicit ClipboardSnapshotRead(size_t maxBytes = clipboardSnapshotMaxBytes);
    ~ClipboardSnapshotRead();
    ClipboardSnapshotRead(const ClipboardSnapshotRead&) = delete;
    ClipboardSnapshotRead& operator=(const ClipboardSnapshotRead&) = delete;

    bool done() const;
    // Once done(): the outcome (once).
    ClipboardSnapshotOutcome take();

    struct State;

private:
    std::shared_ptr<State> _state;
};

// The program's clipboard owner: a message-only window on the calling thread (whose message loop must
// run), through which a text goes on the clipboard rendered only when a program first asks for it.
class ClipboardOwner {
public:
    ClipboardOwner();
    // Text still waiting to be rendered is rendered first, so that it stays on the clipboard.
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // One attempt: empties the clipboard, places the private formats (with keepOutOfHistory) and the
    // text with Windows line breaks as CF_UNICODETEXT to be rendered on request. Throws ClipboardBusy
    // or DeliveryError as setClipboardText does.
    void place(const std::wstring& text, bool keepOutOfHistory);
    // A program asked for the text placed last (WM_RENDERFORMAT), and when (GetTickCount64).
    bool read() const { return _read; }
    long long readAtMs() const { return _readAtMs; }
    // The clipboard still holds the text placed last: nobody emptied it since.
    bool stillOurs() const;
    // The text, if it still waits to be rendered, goes on the clipboard for real now.
    void renderNow();
    // Puts a snapshot back in all its formats (an empty one empties the clipboard). False when the
    // clipboard cannot be opened or written.
    bool restore(const ClipboardSnapshot& snapshot);
    HWND window() const { return _window; }

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void render();

    HWND _window = nullptr;
    std::wstring _text;
    bool _pending = false;  // the text waits for its first request
    bool _placed = false;   // the clipboard holds the text placed last
    bool _emptying = false; // our own EmptyClipboard is running
    bool _read = false;
    long long _readAtMs = 0;
};

// One armed restore, stepped by the caller's timer. Once the text was read (after the paste) and quietMs have
// passed, the snapshot goes back, but only while the clipboard still holds our text; nothing read within
// readLimitMs: the text stays (rendered for real).
class PendingRestore {
public:
    static constexpr int readLimitMs = 2000;
    static constexpr int quietMs = 100; // after the read, before the snapshot goes back
    static constexpr int pollMs = 20;

    struct Step {
        bool finished = false;
        int waitMs = 0; // before the next step, when not finished
        bool restored = false;
        std::string line{}; // finished: what became of it, UTF-8 for the run log
    };

    // pasteMs: when the paste chord went out. A read before it was another program's (a clipboard
    // monitor): the target's read can no longer be told, and the text stays.
    PendingRestore(ClipboardOwner& owner, ClipboardSnapshot snapshot, long long nowMs, long long pasteMs = 0);
    Step step(long long nowMs);
    // A newer delivery writes the clipboard. The clipboard still holding our text and `carry`: the
    // snapshot, which that delivery gives back after its own paste. Otherwise none, and `line` says why
    // this restore ends.
    std::optional<ClipboardSnapshot> supersede(bool carry, std::string& line);
    bool finished() const { return _finished; }

private:
    ClipboardOwner& _owner;
    ClipboardSnapshot _snapshot;
    long long _armedMs;
    long long _pasteMs;
    bool _finished = false;
};

// The result line of a restore that put `snapshot` back: "目标已读取文本，恢复 3 种格式" with the formats
// left out, if any.
std::string restoredLine(const ClipboardSnapshot& snapshot);

} // namespace tidewick::win32
