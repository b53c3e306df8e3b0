#include "platform/linux/x11_clipboard_restore.h"

#include "platform/delivery_delay.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <climits>

namespace tidewick {

namespace {

using namespace std::chrono_literals;

QClipboard* qtClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

// Targets that are no content of their own: meta targets, and the text's older encodings, which Qt
// serves again from the text.
bool skippedTarget(const QByteArray& name) {
    static const QList<QByteArray> skipped{"TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
                                           "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT",
                                           "STRING",  "COMPOUND_TEXT",    "UTF8_STRING",     "text/plain",
                                           "PIXMAP",  "BITMAP",           "DRAWABLE",        "COLORMAP"};
    return skipped.contains(name);
}

// Reads the CLIPBOARD of the display on its own connection (any thread), within `limit`.
class XlibClipboardReader {
public:
    enum class Got { Data, Refused, TimedOut, TooLarge };

    XlibClipboardReader(Display* display, std::chrono::milliseconds limit)
        : _display(display), _limit(limit.count()) {
        _clock.start();
        _clipboard = XInternAtom(display, "CLIPBOARD", False);
        _property = XInternAtom(display, "TIDEWICK_CLIPBOARD_COPY", False);
        _incr = XInternAtom(display, "INCR", False);
        _window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display, _window, PropertyChangeMask);
    }
    XlibClipboardReader(const XlibClipboardReader&) = delete;
    XlibClipboardReader& operator=(const XlibClipboardReader&) = delete;
    ~XlibClipboardReader() { XDestroyWindow(_display, _window); }

    bool hasOwner() const { return XGetSelectionOwner(_display, _clipboard) != None; }

    // The content of one target; format 32 data (atoms) as the raw longs' values in `atoms`.
    Got read(Atom target, QByteArray* bytes, std::vector<Atom>* atoms = nullptr) {
        XDeleteProperty(_display, _window, _property);
        XConvertSelection(_display, _clipboard, target, _property, _window, CurrentTime);
        XEvent event{};
        const bool notified = waitFor(&event, [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == _window &&
                   e.xselection.target == target;
        });
        if (!notified)
            return Got::TimedOut;
        if (event.xselection.property == None)
            return Got::Refused;
        Property first = take();
        if (!first.ok)
            return Got::Refused;
        if (first.type != _incr) {
            if (first.after > 0)
                return Got::TooLarge;
            if (first.format == 32 && atoms) {
                const auto* values = reinterpret_cast<const unsigned long*>(first.data.constData());
                for (size_t i = 0; i < size_t(first.data.size()) / sizeof(unsigned long); ++i)
                    atoms->push_back(Atom(values[i]));
                return Got::Data;
            }
            if (first.format != 8)
                return Got::Refused;
            *bytes = first.data;
            return _total += bytes->size(), _total > clipboardSnapshotMaxBytes ? Got::TooLarge : Got::Data;
        }
        // In pieces: each deletion of the property asks for the next; an empty piece ends it.
        bytes->clear();
        for (;;) {
            if (!waitFor(&event, [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == _window &&
                           e.xproperty.atom == _property && e.xproperty.state == PropertyNewValue;
                }))
                return Got::TimedOut;
            Property piece = take();
            if (!piece.ok || (piece.format != 8 && !piece.data.isEmpty()))
                return Got::Refused;
            if (piece.data.isEmpty())
                return Got::Data;
            bytes->append(piece.data);
            _total += piece.data.size();
            if (_total > clipboardSnapshotMaxBytes)
                return Got::TooLarge;
        }
    }

private:
    struct Property {
        bool ok = false;
        Atom type = None;
        int format = 0;
        unsigned long after = 0;
        QByteArray data;
    };

