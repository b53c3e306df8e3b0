// The X11 delivery under Xvfb: a separate Qt program with a focused text field receives the text.
#include "platform/delivery_target.h"
#include "platform/linux/x11_delivery_processor.h"
#include "test_support.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace tidewick;

namespace {

// The paste target as a child process and the lines it reported.
class PasteTarget {
public:
    explicit PasteTarget(const QString& program = QStringLiteral(TIDEWICK_PASTE_TARGET)) {
        _process.setProgram(program);
        _process.setProcessEnvironment(tidewick::test::isolatedEnvironment(_home.path()));
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine())
                _lines.append(QString::fromUtf8(_process.readLine()).trimmed());
        });
        _process.start();
    }
    ~PasteTarget() {
        _process.kill();
        _process.waitForFinished(tidewick::test::kPatienceMs);
    }
    bool waitReady() {
        return QTest::qWaitFor([this] { return _lines.contains(QStringLiteral("READY")); },
                               tidewick::test::kPatienceMs);
    }
    // The last value reported with this kind ("TEXT", "ENTER"), once `expected` arrived or the time ran out.
    QString waitFor(const QString& kind, const QString& expected) {
        (void)QTest::qWaitFor([&] { return last(kind) == expected; }, tidewick::test::kPatienceMs);
        return last(kind);
    }
    QString last(const QString& kind) const {
        for (auto it = _lines.crbegin(); it != _lines.crend(); ++it) {
            if (it->startsWith(kind + QLatin1Char(' ')))
                return QString::fromUtf8(QByteArray::fromBase64(it->mid(kind.size() + 1).toLatin1()));
        }
        return {};
    }
    QStringList keys() const {
        QStringList keys;
        for (const QString& line : _lines) {
            if (line.startsWith(QStringLiteral("KEY ")))
                keys.append(line.mid(4));
        }
        return keys;
    }
    void clearLines() { _lines.clear(); }
    void kill() { _process.kill(); }
    // Calls `action` once, on the first line that starts with `kind`.
    void onFirst(const QString& kind, std::function<void()> action) {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput,
                         [this, kind, action, done = false]() mutable {
                             if (!done && std::any_of(_lines.cbegin(), _lines.cend(),
                                                      [&](const QString& l) { return l.startsWith(kind); })) {
                                 done = true;
                                 action();
                             }
                         });
    }

private:
    QTemporaryDir _home;
    QProcess _process;
    QStringList _lines;
};

DeliveryOptions options(const char* shortcut, bool autoEnter = false, bool manualCopy = false) {
    DeliveryOptions o;
    o.pasteShortcut = QString::fromLatin1(shortcut);
    o.autoEnter = autoEnter;
    o.manualCopy = manualCopy;
    return o;
}

DeliveryResult deliver(X11DeliveryProcessor& processor, const QString& text, const DeliveryOptions& o) {
    return test::runTask(processor.process(text, 42, o));
}

QString deliveryError(X11DeliveryProcessor& processor, const QString& text, const DeliveryOptions& o) {
    try {
        deliver(processor, text, o);
    } catch (const DeliveryException& e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

const QString chineseAndEmoji = QStringLiteral("你好，潮汐灯芯 😀🎉 ok");

// Takes a key symbol out of the display's keyboard map while it lives, so that no key code produces it.
class UnmappedKeysym {
public:
    UnmappedKeysym(Display* display, KeySym keysym) : _display(display) {
        int first = 0, last = 0;
        XDisplayKeycodes(display, &first, &last);
        KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &_perCode);
        for (int code = first; code <= last; ++code) {
            const KeySym* row = map + (code - first) * _perCode;
            if (std::find(row, row + _perCode, keysym) == row + _perCode)
                continue;
            _saved.push_back({code, std::vector<KeySym>(row, row + _perCode)});
            std::vector<KeySym> blank(size_t(_perCode), NoSymbol);
            XChangeKeyboardMapping(display, code, _perCode, blank.data(), 1);
        }
        XFree(map);
        XSync(display, False);
    }
    ~UnmappedKeysym() {
        for (auto& [code, row] : _saved)
            XChangeKeyboardMapping(_display, code, _perCode, row.data(), 1);
        XSync(_display, False);
    }
    UnmappedKeysym(const UnmappedKeysym&) = delete;
    UnmappedKeysym& operator=(const UnmappedKeysym&) = delete;
    bool removedAny() const { return !_saved.empty(); }

private:
    Display* _display;
    int _perCode = 0;
    std::vector<std::pair<int, std::vector<KeySym>>> _saved;
};

// The key codes the server reports as held down right now.
QList<int> keysDown(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    QList<int> down;
    for (int code = 0; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
            down.append(code);
    }
    return down;
}

class X11Delivery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under Xvfb with QT_QPA_PLATFORM=xcb";
        ASSERT_TRUE(target.waitReady());
    }
    PasteTarget target;
    X11DeliveryProcessor processor;
};

} // namespace

