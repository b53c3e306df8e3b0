#pragma once

// What the benchmarks that start the real receiver share: waiting on the event loop, reading a
// process's CPU time from /proc, processes of the benchmark's own (ended by their process id), a
// private session bus, and the receiver's window on the X display.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace tidewick::bench {

// Ends the run: main reports it, and the processes started so far are ended on the way out.
struct Failure {
    QString what;
};
[[noreturn]] inline void fail(const QString& what) {
    throw Failure{what};
}

// Runs the event loop until done() holds or the time is up; wakes at least every pollMs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 50) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(pollMs);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString loadAverage() {
    return QString::fromLatin1(readFile(QStringLiteral("/proc/loadavg")).trimmed());
}

// User + system CPU time in nanoseconds from a /proc stat file (clock ticks).
inline qint64 statCpuNs(const QString& path) {
    const QByteArray stat = readFile(path);
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
    return ticks * (1'000'000'000 / sysconf(_SC_CLK_TCK));
}

// CPU time of one thread in nanoseconds: the scheduler's own count where the kernel offers it,
// else its clock ticks.
inline qint64 threadCpuNs(qint64 pid, qint64 tid) {
    const QString task = QStringLiteral("/proc/%1/task/%2/").arg(pid).arg(tid);
    const QByteArray schedstat = readFile(task + QStringLiteral("schedstat"));
    if (!schedstat.isEmpty()) {
        return schedstat.split(' ').first().toLongLong();
    }
    return statCpuNs(task + QStringLiteral("stat"));
}

// CPU time of the whole process, threads that ended included (clock ticks: fine over a burst).
inline qint64 processCpuNs(qint64 pid) {
    return statCpuNs(QStringLiteral("/proc/%1/stat").arg(pid));
}

inline double residentMb(qint64 pid) {
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Ends a process that this benchmark started, by its process id.
inline void endProcess(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A process of this benchmark's own, ended when it goes out of scope however the run ends.
class ChildProcess final : public QProcess {
public:
    ~ChildProcess() override { endProcess(*this); }
};

// A session bus of our own whose only service is the notification server (no service activation:
// no keyring, accessibility bus or portal starts on it).
class PrivateBus {
public:
    PrivateBus() {
        const QString config = _dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot write %1").arg(config));
        }
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                   _dir.path().toUtf8() +
                   "</listen>\n  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        file.close();
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(10000)) {
            fail(QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString());
        }
        if (!waitUntil([this] { return _daemon.canReadLine() || _daemon.state() != QProcess::Running; },
                       10000)) {
            fail(QStringLiteral("dbus-daemon printed no address"));
        }
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
        if (_address.isEmpty()) {
            fail(QStringLiteral("dbus-daemon: ") + QString::fromUtf8(_daemon.readAllStandardError()));
        }
    }
    const QString& address() const { return _address; }

private:
    QTemporaryDir _dir;
    ChildProcess _daemon;
    QString _address;
};

// Xlib's default handler of a failed request (a window gone meanwhile) ends the process, and with
// it the clean-up of the processes started here; a failed request shows as a failed grab instead.
inline int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The receiver's top-level window on the display: looked up by the process id that Qt sets on it.
class ReceiverWindow {
public:
    ReceiverWindow() : _display(XOpenDisplay(nullptr)) {
        if (!_display) {
            fail(QStringLiteral("cannot open the X display"));
        }
        XSetErrorHandler(ignoreXError);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(_display, &event, &error, &major, &minor)) {
            fail(QStringLiteral("the X display has no XTEST"));
        }
    }
    ~ReceiverWindow() { XCloseDisplay(_display); }
    ReceiverWindow(const ReceiverWindow&) = delete;
    ReceiverWindow& operator=(const ReceiverWindow&) = delete;

    bool find(qint64 pid) {
        const Atom pidAtom = XInternAtom(_display, "_NET_WM_PID", True);
        if (pidAtom == None) {
            return false;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(_display, DefaultRootWindow(_display), &root, &parent, &children, &count)) {
            return false;
        }
        _window = 0;
        for (unsigned int i = 0; i < count && !_window; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(_display, children[i], &attributes) ||
                attributes.map_state != IsViewable || attributes.width < 700) {
                continue;
            }
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data && items == 1 && format == 32 &&
                *reinterpret_cast<unsigned long*>(data) == quint64(pid)) {
                _window = children[i];
                _width = attributes.width;
                _height = attributes.height;
            }
            if (data) {
                XFree(data);
            }
        }
        if (children) {
            XFree(children);
        }
        return _window != 0;
    }

    // Gives the window the keyboard focus and types Ctrl+<digit>.
    void typeControlDigit(int digit) {
        XRaiseWindow(_display, _window);
        XSetInputFocus(_display, _window, RevertToPointerRoot, CurrentTime);
        XSync(_display, False);
        const KeyCode control = XKeysymToKeycode(_display, XK_Control_L);
        const KeyCode key = XKeysymToKeycode(_display, XK_0 + digit);
        XTestFakeKeyEvent(_display, control, True, CurrentTime);
        XTestFakeKeyEvent(_display, key, True, CurrentTime);
        XTestFakeKeyEvent(_display, key, False, CurrentTime);
        XTestFakeKeyEvent(_display, control, False, CurrentTime);
        XSync(_display, False);
    }

    // Asks the window to close, as its title bar's close button does (WM_DELETE_WINDOW).
    void requestClose() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = _window;
        event.xclient.message_type = XInternAtom(_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(_display, _window, False, NoEventMask, &event);
        XSync(_display, False);
    }

    // Whether the window found last is mapped on the screen now.
    bool mapped() {
        XWindowAttributes attributes{};
        return _window && XGetWindowAttributes(_display, _window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // Whether a system tray has taken the tray selection of the screen.
    bool trayPresent() {
        const Atom selection = XInternAtom(_display, "_NET_SYSTEM_TRAY_S0", False);
        return XGetSelectionOwner(_display, selection) != None;
    }

    QImage grab() {
        XImage* image = XGetImage(_display, _window, 0, 0, _width, _height, AllPlanes, ZPixmap);
        if (!image) {
            return {};
        }
        QImage copy;
        if (image->bits_per_pixel == 32) {
            copy = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                          image->bytes_per_line, QImage::Format_RGB32)
                       .copy();
        }
        XDestroyImage(image);
        return copy;
    }

private:
    Display* _display;
    Window _window = 0;
    int _width = 0;
    int _height = 0;
};

