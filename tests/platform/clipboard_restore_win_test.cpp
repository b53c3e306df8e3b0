// Windows: the receiver's delivery gives the clipboard back after an auto-paste into an edit box (its
// paste is the read that arms the restore), and leaves our text there whenever the paste was not one
// into a control known to take text.
#include "platform/desktop_delivery_processor.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

// Runs this thread's event loop for about `ms` milliseconds in slices of at most 10 ms. A plain
// sleep would not do: the target windows are made on this thread, so their messages, the paste
// among them, are dispatched only while it processes events.
void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Tests the condition first, then pumps in steps of 10 ms until it holds or the time is up. The
// last line evaluates it once more, so a change during the final step still counts. The condition
// can therefore run again after it was already true and must bear repetition.
bool waitUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        pump(10);
    return condition();
}

// Registering the same name again gives back the same number, so both format helpers can be called
// whenever the number is needed.
UINT htmlFormat() {
    return RegisterClipboardFormatW(L"HTML Format");
}
UINT customFormat() {
    return RegisterClipboardFormatW(L"Tidewick Test Sketch");
}
const std::string oldHtml = "Version:0.9\r\n<i>earlier</i>";
// The length is given because the first byte is zero: built from the pointer alone, the string
// would be empty. The two control bytes, the space and the six letters make 9.
const std::string oldCustom = std::string("\x00\x07 sketch", 9);

// Only one window or task can have the clipboard open at a time, so a refusal is retried up to 100
// times with 10 ms of event handling between, about a second in all. After true the caller must
// call CloseClipboard.
bool openClipboard() {
    for (int i = 0; i < 100; ++i) {
        if (OpenClipboard(nullptr))
            return true;
        pump(10);
    }
    return false;
}

// Needs the clipboard open. The block must be movable memory, and once SetClipboardData has taken
// it the system owns it, which is why it is not freed here.
void placeMemory(UINT format, const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    SetClipboardData(format, block);
}

