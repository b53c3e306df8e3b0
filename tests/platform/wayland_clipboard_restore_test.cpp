// The clipboard given back after an auto-paste on a wlroots compositor: a headless sway, the user's
// earlier copy made with wl-copy, a GTK entry in front (editable on the accessibility bus, started by
// the test on its private session bus) and wl-paste as the target's read and to look at what the
// clipboard offers. (GTK's entry on a headless sway takes the keys but pastes nothing, from any
// wl-copy, so the read is the test's own.) The test runs under scripts/with-dbus, with-xvfb and
// with-sway.
#include "accessibility_bus_fixture.h"
#include "platform/desktop_delivery_processor.h"
#include "platform/linux/accessibility_focus.h"
#include "platform/linux/wayland_clipboard_restore.h"
#include "platform/linux/wayland_delivery_processor.h"
#include "test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

// wl-paste on the test's compositor: the output of one run, or nothing when it failed.
std::optional<QByteArray> wlPaste(const QStringList& arguments) {
    QProcess paste;
    paste.start(u"wl-paste"_s, arguments);
    if (!paste.waitForFinished(test::kPatienceMs) || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}
QStringList offeredTypes() {
    return QString::fromUtf8(wlPaste({u"--list-types"_s}).value_or(QByteArray()))
        .split(u'\n', Qt::SkipEmptyParts);
}
QByteArray offered(const QString& type) {
    return wlPaste({u"--no-newline"_s, u"--type"_s, type}).value_or("<nothing>");
}
// Another program's copy, as the user makes one.
void copyAsAnotherProgram(const QString& type, const QByteArray& bytes) {
    QProcess copy;
    copy.start(u"wl-copy"_s, {u"--type"_s, type});
    copy.write(bytes);
    copy.closeWriteChannel();
    ASSERT_TRUE(copy.waitForFinished(test::kPatienceMs));
    ASSERT_EQ(copy.exitCode(), 0);
}

using Notes = test::NoteLines;

// A GTK window on the compositor with a focused entry ("entry") or a focused button ("button").
class GtkTarget {
public:
    explicit GtkTarget(const QString& mode) {
        QProcessEnvironment environment = test::isolatedEnvironment(_home.path());
        environment.insert(u"GDK_BACKEND"_s, u"wayland"_s);
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.start(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {mode});
    }
    ~GtkTarget() {
        _process.kill();
        _process.waitForFinished(test::kPatienceMs);
    }

private:
    QTemporaryDir _home;
    QProcess _process;
};

class WaylandClipboardRestoreTest : public test::AccessibilityBusTest {
protected:
    void SetUp() override {
        if (const QString why = qEnvironmentVariable("TIDEWICK_SWAY_UNAVAILABLE"); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        for (const char* tool : {"wtype", "wl-copy", "wl-paste"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
        ASSERT_NO_FATAL_FAILURE(expectBus());
        ASSERT_TRUE(test::runTask(focus->connectBus())) << focus->failure().toStdString();
        // A headless sway has no keyboard, and a window without one never hears of its focus: a
        // virtual keyboard that stays for the test, pressing nothing.
        _keyboard.start(u"wtype"_s, {u"-s"_s, u"600000"_s});
        ASSERT_TRUE(_keyboard.waitForStarted(test::kPatienceMs));
    }
    void TearDown() override {
        if (_keyboard.state() != QProcess::NotRunning) {
            _keyboard.kill();
            _keyboard.waitForFinished(test::kPatienceMs);
        }
    }
    // The bus knows that a control of this kind has the focus.
    void inFront(AccessibleFocusVerdict::Kind kind) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return test::runTask(focus->query()).kind == kind; }, test::kPatienceMs));
    }
    WaylandDeliveryProcessor::Settings settings() const {
        WaylandDeliveryProcessor::Settings s;
        s.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
        s.delays = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        s.accessibility = focus;
        return s;
    }
    static DeliveryOptions restoring(Notes& notes, const QString& chord = u"ctrl_v"_s) {
        DeliveryOptions o;
        o.pasteShortcut = chord;
        o.restoreClipboard = true;
        o.restoreNote = notes.callback();
        return o;
    }

    QProcess _keyboard;
    std::shared_ptr<AccessibilityFocus> focus = std::make_shared<AccessibilityFocus>();
};

