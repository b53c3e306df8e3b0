/*
 * Copies the content of an X display's CLIPBOARD before a delivery overwrites it, and puts the
 * copy back once the delivered text has been pasted. readX11Clipboard() starts a worker that lets
 * one ClipboardReader fetch the list of targets and then their bytes, against one shared deadline
 * and size budget, into a snapshot. WatchedMimeData counts the reads of our text and wakes
 * ClipboardRestore, whose two timers decide between restoreNow() and finish(). Whichever ending
 * comes first sets _finished, which holds off the others.
 */
#include "platform/linux/x11_clipboard_restore.h"

#include "platform/clipboard_restore_notes.h"
#include "platform/delivery_delay.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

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
    // The last four answer with the id of a server resource, not with content.
    static const QList<QByteArray> skipped{"TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
                                           "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT",
                                           "STRING",  "COMPOUND_TEXT",    "UTF8_STRING",     "text/plain",
                                           "PIXMAP",  "BITMAP",           "DRAWABLE",        "COLORMAP"};
    return skipped.contains(name);
}

// Reads the CLIPBOARD of the display on a connection of its own (any thread), within `limit`. It
// speaks xcb, where a failed request (a target that names no atom, from another program's list) is
// an answer rather than Xlib's process-wide error handler, whose default ends the process.
class ClipboardReader {
public:
    enum class Got { Data, Refused, TimedOut, TooLarge };

    ClipboardReader(xcb_connection_t* connection, xcb_window_t root, std::chrono::milliseconds limit)
        : _c(connection), _limit(limit.count()) {
        _clock.start();
        _clipboard = atom("CLIPBOARD");
        _property = atom("TIDEWICK_CLIPBOARD_COPY");
        _incr = atom("INCR");
        _window = xcb_generate_id(_c);
        // Without property events on this window, read() would not learn of the pieces of an
        // incremental transfer. The window is never mapped; it is there to receive the answers.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(_c, XCB_COPY_FROM_PARENT, _window, root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(_c);
    }
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;
    ~ClipboardReader() {
        xcb_destroy_window(_c, _window);
        xcb_flush(_c);
    }