TEST_F(X11Delivery, FocusedFieldReceivesChineseAndEmojiWithCtrlV) {
    const DeliveryResult result = deliver(processor, chineseAndEmoji, options("ctrl_v"));
    EXPECT_EQ(target.waitFor(QStringLiteral("TEXT"), chineseAndEmoji), chineseAndEmoji);
    EXPECT_EQ(target.keys(), QStringList{QStringLiteral("Ctrl+V")});
    EXPECT_TRUE(result.clipboardWritten);
    EXPECT_FALSE(result.manualCopy);
    // X11 cannot tell whether the field is editable: the keys went out and the focus stays unconfirmed.
    EXPECT_TRUE(result.focusUncertain);
    EXPECT_EQ(result.detail, QStringLiteral("当前焦点控件不可确认可编辑 class=tidewick-paste-target"));
    EXPECT_EQ(target.last(QStringLiteral("ENTER")), QString());
}

TEST_F(X11Delivery, EnterFollowsThePasteWhenAsked) {
    const QString text = QStringLiteral("  前后空白保留 ");
    deliver(processor, text, options("ctrl_v", true));
    EXPECT_EQ(target.waitFor(QStringLiteral("ENTER"), text), text);
    EXPECT_EQ(target.keys(), (QStringList{QStringLiteral("Ctrl+V"), QStringLiteral("Return")}));
}

TEST_F(X11Delivery, WaitsBeforeTheChordAndEnterLetTheEventLoopRun) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    deliver(processor, QStringLiteral("等待"), options("ctrl_v", true));
    const qint64 elapsed = clock.elapsed();
    // 80 ms before the chord and 40 ms before Enter, spent in the event loop rather than asleep.
    EXPECT_GE(elapsed, 119);
    EXPECT_GE(ticks, 2); // at least one tick in each wait, even on a busy machine
}

TEST_F(X11Delivery, AnyOtherShortcutSendsCtrlShiftV) {
    for (const char* shortcut : {"ctrl_shift_v", "", "CTRL_V"}) {
        target.clearLines();
        deliver(processor, QStringLiteral("x"), options(shortcut));
        (void)QTest::qWaitFor([&] { return !target.keys().isEmpty(); }, tidewick::test::kPatienceMs);
        EXPECT_EQ(target.keys(), QStringList{QStringLiteral("Ctrl+Shift+V")}) << shortcut;
    }
}

TEST_F(X11Delivery, BlankTextTouchesNothing) {
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    for (const QString& blank : {QString(), QStringLiteral(" \t\r\n\u3000")}) {
        EXPECT_EQ(deliver(processor, blank, options("ctrl_v", true)), DeliveryResult{});
    }
    QTest::qWait(200);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
    EXPECT_TRUE(target.keys().isEmpty());
}