// The user's earlier copy: a text type, which wl-copy offers under the text aliases too.
const QByteArray earlier = "<b>原来复制的</b> ✂";

} // namespace

TEST_F(WaylandClipboardRestoreTest, TheTargetPastesOursThenTheEarlierCopyIsBackInAllItsTypes) {
    copyAsAnotherProgram(u"text/html"_s, earlier);
    const QStringList types = offeredTypes();
    ASSERT_TRUE(types.contains(u"text/html"_s) && types.contains(u"text/plain"_s))
        << types.join(u' ').toStdString();
    GtkTarget entry(u"entry"_s);
    inFront(AccessibleFocusVerdict::Kind::Editable);

    WaylandDeliveryProcessor processor(settings());
    EXPECT_EQ(processor.clipboardRestoreLimit(), QString());
    Notes notes;
    const QString text = u"收到的文本 😀"_s;
    const DeliveryResult result = test::runTask(processor.process(text, 7, restoring(notes)));
    EXPECT_FALSE(result.focusUncertain) << result.detail.toStdString();
    // The target's read gets ours, not the earlier copy: the restore waits for it.
    EXPECT_EQ(offered(u"text/plain;charset=utf-8"_s), text.toUtf8()) << notes.all();
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=7（目标已读取文本，恢复 6 种格式）"_s))
        << notes.all();
    EXPECT_EQ(notes.lines.size(), 1) << notes.all();
    EXPECT_EQ(offeredTypes(), types);
    for (const QString& type : types)
        EXPECT_EQ(offered(type), earlier) << type.toStdString();

    // A second delivery gives back the same earlier copy, not our first text.
    const QString second = u"第二条"_s;
    test::runTask(processor.process(second, 8, restoring(notes)));
    EXPECT_EQ(offered(u"text/plain"_s), second.toUtf8());
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=8"_s)) << notes.all();
    EXPECT_EQ(offered(u"text/html"_s), earlier);
}

