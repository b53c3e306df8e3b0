// The clipboard given back after an auto-paste, under Xvfb: another program's copy in several formats,
// a GTK entry (editable on the accessibility bus, started by the test on its private session bus) that
// pastes our text over the display, xclip to look at what the clipboard offers.
#include "accessibility_bus_fixture.h"
#include "platform/linux/accessibility_focus.h"
#include "platform/linux/x11_clipboard_restore.h"
#include "platform/linux/x11_delivery_processor.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

using Child = test::ReportingChild;

// Another program's copy: text, HTML and a type of its own.
struct OtherCopy : Child {
    explicit OtherCopy(const QString& text) : Child(QStringLiteral(TIDEWICK_CLIPBOARD_OWNER), {text}) {}
};

// What xclip reads of the clipboard's target (the default: the text), while the event loop runs (the
// owner may be this process).
QByteArray clipboardTarget(const QString& target = {}) {
    QTemporaryDir home;
    QProcess xclip;
    xclip.setProcessEnvironment(test::isolatedEnvironment(home.path()));
    QStringList arguments{u"-o"_s, u"-selection"_s, u"clipboard"_s};
    if (!target.isEmpty())
        arguments << u"-t"_s << target;
    xclip.start(u"xclip"_s, arguments);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, test::kPatienceMs));
    return xclip.readAllStandardOutput();
}

using Notes = test::NoteLines;

DeliveryOptions restoring(Notes& notes, bool manualCopy = false) {
    DeliveryOptions o;
    o.pasteShortcut = u"ctrl_v"_s;
    o.manualCopy = manualCopy;
    o.restoreClipboard = true;
    o.restoreNote = notes.callback();
    return o;
}

void expectOtherCopy(const QString& text) {
    EXPECT_EQ(QString::fromUtf8(clipboardTarget()), text);
    const QList<QByteArray> targets = clipboardTarget(u"TARGETS"_s).split('\n');
    EXPECT_TRUE(targets.contains("text/html")) << clipboardTarget(u"TARGETS"_s).toStdString();
    EXPECT_TRUE(targets.contains("application/x-tidewick-test"));
    EXPECT_EQ(QString::fromUtf8(clipboardTarget(u"text/html"_s)), u"<b>"_s + text + u"</b>"_s);
    EXPECT_EQ(clipboardTarget(u"application/x-tidewick-test"_s), QByteArray("\x00\x01custom\xff", 9));
}

// With the accessibility bus of the session (at-spi2-core's launcher), so that a GTK entry is known
// editable.
class ClipboardRestoreTest : public test::AccessibilityBusTest {
protected:
    void SetUp() override {
        AccessibilityBusTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(test::runTask(focus->connectBus())) << focus->failure().toStdString();
    }
    // A GTK entry in front, once the bus knows it has the focus.
    void entryInFront(Child& entry) {
        ASSERT_TRUE(entry.waitFor(u"READY"_s));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return test::runTask(focus->query(entry.processId())).kind ==
                       AccessibleFocusVerdict::Kind::Editable;
            },
            test::kPatienceMs));
    }
    std::shared_ptr<AccessibilityFocus> focus = std::make_shared<AccessibilityFocus>();
};

} // namespace