TEST_F(X11Delivery, ManualCopyWritesTheClipboardOnly) {
    const DeliveryResult result = deliver(processor, QStringLiteral(" 手动 "), options("ctrl_v", true, true));
    EXPECT_EQ(result, (DeliveryResult{true, true, false, QStringLiteral("手动粘贴模式")}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(" 手动 "));
    QTest::qWait(200);
    EXPECT_TRUE(target.keys().isEmpty());
}

TEST_F(X11Delivery, LargeTextAndNulCharacterReachTheClipboardUnchanged) {
    const QString large(1 << 20, QChar(0x5B57)); // one million characters
    const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    for (const QString& text : {large, withNul}) {
        EXPECT_TRUE(deliver(processor, text, options("ctrl_v", false, true)).clipboardWritten);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    }
}

TEST(X11DeliveryFailures, NoDisplayIsAClearError) {
    X11DeliveryProcessor processor(QStringLiteral(":987"));
    EXPECT_EQ(deliveryError(processor, QStringLiteral("x"), options("ctrl_v")),
              QStringLiteral("无法连接 X 显示服务器 DISPLAY=:987"));
    // Manual copy needs no keys and still works.
    EXPECT_TRUE(deliver(processor, QStringLiteral("x"), options("ctrl_v", false, true)).manualCopy);
}

TEST(X11DeliveryFailures, DisplayWithoutXTestIsAClearError) {
    QTemporaryDir home;
    QProcess xvfb;
    xvfb.setProcessEnvironment(tidewick::test::isolatedEnvironment(home.path()));
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-extension"), QStringLiteral("XTEST")});
    ASSERT_TRUE(xvfb.waitForReadyRead(tidewick::test::kPatienceMs));
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed();
    {
        X11DeliveryProcessor processor(display);
        EXPECT_EQ(deliveryError(processor, QStringLiteral("x"), options("ctrl_v")),
                  QStringLiteral("X 显示服务器不支持 XTEST 扩展，无法模拟按键"));
    }
    xvfb.terminate();
    xvfb.waitForFinished(tidewick::test::kPatienceMs);
}

TEST(X11DeliveryFailures, FailedKeyInTheChordLeavesNoKeyDown) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A key the keyboard map lacks fails the chord after the keys before it went down.
    struct Case {
        const char* shortcut;
        KeySym missing;
        QString error;
    } cases[] = {
        {"ctrl_shift_v", XK_v, QStringLiteral("模拟按键失败 keysym=v")}, // Ctrl and Shift are down
        {"ctrl_shift_v", XK_Shift_L, QStringLiteral("模拟按键失败 keysym=Shift_L")}, // Ctrl is down
        {"ctrl_v", XK_v, QStringLiteral("模拟按键失败 keysym=v")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(keysDown(display), QList<int>{});
        UnmappedKeysym unmapped(display, c.missing);
        ASSERT_TRUE(unmapped.removedAny());
        X11DeliveryProcessor processor; // its own connection reads the changed map
        EXPECT_EQ(deliveryError(processor, QStringLiteral("x"), options(c.shortcut, true)), c.error);
        // A round trip on the processor's connection: whatever it sent has reached the server.
        (void)processor.detectFocus();
        const QList<int> down = keysDown(display);
        EXPECT_EQ(down, QList<int>{}) << c.shortcut << " without " << XKeysymToString(c.missing);
        for (const int code : down) // leave the keyboard clean for the next case
            XTestFakeKeyEvent(display, unsigned(code), False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
}

TEST(X11DeliveryFailures, FocusWithoutAWindowIsReported) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    X11DeliveryProcessor processor;
    struct Case {
        Window focus;
        QString reason;
    } cases[] = {
        {None, QStringLiteral("当前没有前台窗口")},
        {PointerRoot, QStringLiteral("当前窗口内没有明确焦点控件")},
        {DefaultRootWindow(display), QStringLiteral("当前窗口内没有明确焦点控件")},
    };
    for (const Case& c : cases) {
        XSetInputFocus(display, c.focus, RevertToNone, CurrentTime);
        XSync(display, False);
        EXPECT_EQ(processor.detectFocus(), (X11FocusResult{false, c.reason}));
    }
    XCloseDisplay(display);
}

TEST(X11OwnWindow, OwnTextFieldIsKnownEditableAndReceivesThePaste) {
    QLineEdit field;
    field.resize(400, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.isActiveWindow() && field.hasFocus(); },
                                tidewick::test::kPatienceMs));

    X11DeliveryProcessor processor;
    EXPECT_EQ(processor.detectFocus(), (X11FocusResult{true, QStringLiteral("焦点控件可编辑 class=QLineEdit"),
                                                       QCoreApplication::applicationPid()}));
    const DeliveryResult result = deliver(processor, chineseAndEmoji, options("ctrl_v"));
    DeliveryResult expected{true, false, false, QStringLiteral("焦点控件可编辑 class=QLineEdit")};
    expected.pasteNote = QStringLiteral("按终端设置使用 Ctrl+V");
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == chineseAndEmoji; }, tidewick::test::kPatienceMs))
        << field.text().toStdString();

    // A read-only field takes no text: the verdict falls back to the window's class.
    field.setReadOnly(true);
    const X11FocusResult readOnly = processor.detectFocus();
    EXPECT_FALSE(readOnly.editable);
    EXPECT_TRUE(readOnly.reason.startsWith(QStringLiteral("当前焦点控件不可确认可编辑 class=")))
        << readOnly.reason.toStdString();
}