    xcb_atom_t atom(const char* name, bool onlyIfExists = false) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            _c, xcb_intern_atom(_c, onlyIfExists ? 1 : 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }
    QByteArray atomName(xcb_atom_t atom) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(_c, xcb_get_atom_name(_c, atom), nullptr);
        if (!reply)
            return {};
        const QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        free(reply);
        return name;
    }

    bool hasOwner() {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(_c, xcb_get_selection_owner(_c, _clipboard), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        free(reply);
        return owned;
    }

    // The content of one target; format 32 data (atoms) in `atoms` where asked for.
    Got read(xcb_atom_t target, QByteArray* bytes, std::vector<xcb_atom_t>* atoms = nullptr) {
        // A leftover from a request that was given up must not be taken for the answer to this
        // one.
        xcb_delete_property(_c, _window, _property);
        xcb_convert_selection(_c, _window, _clipboard, target, _property, XCB_CURRENT_TIME);
        xcb_flush(_c);
        xcb_atom_t answered = XCB_NONE;
        const bool notified = waitFor([&](const xcb_generic_event_t* e) {
            // The owner sends this event with SendEvent, which sets the top bit of the type; the
            // mask removes it.
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            // A late answer to an earlier request names another target and is passed over.
            if (n->requestor != _window || n->target != target)
                return false;
            answered = n->property;
            return true;
        });
        if (!notified)
            return Got::TimedOut;
        if (answered == XCB_NONE)
            return Got::Refused;
        Property first = take();
        if (!first.ok)
            return Got::Refused;
        if (first.type != _incr) {
            // take() asks for 64 MiB / 4 + 1 = 16777217 units of four bytes, so bytes still left
            // over mean that this property alone exceeds the limit.
            if (first.after > 0)
                return Got::TooLarge;
            // xcb packs format 32 values in four bytes each, unlike Xlib, which widens them to
            // long: 12 bytes are three atoms.
            if (first.format == 32 && atoms) {
                const auto* values = reinterpret_cast<const uint32_t*>(first.data.constData());
                for (qsizetype i = 0; i < first.data.size() / 4; ++i)
                    atoms->push_back(values[i]);
                return Got::Data;
            }
            if (first.format != 8)
                return Got::Refused;
            *bytes = first.data;
            // The sum runs over the reader's whole life: after a 40 MiB image, a 30 MiB target
            // makes 70 and returns TooLarge, though it would fit alone.
            _total += bytes->size();
            return _total > clipboardSnapshotMaxBytes ? Got::TooLarge : Got::Data;
        }
        // In pieces: each deletion of the property asks for the next; an empty piece ends it.
        bytes->clear();
        // take() above deleted the INCR marker, which tells the owner to begin. The notice of the
        // marker itself came before the selection notice, so the first waitFor() has already
        // dropped it and the next new value is a real piece.
        for (;;) {
            if (!waitFor([&](const xcb_generic_event_t* e) {
                    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* n = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                    // Our own deletions raise the same event with another state, hence the check
                    // for a new value.
                    return n->window == _window && n->atom == _property && n->state == XCB_PROPERTY_NEW_VALUE;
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
        xcb_atom_t type = XCB_NONE;
        int format = 0;
        uint32_t after = 0;
        QByteArray data;
    };

    // Reads the property and deletes it (which an incremental owner waits for).
    Property take() {
        Property p;
        const uint32_t longs = uint32_t(clipboardSnapshotMaxBytes / 4 + 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            _c, xcb_get_property(_c, 1, _window, _property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr);
        if (!reply)
            return p;
        p.ok = true;
        p.type = reply->type;
        p.format = reply->format;
        p.after = reply->bytes_after;
        p.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                            xcb_get_property_value_length(reply));
        free(reply);
        // The delete flag of the request takes effect only when the property was fetched to its
        // end; a longer one has to go by a request of its own.
        if (p.after > 0) {
            xcb_delete_property(_c, _window, _property);
            xcb_flush(_c);
        }
        return p;
    }

    // Hands events to `matches` until it accepts one, and discards those it turns down, so a wait
    // must accept whatever the caller still needs. The deadline is counted from the constructor,
    // not from this call: with a limit of 1000 ms and 900 used, 100 remain. Returns false at the
    // deadline or when the connection broke.
    template <typename Matches> bool waitFor(Matches matches) {
        for (;;) {
            // The queue comes first: waiting for a reply may already have read events off the
            // socket, and poll() would not wake for those.
            while (xcb_generic_event_t* event = xcb_poll_for_event(_c)) {
                const bool found = matches(event);
                free(event);
                if (found)
                    return true;
            }
            if (xcb_connection_has_error(_c))
                return false;
            const qint64 left = _limit - _clock.elapsed();
            if (left <= 0)
                return false;
            pollfd fd{xcb_get_file_descriptor(_c), POLLIN, 0};
            (void)poll(&fd, 1, int(left));
        }
    }

    xcb_connection_t* _c;
    qint64 _limit;
    QElapsedTimer _clock;
    xcb_atom_t _clipboard = XCB_NONE, _property = XCB_NONE, _incr = XCB_NONE;
    xcb_window_t _window = XCB_NONE;
    qsizetype _total = 0;
};

ClipboardSnapshotOutcome readOnOwnConnection(const QByteArray& displayName, std::chrono::milliseconds limit) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // xcb_connect() does not return null: a failed connection is an object too, and has to be
    // disconnected like a good one.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {std::nullopt, QStringLiteral("无法连接 X 显示服务器")};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A display named ":0.1" gives screenNumber 1: one step, to the second root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    ClipboardSnapshotOutcome outcome;
    if (screens.rem > 0) {
        using Got = ClipboardReader::Got;
        // Lives in this block so that its destructor, which sends requests, runs before
        // xcb_disconnect().
        ClipboardReader reader(connection, screens.data->root, limit);
        const auto failure = [limit](Got got) {
            return got == Got::TooLarge
                       ? QStringLiteral("原有内容超过 %1 MB").arg(clipboardSnapshotMaxBytes >> 20)
                       : QStringLiteral("原有内容未能在 %1 毫秒内读完").arg(limit.count());
        };
        if (!reader.hasOwner()) {
            // An empty snapshot is a success, not a failure: nothing was there, and restoreNow()
            // will clear the clipboard.
            outcome.snapshot = ClipboardSnapshot{};
        } else {
            QByteArray unused;
            std::vector<xcb_atom_t> targets;
            Got got = reader.read(reader.atom("TARGETS"), &unused, &targets);
            // `got` is captured by reference, so each call judges the latest read. A refused
            // target does not stop the loops: that format is left out and the next one is tried.
            const auto stopped = [&] { return got == Got::TimedOut || got == Got::TooLarge; };
            // An owner that names no formats: nothing could be given back.
            const bool unlisted = got == Got::Refused;
            ClipboardSnapshot snapshot;
            // The text from its best encoding; every other target under its own name.
            for (const char* text : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"}) {
                if (unlisted || stopped())
                    break;
                const xcb_atom_t atom = reader.atom(text, true);
                if (atom == XCB_NONE || std::find(targets.begin(), targets.end(), atom) == targets.end())
                    continue;
                QByteArray bytes;
                got = reader.read(atom, &bytes);
                if (got == Got::Data) {
                    // STRING is Latin-1: the byte E9 (é) becomes C3 A9.
                    if (qstrcmp(text, "STRING") == 0)
                        bytes = QString::fromLatin1(bytes).toUtf8();
                    snapshot.formats.append({QStringLiteral("text/plain"), bytes});
                    break;
                }
            }
            for (const xcb_atom_t target : targets) {
                if (stopped())
                    break;
                const QByteArray name = reader.atomName(target);
                if (name.isEmpty() || skippedTarget(name))
                    continue;
                QByteArray bytes;
                got = reader.read(target, &bytes);
                if (got == Got::Data)
                    snapshot.formats.append({QString::fromLatin1(name), bytes});
            }
            // A timeout or an oversized content discards what was gathered: a partial snapshot is
            // not handed out.
            if (unlisted)
                outcome.failure = QStringLiteral("剪贴板的所有者未说明它有哪些格式");
            else if (stopped())
                outcome.failure = failure(got);
            else
                outcome.snapshot = std::move(snapshot);
        }
    } else {
        outcome.failure = QStringLiteral("无法连接 X 显示服务器");
    }
    xcb_disconnect(connection);
    return outcome;
}

} // namespace

QCoro::Task<ClipboardSnapshotOutcome> readX11Clipboard(QString displayName, std::chrono::milliseconds limit) {
    // Always over a connection of its own, also when this process holds the clipboard: Qt then serves
    // the questions on this event loop, which runs while the worker asks. (Qt's own reading of another
    // program's clipboard would wait on this thread, and a Qt that has not yet noticed losing the
    // clipboard would hand out exactly that reading.)
    auto outcome = std::make_shared<ClipboardSnapshotOutcome>();
    // Both shared pointers are held by the worker as well: after an early return of the coroutine
    // it still has somewhere to write.
    auto done = std::make_shared<std::atomic<bool>>(false);
    QThread* worker = QThread::create([outcome, done, name = displayName.toLocal8Bit(), limit] {
        *outcome = readOnOwnConnection(name, limit);
        // Release here and acquire in the loop below make *outcome, written first, visible to the
        // waiting thread without a lock.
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
    // The queued call holds a copy of the callback, so it still runs if this object is deleted or
    // given another callback first; the callback must therefore check what it refers to.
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

// Starts the clock at once. Each read restarts _quiet, so a target that reads at 50 and 80 ms gets
// the restore at about 180 ms, counted from its last request rather than its first.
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
        // A callback already queued can outlive this restore, hence the QPointer rather than
        // `this`.
        QPointer<ClipboardRestore> self(this);
        _ours->setOnRead([self] {
            if (self && !self->_finished)
                self->_quiet.start(quietPeriod);
        });
    }
    _limit.start(readLimit);
    // The paste may have been served before this object existed, when its callback was not yet
    // set: without this line such a read would start no countdown.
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
    // Checked before carrying: after a copy by someone else the old snapshot is out of date, and
    // the newer delivery has to read the clipboard itself.
    if (!stillOurs()) {
        finish(false, restore_notes::copiedMeanwhile());
        return std::nullopt;
    }
    if (carry) {
        // The snapshot travels on: with A on the clipboard, then texts 1 and 2, the second
        // delivery gives back A and not text 1.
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
        finish(false, restore_notes::copiedMeanwhile());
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
        _note(false,
              restore_notes::restored(_deliveryId, restore_notes::formatsRestored(_snapshot.formats.size())));
}

// Ends the restore with the clipboard left as it is. Both timers are stopped because the limit
// timer calls this without looking at _finished: a later timeout would write a second note.
void ClipboardRestore::finish(bool warning, const QString& line) {
    _finished = true;
    _limit.stop();
    _quiet.stop();
    if (_note)
        _note(warning, restore_notes::notRestored(_deliveryId, line));
}

} // namespace tidewick