// What the user had copied in another program: text, HTML and a type of that program's own.
void copyEarlierContent() {
    ASSERT_TRUE(openClipboard());
    // Drops the formats left from before, so that a leftover cannot pass for restored content.
    EmptyClipboard();
    const std::wstring text = L"earlier copy";
    // The size is in bytes and includes the terminator: 12 characters and the zero make 13 units
    // of 2 bytes, 26 in all.
    placeMemory(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    placeMemory(htmlFormat(), oldHtml.data(), oldHtml.size());
    placeMemory(customFormat(), oldCustom.data(), oldCustom.size());
    CloseClipboard();
}

// Gives an empty string when the format is absent, and also when the clipboard cannot be opened or
// the block not locked. The handle stays the clipboard's, so the bytes are copied out before it is
// closed.
std::string clipboardBytes(UINT format) {
    std::string bytes;
    if (!openClipboard())
        return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const void* p = GlobalLock(data)) {
            bytes.assign(static_cast<const char*>(p), GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

// The bytes include the terminator, so the text is cut at the first zero character: 26 bytes
// become 13 characters, of which the 12 of "earlier copy" remain.
QString clipboardText() {
    const std::string bytes = clipboardBytes(CF_UNICODETEXT);
    return QString::fromWCharArray(reinterpret_cast<const wchar_t*>(bytes.data()),
                                   qsizetype(bytes.size() / sizeof(wchar_t)))
        .section(QChar(0), 0, 0);
}

QString windowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return QString::fromWCharArray(text);
}

// A plain Win32 window in front, with an edit box and a button (the program's own Qt windows are
// not "Edit" controls).
class Target {
public:
    Target() {
        top = CreateWindowExW(0, L"STATIC", L"restore target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500,
                              200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10,
                               460, 30, top, nullptr, GetModuleHandleW(nullptr), nullptr);
        button = CreateWindowExW(0, L"Button", L"ok", WS_CHILD | WS_VISIBLE, 10, 60, 100, 30, top, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying the top window destroys its children, the edit box and the button, with it.
    ~Target() { DestroyWindow(top); }
    // Wine brings a window to the front through the X server: wait until it really is.
    bool focus(HWND control) {
        // Empties the box, so that windowText shows only what was pasted after this call.
        SetWindowTextW(edit, L"");
        return waitUntil([&] {
            // Each attempt asks for both again, then pumps before it looks, so that the change has
            // time to take effect. SetFocus and GetFocus work on the calling thread's own windows,
            // which these are.
            SetForegroundWindow(top);
            SetFocus(control);
            pump(20);
            return GetForegroundWindow() == top && GetFocus() == control;
        });
    }
    HWND top = nullptr;
    HWND edit = nullptr;
    HWND button = nullptr;
};

struct Notes {
    QStringList lines;
    // The function keeps a pointer to this object, so the Notes must stay alive and in place as
    // long as a delivery may still report.
    std::function<void(bool, QString)> sink() {
        return [this](bool, QString line) { lines.append(line); };
    }
};

DeliveryOptions restoring(Notes& notes) {
    DeliveryOptions options;
    options.pasteShortcut = u"ctrl_v"_s;
    options.keepOutOfClipboardHistory = true;
    options.restoreClipboard = true;
    options.restoreNote = notes.sink();
    return options;
}

} // namespace

TEST(WindowsClipboardRestore, TheDesktopCanRestore) {
    EXPECT_EQ(DesktopDeliveryProcessor().clipboardRestoreLimit(), QString());
}

TEST(WindowsClipboardRestore, AutoPasteIntoAnEditBoxGivesTheEarlierContentBackInAllFormats) {
    Target target;
    ASSERT_TRUE(target.focus(target.edit));
    copyEarlierContent();
    DesktopDeliveryProcessor processor;
    Notes notes;
    const DeliveryResult result = test::runTask(processor.process(u"received 你好"_s, 7, restoring(notes)));
    EXPECT_FALSE(result.focusUncertain);
    // The note may come after process() has finished, so the checks on the clipboard wait for it.
    ASSERT_TRUE(waitUntil([&] { return !notes.lines.isEmpty(); }));
    // Only the beginning is compared, because the note goes on after this text.
    EXPECT_TRUE(notes.lines.first().startsWith(u"剪贴板已恢复 delivery_id=7（目标已读取文本，恢复 "_s))
        << notes.lines.first().toStdString();
    EXPECT_EQ(windowText(target.edit), u"received 你好"_s);
    EXPECT_EQ(clipboardText(), u"earlier copy"_s);
    EXPECT_EQ(clipboardBytes(htmlFormat()), oldHtml);
    EXPECT_EQ(clipboardBytes(customFormat()), oldCustom);

    // Two deliveries in a row: the second gives back what the user had copied, not the first text.
    notes.lines.clear();
    ASSERT_TRUE(target.focus(target.edit));
    // There is no wait for a note between the two calls, so the second delivery may find the first
    // text still on the clipboard.
    test::runTask(processor.process(u"one"_s, 8, restoring(notes)));
    test::runTask(processor.process(u"two"_s, 9, restoring(notes)));
    ASSERT_TRUE(waitUntil(
        [&] { return notes.lines.size() >= 1 && notes.lines.last().contains(u"delivery_id=9"_s); }));
    EXPECT_TRUE(notes.lines.last().startsWith(u"剪贴板已恢复 delivery_id=9"_s))
        << notes.lines.last().toStdString();
    EXPECT_EQ(clipboardText(), u"earlier copy"_s);
    EXPECT_EQ(clipboardBytes(customFormat()), oldCustom);
}

TEST(WindowsClipboardRestore, TextStaysWhereThePasteWasNotIntoAControlKnownToTakeText) {
    struct Case {
        const char* name;
        bool focusButton;
        bool manualCopy;
        bool typeText;
        QString note; // "" for none
    };
    const Case cases[] = {
        {"button focused", true, false, false,
         u"剪贴板未恢复 delivery_id=3：焦点控件未确认可编辑，文本留在剪贴板"_s},
        {"manual copy", false, true, false, {}},
        {"typing", false, false, true, {}},
    };
    Target target;
    DesktopDeliveryProcessor processor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(target.focus(c.focusButton ? target.button : target.edit));
        copyEarlierContent();
        Notes notes;
        DeliveryOptions options = restoring(notes);
        options.manualCopy = c.manualCopy;
        options.typeText = c.typeText;
        test::runTask(processor.process(u"stays"_s, 3, options));
        pump(2500); // past the read limit: nothing comes back late
        // The whole list is compared, so a second note fails the case as well. Only the focused
        // button is expected to give one; manual copy and typing stay silent.
        EXPECT_EQ(notes.lines, c.note.isEmpty() ? QStringList() : QStringList{c.note});
        EXPECT_EQ(clipboardText(), u"stays"_s);
        // copyEarlierContent put this format there, so its absence shows that the delivery
        // replaced the earlier content and that nothing brought it back.
        EXPECT_EQ(clipboardBytes(customFormat()), std::string());
    }
}