    // Reads the property and deletes it (which an incremental owner waits for).
    Property take() {
        Property p;
        unsigned long count = 0;
        unsigned char* data = nullptr;
        const long longs = long(clipboardSnapshotMaxBytes / 4 + 1);
        if (XGetWindowProperty(_display, _window, _property, 0, longs, True, AnyPropertyType, &p.type,
                               &p.format, &count, &p.after, &data) != Success)
            return p;
        p.ok = true;
        if (data) {
            const size_t unit = p.format == 32 ? sizeof(long) : p.format == 16 ? sizeof(short) : 1;
            p.data = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count * unit));
            XFree(data);
        }
        if (p.after > 0)
            XDeleteProperty(_display, _window, _property);
        return p;
    }

    template <typename Matches> bool waitFor(XEvent* event, Matches matches) {
        for (;;) {
            while (XPending(_display)) {
                XNextEvent(_display, event);
                if (matches(*event))
                    return true;
            }
            const qint64 left = _limit - _clock.elapsed();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(_display), POLLIN, 0};
            (void)poll(&fd, 1, int(left));
        }
    }

    Display* _display;
    qint64 _limit;
    QElapsedTimer _clock;
    Atom _clipboard = None, _property = None, _incr = None;
    Window _window = None;
    qsizetype _total = 0;
};

ClipboardSnapshotOutcome readWithXlib(const QByteArray& displayName, std::chrono::milliseconds limit) {
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return {std::nullopt, QStringLiteral("无法连接 X 显示服务器")};
    ClipboardSnapshotOutcome outcome;
    {
        XlibClipboardReader reader(display, limit);
        if (!reader.hasOwner()) {
            outcome.snapshot = ClipboardSnapshot{};
        } else {
            const auto failure = [limit](XlibClipboardReader::Got got) {
                return got == XlibClipboardReader::Got::TooLarge
                           ? QStringLiteral("原有内容超过 %1 MB").arg(clipboardSnapshotMaxBytes >> 20)
                           : QStringLiteral("原有内容未能在 %1 毫秒内读完").arg(limit.count());
            };
            QByteArray unused;
            std::vector<Atom> targets;
            const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
            auto got = reader.read(targetsAtom, &unused, &targets);
            if (got == XlibClipboardReader::Got::TimedOut || got == XlibClipboardReader::Got::TooLarge) {
                outcome.failure = failure(got);
            } else {
                ClipboardSnapshot snapshot;
                // The text from its best encoding; every other target under its own name.
                const auto has = [&](const char* name) {
                    const Atom atom = XInternAtom(display, name, True);
                    return atom != None && std::find(targets.begin(), targets.end(), atom) != targets.end();
                };
                for (const char* text : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"}) {
                    if (!has(text))
                        continue;
                    QByteArray bytes;
                    got = reader.read(XInternAtom(display, text, False), &bytes);
                    if (got == XlibClipboardReader::Got::Data) {
                        if (qstrcmp(text, "STRING") == 0)
                            bytes = QString::fromLatin1(bytes).toUtf8();
                        snapshot.formats.append({QStringLiteral("text/plain"), bytes});
                        break;
                    }
                    if (got != XlibClipboardReader::Got::Refused)
                        break;
                }
                for (const Atom target : targets) {
                    if (got == XlibClipboardReader::Got::TimedOut ||
                        got == XlibClipboardReader::Got::TooLarge)
                        break;
                    char* nameData = XGetAtomName(display, target);
                    const QByteArray name = nameData ? QByteArray(nameData) : QByteArray();
                    if (nameData)
                        XFree(nameData);
                    if (name.isEmpty() || skippedTarget(name))
                        continue;
                    QByteArray bytes;
                    got = reader.read(target, &bytes);
                    if (got == XlibClipboardReader::Got::Data)
                        snapshot.formats.append({QString::fromLatin1(name), bytes});
                }
                if (got == XlibClipboardReader::Got::TimedOut || got == XlibClipboardReader::Got::TooLarge)
                    outcome.failure = failure(got);
                else
                    outcome.snapshot = std::move(snapshot);
            }
        }
    }
    XCloseDisplay(display);
    return outcome;
}

} // namespace