namespace {

// The whole keyboard map of the display.
std::vector<KeySym> keyboardMap(Display* display) {
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perCode);
    std::vector<KeySym> copy(map, map + (last - first + 1) * perCode);
    XFree(map);
    return copy;
}

// Runs a command to its end while the event loop runs (the clipboard owner is this process) and answers
// its standard output.
QByteArray runWhileServing(const QString& program, const QStringList& arguments) {
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(tidewick::test::isolatedEnvironment(home.path()));
    process.start(program, arguments);
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                tidewick::test::kPatienceMs));
    return process.readAllStandardOutput();
}

DeliveryOptions typing(bool autoEnter = false) {
    DeliveryOptions o = options("ctrl_v", autoEnter);
    o.typeText = true;
    return o;
}

class X11Typing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(target.waitReady());
    }
    void TearDown() override { XCloseDisplay(display); }
    Display* display = XOpenDisplay(nullptr);
    PasteTarget target{QStringLiteral(TIDEWICK_GTK_TARGET)};
    X11DeliveryProcessor processor;
};

} // namespace

TEST(X11Clipboard, ReceivedTextIsMarkedForClipboardManagersUnlessKept) {
    const QString xclip = QStringLiteral("xclip");
    const QStringList targets{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                              QStringLiteral("-t"), QStringLiteral("TARGETS")};
    X11DeliveryProcessor processor;
    DeliveryOptions o = options("ctrl_v", false, true);
    deliver(processor, QStringLiteral("验证码 123456"), o);
    const QByteArray offered = runWhileServing(xclip, targets);
    EXPECT_TRUE(offered.split('\n').contains("x-kde-passwordManagerHint")) << offered.toStdString();
    EXPECT_TRUE(offered.split('\n').contains("UTF8_STRING")) << offered.toStdString();
    EXPECT_EQ(runWhileServing(xclip, {QStringLiteral("-o"), QStringLiteral("-selection"),
                                      QStringLiteral("clipboard"), QStringLiteral("-t"),
                                      QStringLiteral("x-kde-passwordManagerHint")}),
              QByteArray("secret"));
    EXPECT_EQ(QString::fromUtf8(runWhileServing(
                  xclip, {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")})),
              QStringLiteral("验证码 123456"));

    o.keepOutOfClipboardHistory = false;
    deliver(processor, QStringLiteral("keep me"), o);
    const QByteArray plain = runWhileServing(xclip, targets);
    EXPECT_FALSE(plain.split('\n').contains("x-kde-passwordManagerHint")) << plain.toStdString();
    EXPECT_TRUE(plain.split('\n').contains("UTF8_STRING")) << plain.toStdString();
}

TEST_F(X11Delivery, HeldModifiersDoNotTurnThePasteIntoAnotherShortcut) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    struct Case {
        const char* name;
        KeySym held;
        int userLetsGoAfterMs; // negative: held until the delivery lets go of it
    } cases[] = {
        {"Alt held throughout", XK_Alt_L, -1},
        {"Shift let go during the wait", XK_Shift_L, 150},
        {"Super held throughout", XK_Super_L, -1},
    };
    QString field; // what the field holds: each case's text is pasted after the last one's
    for (const Case& c : cases) {
        target.clearLines();
        const KeyCode code = XKeysymToKeycode(display, c.held);
        ASSERT_NE(code, 0) << c.name;
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        if (c.userLetsGoAfterMs >= 0) {
            QTimer::singleShot(c.userLetsGoAfterMs, [&] {
                XTestFakeKeyEvent(display, code, False, CurrentTime);
                XSync(display, False);
            });
        }
        const QString text = QStringLiteral("修饰键 %1").arg(QString::fromLatin1(c.name));
        deliver(processor, text, options("ctrl_v"));
        field += text;
        EXPECT_EQ(target.waitFor(QStringLiteral("TEXT"), field), field) << c.name;
        EXPECT_TRUE(target.keys().contains(QStringLiteral("Ctrl+V")))
            << c.name << " " << target.keys().join(u',').toStdString();
        (void)processor.detectFocus(); // a round trip: whatever the processor sent has reached the server
        EXPECT_EQ(keysDown(display), QList<int>{}) << c.name;
    }
    XCloseDisplay(display);
}

TEST_F(X11Typing, ChineseEmojiAndLineBreaksAreTypedIntoAGtkTextViewAndTheMapIsRestored) {
    const std::vector<KeySym> before = keyboardMap(display);
    const QString text = QStringLiteral("Hello, World! 你好，潮汐灯芯 😀🎉\n第二行 ~|{}\r\n第三行\tÄé");
    const DeliveryResult result = deliver(processor, text, typing(true));
    // Line breaks arrive as line breaks (CR LF as one), Enter at the end as one more.
    const QString expected = QStringLiteral("Hello, World! 你好，潮汐灯芯 😀🎉\n第二行 ~|{}\n第三行\tÄé\n");
    EXPECT_EQ(target.waitFor(QStringLiteral("TEXT"), expected), expected);
    EXPECT_TRUE(result.clipboardWritten);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(keyboardMap(display), before);
    EXPECT_EQ(keysDown(display), QList<int>{});
}

TEST_F(X11Typing, ALongTextNeedsMoreSymbolsThanSpareKeysAndArrivesWhole) {
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QChar(0x4E00 + i * 7); // 300 different characters the layout lacks
    text += QStringLiteral("#shot");
    deliver(processor, text, typing());
    EXPECT_EQ(target.waitFor(QStringLiteral("TEXT"), text), text);
}

TEST_F(X11Typing, ANewMessageOrAClosedTargetStopsTheTypingWithAClearError) {
    const std::vector<KeySym> before = keyboardMap(display);
    const QString text(400, QChar(0x5B57));
    DeliveryOptions interrupted = typing();
    int asked = 0;
    interrupted.interrupted = [&] { return ++asked > 2 ? TypingStop::NewMessage : TypingStop::NotStopped; };
    try {
        deliver(processor, text, interrupted);
        ADD_FAILURE() << "no exception";
    } catch (const DeliveryException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("模拟键入被新消息打断，已输入 64/400 个字符；全文已在剪贴板"));
        EXPECT_EQ(e.manualPasteReason(), QString());
    }
    EXPECT_EQ(target.waitFor(QStringLiteral("TEXT"), text.left(64)), text.left(64));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // The target closes once the first characters arrived.
    target.clearLines();
    target.onFirst(QStringLiteral("TEXT"), [&] { target.kill(); });
    try {
        deliver(processor, QString(4000, QChar(0x5B57)), typing(true));
        ADD_FAILURE() << "no exception";
    } catch (const DeliveryException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("目标窗口已关闭或切换，模拟键入已停止，已输入 ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("/4000 个字符；全文已在剪贴板")))
            << e.message().toStdString();
        EXPECT_EQ(e.manualPasteReason(), QStringLiteral("目标窗口在键入中途关闭或切换，文本未输入完整。"));
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(4000, QChar(0x5B57)));
    EXPECT_EQ(keyboardMap(display), before);
    EXPECT_EQ(keysDown(display), QList<int>{});
}

namespace {

// A text field of this process in a window of its own: where keys would land when it takes the focus
// during a delivery meant for the target.
struct OtherField {
    OtherField() {
        field.resize(300, 40);
        field.move(400, 300);
        field.show();
        QObject::connect(&field, &QLineEdit::returnPressed, [this] { ++returns; });
        (void)QTest::qWaitForWindowExposed(&field, tidewick::test::kPatienceMs);
    }
    void takeFocus() {
        Display* display = XOpenDisplay(nullptr);
        XSetInputFocus(display, Window(field.winId()), RevertToParent, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
    QLineEdit field;
    int returns = 0;
};

QString manualPasteFailure(X11DeliveryProcessor& processor, const QString& text, const DeliveryOptions& o,
                           QString* reason) {
    try {
        deliver(processor, text, o);
    } catch (const DeliveryException& e) {
        *reason = e.manualPasteReason();
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST_F(X11Delivery, NoKeysGoToAWindowThatTookTheFocusDuringTheWait) {
    OtherField other;
    // The focus moves during the wait before the chord: no key at all.
    X11DeliveryProcessor slow(QString(),
                              DeliveryDelays{std::chrono::milliseconds(600), std::chrono::milliseconds(40)});
    QTimer::singleShot(150, [&] { other.takeFocus(); });
    QString reason;
    EXPECT_EQ(manualPasteFailure(slow, QStringLiteral("切换窗口"), options("ctrl_v", true), &reason),
              QString::fromUtf8(targetSwitchedError));
    EXPECT_EQ(reason, QString::fromUtf8(targetSwitchedReason));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("切换窗口"));
    QTest::qWait(300); // keys, had any been sent, would have arrived by now
    EXPECT_EQ(other.field.text(), QString());
    EXPECT_EQ(other.returns, 0);
    EXPECT_TRUE(target.keys().isEmpty());
}

TEST_F(X11Delivery, NoEnterGoesToAWindowThatTookTheFocusAfterThePaste) {
    OtherField other;
    X11DeliveryProcessor slowEnter(
        QString(), DeliveryDelays{std::chrono::milliseconds(80), std::chrono::milliseconds(1500)});
    target.onFirst(QStringLiteral("TEXT"), [&] { other.takeFocus(); });
    QString reason;
    EXPECT_EQ(manualPasteFailure(slowEnter, QStringLiteral("先粘贴"), options("ctrl_v", true), &reason),
              QString::fromUtf8(targetSwitchedBeforeEnterError));
    EXPECT_EQ(reason, QString::fromUtf8(targetSwitchedBeforeEnterReason));
    EXPECT_EQ(target.last(QStringLiteral("TEXT")), QStringLiteral("先粘贴"));
    QTest::qWait(300);
    EXPECT_EQ(other.returns, 0);
    EXPECT_EQ(target.keys(), QStringList{QStringLiteral("Ctrl+V")});
}

TEST_F(X11Delivery, NoKeysAfterTheEventLoopStalledForSeconds) {
    // Something else on the event loop holds it far past the 80 ms wait (a text laid out for minutes).
    QTimer::singleShot(10, [] { QThread::msleep(staleKeysMs + 500); });
    QString reason;
    EXPECT_EQ(manualPasteFailure(processor, QStringLiteral("迟到的按键"), options("ctrl_v", true), &reason),
              QString::fromUtf8(keysStaleError));
    EXPECT_EQ(reason, QString::fromUtf8(keysStaleReason));
    QTest::qWait(300);
    EXPECT_TRUE(target.keys().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("迟到的按键"));
}

namespace {

// Switches the display to the layouts us and ru while it lives, with the given group locked, and puts
// back the keyboard map it found.
class TwoGroupLayout {
public:
    explicit TwoGroupLayout(Display* display) : _display(display) {
        _saved.open();
        _saved.close();
        _ok = QProcess::execute(QStringLiteral("xkbcomp"),
                                {QStringLiteral("-w"), QStringLiteral("0"), QStringLiteral("-xkb"),
                                 qEnvironmentVariable("DISPLAY"), _saved.fileName()}) == 0 &&
              QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us,ru")}) == 0;
    }
    ~TwoGroupLayout() {
        XkbLockGroup(_display, XkbUseCoreKbd, 0);
        XSync(_display, False);
        QProcess::execute(QStringLiteral("xkbcomp"), {QStringLiteral("-w"), QStringLiteral("0"),
                                                      _saved.fileName(), qEnvironmentVariable("DISPLAY")});
    }
    bool ok() const { return _ok; }
    void lockGroup(int group) {
        XkbLockGroup(_display, XkbUseCoreKbd, unsigned(group));
        XSync(_display, False);
    }
    int activeGroup() {
        XkbStateRec state{};
        XkbGetState(_display, XkbUseCoreKbd, &state);
        return state.group;
    }

private:
    Display* _display;
    QTemporaryFile _saved;
    bool _ok = false;
};

} // namespace

TEST_F(X11Typing, TypesWithTheActiveLayoutGroupOfATwoGroupKeymap) {
    TwoGroupLayout layout(display);
    ASSERT_TRUE(layout.ok());
    QTest::qWait(300); // the target reads the new keyboard map
    QString field;
    // With the second group (ru) active, Latin letters are on no key of it; with the first, Cyrillic ones.
    for (const int group : {1, 0}) {
        layout.lockGroup(group);
        ASSERT_EQ(layout.activeGroup(), group);
        const QString text = QStringLiteral("Hello, World! Привет, мир; group %1\n").arg(group);
        deliver(processor, text, typing());
        field += text;
        ASSERT_EQ(target.waitFor(QStringLiteral("TEXT"), field), field) << "group " << group;
        EXPECT_EQ(layout.activeGroup(), group); // the typing leaves the user's layout as it was
    }
    EXPECT_EQ(keysDown(display), QList<int>{});
}
