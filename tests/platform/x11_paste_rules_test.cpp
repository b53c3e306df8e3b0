// The paste rules on X11, checked by the text that arrived: xterm (Shift+Insert with the PRIMARY
// selection), a VTE terminal (Ctrl+Shift+V although Ctrl+V is configured) and a GTK entry (the
// configured chord). Each terminal runs a shell that reads one line and writes it to a file.
#include "platform/linux/x11_delivery_processor.h"
#include "test_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

// The viewable top-level window whose WM_CLASS class is `className`, or None.
Window windowOfClass(Display* display, const QString& className) {
    Window root = DefaultRootWindow(display), parent = None, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            XWindowAttributes attributes{};
            if (hint.res_class && QString::fromLocal8Bit(hint.res_class) == className &&
                XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// A program whose window takes the text, and the file where what arrived ends up.
class Terminal {
public:
    // arguments: the program's arguments around the shell command it is to run.
    Terminal(const QString& program, const std::function<QStringList(const QString&)>& arguments) {
        _process.setProgram(program);
        _process.setArguments(arguments(reader()));
        QProcessEnvironment env = test::isolatedEnvironment(_home.path());
        env.insert(u"LANG"_s, u"C.UTF-8"_s);
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        env.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start();
    }
    ~Terminal() {
        _process.kill();
        _process.waitForFinished(test::kPatienceMs);
    }
    QString outputPath() const { return _home.filePath(u"arrived"_s); }
    // The shell command that writes the first line typed into the terminal to outputPath().
    QString reader() const {
        return u"IFS= read -r line; printf '%s' \"$line\" > '"_s + outputPath() + u"'; sleep 60"_s;
    }
    // Gives the keyboard focus to the window of this class once it is there.
    bool focus(Display* display, const QString& className) {
        return QTest::qWaitFor(
            [&] {
                const Window window = windowOfClass(display, className);
                if (window == None)
                    return false;
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XSync(display, False);
                Window now = None;
                int revert = 0;
                XGetInputFocus(display, &now, &revert);
                return now == window;
            },
            test::kPatienceMs);
    }
    QString arrived() {
        QString text;
        (void)QTest::qWaitFor(
            [&] {
                QFile file(outputPath());
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                text = QString::fromUtf8(file.readAll());
                return true;
            },
            test::kPatienceMs);
        return text;
    }

private:
    QTemporaryDir _home;
    QProcess _process;
};

DeliveryOptions pasteWithEnter(const QString& shortcut) {
    DeliveryOptions o;
    o.pasteShortcut = shortcut;
    o.autoEnter = true;
    o.pasteRules = builtInPasteRules();
    return o;
}

class X11PasteRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
    // The processor's own waits let a terminal that has just taken the focus settle.
    X11DeliveryProcessor processor;
};

} // namespace

TEST_F(X11PasteRules, TerminalsGetTheChordThatPastesThere) {
    struct Case {
        const char* name;
        QString program;
        QString className;
        QString option; // the terminal's option placed before -e
        QString configured;
        QString note;
    };
    const QString text = u"规则 rule ~$ 123"_s;
    const Case cases[] = {
        {"xterm", u"xterm"_s, u"XTerm"_s, u"-u8"_s, u"ctrl_v"_s,
         u"按规则 class=XTerm（内置）使用 Shift+Insert"_s},
        {"lxterminal (VTE)", u"lxterminal"_s, u"Lxterminal"_s, u"--no-remote"_s, u"ctrl_v"_s,
         u"按规则 class=Lxterminal（内置）使用 Ctrl+Shift+V"_s},
    };
    for (const Case& c : cases) {
        Terminal terminal(c.program, [&](const QString& reader) {
            return QStringList{c.option, u"-e"_s, u"sh"_s, u"-c"_s, reader};
        });
        ASSERT_TRUE(terminal.focus(display, c.className)) << c.name;
        QTest::qWait(300); // the shell inside starts reading
        // What the dialog's "添加前台程序…" would take for it.
        const PasteTarget front = processor.programInFront();
        EXPECT_EQ(front.windowClass, c.className) << c.name;
        EXPECT_EQ(front.executable, c.program) << c.name;
        const DeliveryResult result = test::runTask(processor.process(text, 1, pasteWithEnter(c.configured)));
        EXPECT_EQ(result.pasteNote, c.note) << c.name;
        EXPECT_EQ(terminal.arrived(), text) << c.name;
    }
}

// Without a rule for it, a GTK entry gets the configured chord.
TEST_F(X11PasteRules, AGtkEntryGetsTheConfiguredChord) {
    QTemporaryDir home;
    QProcess target;
    target.setProcessEnvironment(test::isolatedEnvironment(home.path()));
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {u"entry"_s});
    QStringList lines;
    QObject::connect(&target, &QProcess::readyReadStandardOutput, [&] {
        while (target.canReadLine())
            lines.append(QString::fromUtf8(target.readLine()).trimmed());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.contains(u"READY"_s); }, test::kPatienceMs));
    DeliveryOptions o = pasteWithEnter(u"ctrl_v"_s);
    o.autoEnter = false;
    const QString text = u"输入框 entry"_s;
    const DeliveryResult result = test::runTask(processor.process(text, 1, o));
    EXPECT_EQ(result.pasteNote, u"按终端设置使用 Ctrl+V"_s);
    const QString expected = u"TEXT "_s + QString::fromLatin1(text.toUtf8().toBase64());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.contains(expected); }, test::kPatienceMs))
        << lines.join(u' ').toStdString();
    target.kill();
    target.waitForFinished(test::kPatienceMs);
}