QCoro::Task<ClipboardSnapshotOutcome> readX11Clipboard(QString displayName, std::chrono::milliseconds limit) {
    // Always over a connection of its own, also when this process holds the clipboard: Qt then serves
    // the questions on this event loop, which runs while the worker asks. (Qt's own reading of another
    // program's clipboard would wait on this thread, and a Qt that has not yet noticed losing the
    // clipboard would hand out exactly that reading.)
    auto outcome = std::make_shared<ClipboardSnapshotOutcome>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    QThread* worker = QThread::create([outcome, done, name = displayName.toLocal8Bit(), limit] {
        *outcome = readWithXlib(name, limit);
        done->store(true, std::memory_order_release);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // The worker ends by itself at the limit; a display that does not even take the connection is
    // waited for a moment longer, no more (the worker then ends on its own and nobody reads it).
    QElapsedTimer clock;
    clock.start();
    while (!done->load(std::memory_order_acquire)) {
        if (clock.elapsed() > limit.count() + 200)
            co_return ClipboardSnapshotOutcome{
                std::nullopt, QStringLiteral("原有内容未能在 %1 毫秒内读完").arg(limit.count())};
        co_await waitWithoutBlocking(5ms);
    }
    co_return *outcome;
}

QVariant WatchedMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    ++_reads;
    if (_onRead)
        QTimer::singleShot(0, [onRead = _onRead] { onRead(); }); // after the request was served
    return QMimeData::retrieveData(mimeType, type);
}

QMimeData* mimeDataOf(const ClipboardSnapshot& snapshot) {
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    return data;
}

ClipboardRestore::ClipboardRestore(QPointer<WatchedMimeData> ours, ClipboardSnapshot snapshot,
                                   qint64 deliveryId, std::function<void(bool warning, QString line)> note)
    : _ours(std::move(ours)), _snapshot(std::move(snapshot)), _deliveryId(deliveryId),
      _note(std::move(note)) {
    _limit.setSingleShot(true);
    _quiet.setSingleShot(true);
    connect(&_limit, &QTimer::timeout, this, [this] {
        if (_ours && _ours->reads() > 0)
            return; // read: the restore follows the reads
        finish(false,
               QStringLiteral("目标在 %1 秒内未读取文本，文本留在剪贴板").arg(readLimit.count() / 1000));
    });
    connect(&_quiet, &QTimer::timeout, this, &ClipboardRestore::restoreNow);
    if (_ours) {
        QPointer<ClipboardRestore> self(this);
        _ours->setOnRead([self] {
            if (self && !self->_finished)
                self->_quiet.start(quietPeriod);
        });
    }
    _limit.start(readLimit);
    if (_ours && _ours->reads() > 0)
        _quiet.start(quietPeriod);
}

ClipboardRestore::~ClipboardRestore() {
    if (_ours)
        _ours->setOnRead({});
}

bool ClipboardRestore::stillOurs() const {
    QClipboard* clipboard = qtClipboard();
    // mimeData() asks the display who owns the selection: this process's data only while we do.
    return _ours && clipboard && clipboard->ownsClipboard() &&
           clipboard->mimeData(QClipboard::Clipboard) == _ours.data();
}

std::optional<ClipboardSnapshot> ClipboardRestore::supersede(bool carry) {
    if (_finished)
        return std::nullopt;
    if (!stillOurs()) {
        finish(false, QStringLiteral("其间另有程序写入了剪贴板，未覆盖"));
        return std::nullopt;
    }
    if (carry) {
        _finished = true;
        _limit.stop();
        _quiet.stop();
        return _snapshot;
    }
    finish(false, QStringLiteral("新消息的文本已写入剪贴板"));
    return std::nullopt;
}

void ClipboardRestore::restoreNow() {
    if (_finished)
        return;
    if (!stillOurs()) {
        finish(false, QStringLiteral("其间另有程序写入了剪贴板，未覆盖"));
        return;
    }
    QClipboard* clipboard = qtClipboard();
    if (_snapshot.formats.isEmpty())
        clipboard->clear(QClipboard::Clipboard); // it held nothing before
    else
        clipboard->setMimeData(mimeDataOf(_snapshot), QClipboard::Clipboard);
    _finished = true;
    _limit.stop();
    if (_note)
        _note(false, QStringLiteral("剪贴板已恢复 delivery_id=%1（目标已读取文本，恢复 %2 种格式）")
                         .arg(_deliveryId)
                         .arg(_snapshot.formats.size()));
}

void ClipboardRestore::finish(bool warning, const QString& line) {
    _finished = true;
    _limit.stop();
    _quiet.stop();
    if (_note)
        _note(warning, QStringLiteral("剪贴板未恢复 delivery_id=%1：").arg(_deliveryId) + line);
}

} // namespace tidewick