// Starts the receiver under test (TIDEWICK_RECEIVER_EXE measures another build's program, for
// before/after comparisons) with its profile in `profile` and the start-up probe on, and waits until
// it is ready with its session open (`sessionOpen`) and its window is on the display.
inline void startReceiver(ChildProcess& receiver, QProcessEnvironment env, const QString& profile,
                          const std::function<bool()>& sessionOpen, ReceiverWindow& window, int timeoutMs) {
    env.insert(QStringLiteral("TIDEWICK_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("USERPROFILE"), profile);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("TIDEWICK_SERVER"));
    receiver.setProcessEnvironment(env);
    auto probeLines = std::make_shared<QByteArray>();
    QObject::connect(&receiver, &QProcess::readyReadStandardOutput,
                     [&receiver, probeLines] { *probeLines += receiver.readAllStandardOutput(); });
    receiver.start(qEnvironmentVariable("TIDEWICK_RECEIVER_EXE", QStringLiteral(TIDEWICK_RECEIVER_EXE)), {});
    if (!receiver.waitForStarted(10000)) {
        fail(QStringLiteral("the receiver did not start: ") + receiver.errorString());
    }
    const bool up = waitUntil(
        [&] {
            return receiver.state() != QProcess::Running ||
                   (probeLines->contains("tidewick-probe ready") && sessionOpen());
        },
        timeoutMs);
    if (!up || receiver.state() != QProcess::Running) {
        fail(QStringLiteral("the receiver did not come up with its session: ") +
             QString::fromUtf8(receiver.readAllStandardError()));
    }
    if (!waitUntil([&] { return window.find(receiver.processId()); }, timeoutMs, 20)) {
        fail(QStringLiteral("the receiver's window is not on the display"));
    }
}

} // namespace tidewick::bench
