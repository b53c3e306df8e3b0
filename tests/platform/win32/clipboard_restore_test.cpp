// The clipboard given back after a paste: the previous content in all its formats returns once a
// program (another process, or an edit control pasting) has read our text, never over another copy,
// and our text stays when nobody reads it.
#include "platform/win32/clipboard_restore.h"
#include "win32_check.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace tidewick::win32;

namespace {

void pump(int ms) {
    const ULONGLONG end = GetTickCount64() + ULONGLONG(ms);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(2);
    } while (GetTickCount64() < end);
}

long long now() {
    return static_cast<long long>(GetTickCount64());
}

UINT htmlFormat() {
    return RegisterClipboardFormatW(L"HTML Format");
}
UINT customFormat() {
    return RegisterClipboardFormatW(L"Tidewick Test Sketch");
}

const std::string oldHtml = "Version:0.9\r\nStartHTML:-1\r\n<b>old</b>";
const std::string oldCustom = std::string("\x01\x00\x02\xff sketch", 10);

void placeMemory(UINT format, const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    SetClipboardData(format, block);
}

// Another program's copy: a clipboard opened without an owner window.
void copyAsAnotherProgram(const std::wstring& text, bool withMoreFormats) {
    for (int i = 0; !OpenClipboard(nullptr) && i < 100; ++i)
        Sleep(10);
    EmptyClipboard();
    placeMemory(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    if (withMoreFormats) {
        placeMemory(htmlFormat(), oldHtml.data(), oldHtml.size());
        placeMemory(customFormat(), oldCustom.data(), oldCustom.size());
    }
    CloseClipboard();
}

// The bytes of one format on the clipboard ("" when it is missing), pumping this thread's messages
// on the way (a read of our own delayed text is answered here).
std::string clipboardBytes(UINT format) {
    std::string bytes;
    for (int i = 0; !OpenClipboard(nullptr) && i < 100; ++i)
        Sleep(10);
    if (HANDLE data = GetClipboardData(format)) {
        if (const void* p = GlobalLock(data)) {
            bytes.assign(static_cast<const char*>(p), GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

std::wstring clipboardText() {
    const std::string bytes = clipboardBytes(CF_UNICODETEXT);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

ClipboardSnapshot snapshotNow(size_t maxBytes = clipboardSnapshotMaxBytes) {
    ClipboardSnapshotRead read(maxBytes);
    for (int i = 0; !read.done() && i < 500; ++i)
        pump(10);
    TW_REQUIRE(read.done());
    ClipboardSnapshotOutcome outcome = read.take();
    TW_REQUIRE(outcome.snapshot.has_value());
    return *outcome.snapshot;
}

// Steps the restore as the receiver's timer does, until it is finished.
PendingRestore::Step runToEnd(PendingRestore& restore, const std::function<void()>& meanwhile = {}) {
    for (int i = 0; i < 1000; ++i) {
        const PendingRestore::Step step = restore.step(now());
        if (step.finished)
            return step;
        if (meanwhile)
            meanwhile();
        pump(step.waitMs);
    }
    TW_REQUIRE(!"the restore never finished");
    return {};
}

// Runs the wine helper's clipboard reader (a program of its own) and answers what it printed; this
// thread keeps answering messages meanwhile, as the receiver's event loop does.
std::string readByAnotherProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    std::wstring command = L"\"" + folder + L"tidewick_wine_helper.exe\" clipboard";

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    TW_REQUIRE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(writeEnd);
    TW_REQUIRE(started);
    std::string out;
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetTickCount64() < end) {
        DWORD available = 0;
        if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            ReadFile(readEnd, chunk.data(), available, &got, nullptr);
            out.append(chunk.data(), got);
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 &&
            (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) || !available))
            break;
        pump(10);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

void checkOldContentBack() {
    TW_CHECK_EQ(clipboardText(), std::wstring(L"old text"));
    TW_CHECK_EQ(clipboardBytes(htmlFormat()), oldHtml);
    TW_CHECK_EQ(clipboardBytes(customFormat()), oldCustom);
}

} // namespace

TW_TEST(snapshot_copies_memory_formats_and_names_the_handle_formats_it_leaves_out) {
    copyAsAnotherProgram(L"old text", true);
    ClipboardSnapshot snapshot = snapshotNow();
    const auto has = [&](UINT format) {
        for (const ClipboardFormatCopy& copy : snapshot.formats)
            if (copy.format == format)
                return true;
        return false;
    };
    TW_CHECK(has(CF_UNICODETEXT));
    TW_CHECK(has(htmlFormat()));
    TW_CHECK(has(customFormat()));

    // A bitmap is a GDI handle: left out, and named.
    for (int i = 0; !OpenClipboard(nullptr) && i < 100; ++i)
        Sleep(10);
    EmptyClipboard();
    const std::wstring text = L"with a picture";
    placeMemory(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    SetClipboardData(CF_BITMAP, CreateBitmap(1, 1, 1, 32, nullptr));
    CloseClipboard();
    snapshot = snapshotNow();
    bool bitmapNamed = false;
    for (const std::wstring& name : snapshot.skipped)
        bitmapNamed = bitmapNamed || name == L"CF_BITMAP";
    TW_CHECK(bitmapNamed);
    for (const ClipboardFormatCopy& copy : snapshot.formats)
        TW_CHECK(!isHandleFormat(copy.format));
    TW_CHECK(restoredLine(snapshot).find("CF_BITMAP") != std::string::npos);

    // Beyond the bound: no snapshot, and the reason.
    ClipboardSnapshotRead small(8);
    for (int i = 0; !small.done() && i < 500; ++i)
        pump(10);
    const ClipboardSnapshotOutcome tooLarge = small.take();
    TW_CHECK(!tooLarge.snapshot.has_value());
    TW_CHECK(tooLarge.failure.find("原有内容超过") == 0);
}

TW_TEST(old_content_comes_back_in_all_formats_once_another_program_has_read_ours) {
    copyAsAnotherProgram(L"old text", true);
    ClipboardOwner owner;
    ClipboardSnapshot snapshot = snapshotNow();
    owner.place(L"received\ntext", true);
    PendingRestore restore(owner, std::move(snapshot), now());

    // Not read yet: it waits.
    pump(300);
    const PendingRestore::Step waiting = restore.step(now());
    TW_CHECK(!waiting.finished);
    TW_CHECK(!owner.read());

    TW_CHECK_EQ(readByAnotherProgram(), std::string("received\r\ntext"));
    TW_CHECK(owner.read());
    const PendingRestore::Step done = runToEnd(restore);
    TW_CHECK(done.restored);
    TW_CHECK_EQ(done.line, std::string("目标已读取文本，恢复 ") +
                               std::to_string(snapshotNow().formats.size()) + " 种格式");
    checkOldContentBack();
}

TW_TEST(an_edit_control_pastes_ours_then_the_old_content_returns) {
    copyAsAnotherProgram(L"old text", true);
    HWND top = CreateWindowExW(0, L"STATIC", L"restore target", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 280, 180, top,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    TW_REQUIRE(edit != nullptr);
    ClipboardOwner owner;
    PendingRestore restore(owner, snapshotNow(), now());
    owner.place(L"pasted", false);
    SendMessageW(edit, WM_PASTE, 0, 0);
    wchar_t shown[64] = {};
    GetWindowTextW(edit, shown, 64);
    TW_CHECK_EQ(std::wstring(shown), std::wstring(L"pasted"));
    TW_CHECK(runToEnd(restore).restored);
    checkOldContentBack();
    DestroyWindow(top);
}

TW_TEST(a_copy_by_another_program_before_the_restore_is_never_overwritten) {
    // The other program copies before our text was read, or after it was read but before the snapshot
    // went back.
    for (const bool afterRead : {false, true}) {
        copyAsAnotherProgram(L"old text", true);
        ClipboardOwner owner;
        PendingRestore restore(owner, snapshotNow(), now());
        owner.place(L"received", false);
        if (afterRead)
            TW_CHECK_EQ(readByAnotherProgram(), std::string("received"));
        copyAsAnotherProgram(L"copied meanwhile", false);
        const PendingRestore::Step step = runToEnd(restore);
        TW_CHECK(!step.restored);
        TW_CHECK_EQ(step.line, std::string("其间另有程序写入了剪贴板，未覆盖"));
        TW_CHECK_EQ(clipboardText(), std::wstring(L"copied meanwhile"));
        TW_CHECK_EQ(clipboardBytes(htmlFormat()), std::string());
    }
}

TW_TEST(unread_text_stays_after_the_limit_and_when_the_owner_goes) {
    copyAsAnotherProgram(L"old text", true);
    {
        ClipboardOwner owner;
        PendingRestore restore(owner, snapshotNow(), now());
        owner.place(L"nobody read me", false);
        const PendingRestore::Step step = runToEnd(restore);
        TW_CHECK(!step.restored);
        TW_CHECK_EQ(step.line, std::string("目标在 2 秒内未读取文本，文本留在剪贴板"));
        TW_CHECK(!owner.read()); // rendered by the limit, not by a reader
    }
    TW_CHECK_EQ(readByAnotherProgram(), std::string("nobody read me"));

    // The owner window goes with the text not yet rendered: it is rendered on the way out.
    {
        ClipboardOwner owner;
        owner.place(L"left behind", false);
    }
    TW_CHECK_EQ(readByAnotherProgram(), std::string("left behind"));
}

TW_TEST(a_newer_delivery_carries_the_snapshot_while_the_clipboard_is_still_ours) {
    copyAsAnotherProgram(L"old text", true);
    ClipboardOwner owner;
    PendingRestore first(owner, snapshotNow(), now());
    owner.place(L"first", false);
    std::string line;
    std::optional<ClipboardSnapshot> carried = first.supersede(true, line);
    TW_REQUIRE(carried.has_value());
    TW_CHECK_EQ(line, std::string());
    owner.place(L"second", false);
    PendingRestore second(owner, std::move(*carried), now());
    TW_CHECK_EQ(readByAnotherProgram(), std::string("second"));
    TW_CHECK(runToEnd(second).restored);
    checkOldContentBack();

    // Not carried (the newer one restores nothing): this one ends with a word.
    PendingRestore third(owner, snapshotNow(), now());
    owner.place(L"third", false);
    TW_CHECK(!third.supersede(false, line).has_value());
    TW_CHECK_EQ(line, std::string("新消息的文本已写入剪贴板"));
    owner.renderNow();
}

TW_TEST(a_read_before_the_paste_leaves_the_text_there) {
    // A clipboard monitor reads every new content at once: that read is not the target's, and the
    // target's own read can no longer be told.
    copyAsAnotherProgram(L"old text", true);
    ClipboardOwner owner;
    ClipboardSnapshot snapshot = snapshotNow();
    owner.place(L"watched", false);
    TW_CHECK_EQ(readByAnotherProgram(), std::string("watched"));
    pump(50); // past the clock's resolution
    PendingRestore restore(owner, std::move(snapshot), now(), now());
    const PendingRestore::Step step = runToEnd(restore);
    TW_CHECK(!step.restored);
    TW_CHECK_EQ(step.line,
                std::string("文本在粘贴前已被其他程序读取，无法得知目标是否已读取，文本留在剪贴板"));
    TW_CHECK_EQ(clipboardText(), std::wstring(L"watched"));
}