TEST_F(ClipboardRestoreTest, TheTargetGetsOurTextThenTheOtherCopyComesBackInAllItsFormats) {
    OtherCopy copy(u"原来复制的内容 ✂"_s);
    ASSERT_TRUE(copy.waitFor(u"READY"_s));
    Child entry(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
    entryInFront(entry);

    Notes notes;
    X11DeliveryProcessor processor({}, {}, focus);
    const QString text = u"收到的文本 😀"_s;
    const DeliveryResult result = test::runTask(processor.process(text, 7, restoring(notes)));
    EXPECT_FALSE(result.focusUncertain) << result.detail.toStdString();
    // The target pasted ours, not the earlier content: the restore waited for its read.
    EXPECT_EQ(entry.waitForText(text), text);
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=7"_s)) << notes.lines.join(u'\n').toStdString();
    expectOtherCopy(u"原来复制的内容 ✂"_s);
    EXPECT_EQ(notes.lines.size(), 1) << notes.lines.join(u'\n').toStdString();

    // A second delivery gives back the same earlier content, not our first text.
    const QString second = u"第二条"_s;
    test::runTask(processor.process(second, 8, restoring(notes)));
    EXPECT_EQ(entry.waitForText(text + second), text + second);
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=8"_s));
    expectOtherCopy(u"原来复制的内容 ✂"_s);
}

TEST_F(ClipboardRestoreTest, ContentThisProcessCopiedComesBackToo) {
    // A copy of this process's own (a copy button): its event loop answers the reading meanwhile.
    auto* own = new QMimeData;
    own->setText(u"本程序复制的"_s);
    own->setHtml(u"<p>本程序复制的</p>"_s);
    QGuiApplication::clipboard()->setMimeData(own, QClipboard::Clipboard);
    Child entry(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
    entryInFront(entry);

    Notes notes;
    X11DeliveryProcessor processor({}, {}, focus);
    test::runTask(processor.process(u"新文本"_s, 4, restoring(notes)));
    EXPECT_EQ(entry.waitForText(u"新文本"_s), u"新文本"_s);
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=4"_s)) << notes.lines.join(u'\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(clipboardTarget()), u"本程序复制的"_s);
    EXPECT_EQ(QString::fromUtf8(clipboardTarget(u"text/html"_s)), u"<p>本程序复制的</p>"_s);
}

namespace {

// A clipboard owner of the test's own, served on this event loop, whose list of formats holds an
// atom that does not exist beside UTF8_STRING.
class BogusTargetsOwner {
public:
    BogusTargetsOwner() : _display(XOpenDisplay(nullptr)) {
        _window = XCreateSimpleWindow(_display, DefaultRootWindow(_display), 0, 0, 1, 1, 0, 0, 0);
        _targets = XInternAtom(_display, "TARGETS", False);
        _utf8 = XInternAtom(_display, "UTF8_STRING", False);
        XSetSelectionOwner(_display, XInternAtom(_display, "CLIPBOARD", False), _window, CurrentTime);
        XSync(_display, False);
        _notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(_display), QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { serve(); });
    }
    ~BogusTargetsOwner() {
        _notifier.reset();
        XCloseDisplay(_display);
    }
    BogusTargetsOwner(const BogusTargetsOwner&) = delete;
    BogusTargetsOwner& operator=(const BogusTargetsOwner&) = delete;

private:
    void serve() {
        while (XPending(_display)) {
            XEvent event;
            XNextEvent(_display, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property;
            if (request.target == _targets) {
                const long atoms[] = {long(_targets), long(_utf8), 0x1fffff00};
                XChangeProperty(_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms), 3);
            } else if (request.target == _utf8) {
                const QByteArray text = u"旧文本"_s.toUtf8();
                XChangeProperty(_display, request.requestor, request.property, _utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(_display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(_display);
        }
    }
    Display* _display;
    Window _window = None;
    Atom _targets = None, _utf8 = None;
    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace

TEST_F(ClipboardRestoreTest, AFormatListNamingNoAtomLosesOnlyThatEntry) {
    BogusTargetsOwner owner;
    Child entry(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
    entryInFront(entry);
    Notes notes;
    X11DeliveryProcessor processor({}, {}, focus);
    test::runTask(processor.process(u"新的"_s, 6, restoring(notes)));
    EXPECT_EQ(entry.waitForText(u"新的"_s), u"新的"_s);
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=6（目标已读取文本，恢复 1 种格式）"_s))
        << notes.lines.join(u'\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(clipboardTarget()), u"旧文本"_s);
}

TEST_F(ClipboardRestoreTest, NoRestoreInManualCopyModeNorAfterAnUnconfirmedPaste) {
    OtherCopy copy(u"旧"_s);
    ASSERT_TRUE(copy.waitFor(u"READY"_s));
    Child entry(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
    entryInFront(entry);
    struct Case {
        const char* name;
        bool withBus, manualCopy;
        QString note; // "" for none
    } cases[] = {
        {"manual copy", true, true, {}},
        {"no accessibility bus: uncertain", false, false,
         u"info:剪贴板未恢复 delivery_id=1：焦点控件未确认可编辑，文本留在剪贴板"_s},
    };
    for (const Case& c : cases) {
        Notes notes;
        X11DeliveryProcessor processor({}, {}, c.withBus ? focus : nullptr);
        const QString text = u"不恢复 "_s + QString::fromLatin1(c.name);
        test::runTask(processor.process(text, 1, restoring(notes, c.manualCopy)));
        QTest::qWait(int(ClipboardRestore::quietPeriod.count()) * 4);
        EXPECT_EQ(QString::fromUtf8(clipboardTarget()), text) << c.name;
        EXPECT_EQ(notes.lines, c.note.isEmpty() ? QStringList() : QStringList{c.note}) << c.name;
    }
}

TEST_F(ClipboardRestoreTest, AnOwnerThatNeverAnswersIsGivenUpOnAndThePasteGoesAhead) {
    // A client that takes the clipboard and never serves it.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
    XSync(display, False);
    Child entry(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
    entryInFront(entry);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    Notes notes;
    X11DeliveryProcessor processor({}, {}, focus);
    test::runTask(processor.process(u"照常粘贴"_s, 3, restoring(notes)));
    EXPECT_EQ(entry.waitForText(u"照常粘贴"_s), u"照常粘贴"_s);
    EXPECT_EQ(notes.lines,
              QStringList{u"warn:剪贴板未恢复 delivery_id=3：未能读取原有内容（原有内容未能在 250 "
                          u"毫秒内读完），文本留在剪贴板"_s});
    EXPECT_GE(ticks, 10); // the event loop ran while the owner was asked
    XCloseDisplay(display);
}

// The restore by itself: what counts as read, a copy in between, the bound.
class ArmedRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        ours = new WatchedMimeData;
        ours->setText(u"我们的文本"_s);
        QGuiApplication::clipboard()->setMimeData(ours, QClipboard::Clipboard);
        ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    }
    std::unique_ptr<ClipboardRestore> arm() {
        return std::make_unique<ClipboardRestore>(ours, before, 5, notes.callback());
    }
    QPointer<WatchedMimeData> ours;
    ClipboardSnapshot before{{{u"text/plain"_s, "之前"}, {u"text/html"_s, "<i>之前</i>"}}};
    Notes notes;
};

TEST_F(ArmedRestore, AReadByAnotherProgramOverTheDisplayBringsTheContentBack) {
    auto restore = arm();
    QTest::qWait(int(ClipboardRestore::quietPeriod.count()) * 2);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData(), ours.data()); // nothing read, nothing restored
    EXPECT_EQ(QString::fromUtf8(clipboardTarget()), u"我们的文本"_s);
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板已恢复 delivery_id=5（目标已读取文本，恢复 2 种格式）"_s));
    EXPECT_EQ(QString::fromUtf8(clipboardTarget()), u"之前"_s);
    EXPECT_EQ(QString::fromUtf8(clipboardTarget(u"text/html"_s)), u"<i>之前</i>"_s);
}

TEST_F(ArmedRestore, ACopyByAnotherProgramAfterTheReadIsNeverOverwritten) {
    auto restore = arm();
    (void)ours->text(); // the target's read
    // Another client takes the clipboard before the restore is due.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板未恢复 delivery_id=5：其间另有程序写入了剪贴板，未覆盖"_s))
        << notes.lines.join(u'\n').toStdString();
    EXPECT_EQ(XGetSelectionOwner(display, clipboard), window);
    XCloseDisplay(display);
}

TEST_F(ArmedRestore, NothingReadWithinTheBoundLeavesOurTextForGood) {
    auto restore = arm();
    ASSERT_TRUE(notes.waitFor(u"info:剪贴板未恢复 delivery_id=5：目标在 2 秒内未读取文本，文本留在剪贴板"_s));
    (void)ours->text(); // a late read changes nothing
    QTest::qWait(int(ClipboardRestore::quietPeriod.count()) * 3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"我们的文本"_s);
    EXPECT_EQ(notes.lines.size(), 1);
}