// Our text stays, readable as often as wanted, where nothing is to be given back: no read within the
// limit, or a focused control that takes no text.
TEST_F(WaylandClipboardRestoreTest, OurTextStaysWhenNothingReadItOrTheFocusTakesNoText) {
    const struct {
        const char* mode;
        QString chord;
        AccessibleFocusVerdict::Kind verdict;
        QString note;
    } cases[] = {
        {"entry", u"ctrl_v"_s, AccessibleFocusVerdict::Kind::Editable,
         u"info:剪贴板未恢复 delivery_id=9：目标在 2 秒内未读取文本，文本留在剪贴板"_s},
        {"button", u"ctrl_v"_s, AccessibleFocusVerdict::Kind::NotEditable,
         u"info:剪贴板未恢复 delivery_id=9：焦点控件未确认可编辑，文本留在剪贴板"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        copyAsAnotherProgram(u"text/plain;charset=utf-8"_s, earlier);
        GtkTarget target(QString::fromLatin1(c.mode));
        inFront(c.verdict);
        WaylandDeliveryProcessor processor(settings());
        Notes notes;
        const QString text = u"没人读取"_s;
        test::runTask(processor.process(text, 9, restoring(notes, c.chord)));
        ASSERT_TRUE(notes.waitFor(c.note)) << notes.all();
        QTest::qWait(int(WaylandClipboardRestore::readLimit.count()) + 300);
        EXPECT_EQ(notes.lines.size(), 1) << notes.all();
        EXPECT_EQ(offered(u"text/plain;charset=utf-8"_s), text.toUtf8());
        EXPECT_EQ(offered(u"text/plain;charset=utf-8"_s), text.toUtf8()); // not a paste-once copy
    }
}

TEST_F(WaylandClipboardRestoreTest, ACopyInBetweenIsNeverOverwritten) {
    copyAsAnotherProgram(u"text/plain;charset=utf-8"_s, earlier);
    GtkTarget entry(u"entry"_s);
    inFront(AccessibleFocusVerdict::Kind::Editable);
    WaylandDeliveryProcessor processor(settings());
    Notes notes;
    test::runTask(processor.process(u"等待读取"_s, 10, restoring(notes)));
    copyAsAnotherProgram(u"text/plain"_s, "其间复制的");
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板未恢复 delivery_id=10：其间另有程序写入了剪贴板，未覆盖"_s))
        << notes.all();
    QTest::qWait(int(WaylandClipboardRestore::readLimit.count()) + 300);
    EXPECT_EQ(notes.lines.size(), 1) << notes.all();
    EXPECT_EQ(offered(u"text/plain"_s), QByteArray("其间复制的"));
}

TEST_F(WaylandClipboardRestoreTest, ManualCopyLeavesTheTextAndSaysNothing) {
    copyAsAnotherProgram(u"text/plain;charset=utf-8"_s, earlier);
    WaylandDeliveryProcessor processor(settings());
    Notes notes;
    DeliveryOptions options = restoring(notes);
    options.manualCopy = true;
    test::runTask(processor.process(u"手动粘贴"_s, 11, options));
    QTest::qWait(int(WaylandClipboardRestore::readLimit.count()) + 300);
    EXPECT_EQ(offered(u"text/plain;charset=utf-8"_s), QByteArray("手动粘贴"));
    EXPECT_EQ(offered(u"text/plain;charset=utf-8"_s), QByteArray("手动粘贴"));
    EXPECT_TRUE(notes.lines.isEmpty()) << notes.all();
}

// One wl-copy offers one type (and, for a text type, the text aliases): the one that brings back the
// most of the earlier copy, counting aliases only where their bytes are the same.
TEST(WaylandRestoreChoice, TheTypeThatBringsBackMostOfTheCopy) {
    const QByteArray html = "<p>a</p>", plain = "a";
    const struct {
        const char* what;
        ClipboardSnapshot snapshot;
        QString type;
        qsizetype leftOut;
    } cases[] = {
        {"text from wl-copy",
         {{{u"text/plain"_s, plain}, {u"text/plain;charset=utf-8"_s, plain}, {u"UTF8_STRING"_s, plain}}},
         u"text/plain;charset=utf-8"_s,
         0},
        {"html from wl-copy, aliases alike",
         {{{u"text/html"_s, html}, {u"text/plain"_s, html}, {u"STRING"_s, html}}},
         u"text/html"_s,
         0},
        {"a page's html and text",
         {{{u"text/html"_s, html}, {u"text/plain"_s, plain}, {u"UTF8_STRING"_s, plain}}},
         u"text/plain"_s,
         1},
        {"an image and its name",
         {{{u"image/png"_s, "\x89PNG"}, {u"text/plain"_s, plain}}},
         u"text/plain"_s,
         1},
        {"an image only", {{{u"image/png"_s, "\x89PNG"}}}, u"image/png"_s, 0},
        {"nothing", {}, QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WaylandRestoreChoice choice = waylandRestoreChoice(c.snapshot);
        EXPECT_EQ(choice.type, c.type);
        EXPECT_EQ(choice.leftOut, c.leftOut);
    }
}

TEST(WaylandRestoreLimit, OnlyAWlrootsSessionWithTheToolsCanGiveTheClipboardBack) {
    if (const QString why = qEnvironmentVariable("TIDEWICK_SWAY_UNAVAILABLE"); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcessEnvironment environment;
    environment.insert(u"WAYLAND_DISPLAY"_s, qEnvironmentVariable("WAYLAND_DISPLAY"));
    DesktopDeliveryProcessor desktop(DesktopEnvironment::fromEnvironment(environment));
    EXPECT_EQ(desktop.clipboardRestoreLimit(), QString());
    environment.insert(u"WAYLAND_DISPLAY"_s, u"/nonexistent/wayland-9"_s);
    DesktopDeliveryProcessor elsewhere(DesktopEnvironment::fromEnvironment(environment));
    EXPECT_EQ(elsewhere.clipboardRestoreLimit(), u"此桌面上无法得知目标何时读取了文本，文本留在剪贴板"_s);
}
