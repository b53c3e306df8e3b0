#pragma once

#include "platform/linux/x11_clipboard_restore.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tidewick {

// How the wl-clipboard tools are run: their paths, the environment that names the compositor, and
// the time each run may take.
struct WaylandClipboardTools {
    QString wlCopy;
    QString wlPaste;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::chrono::milliseconds limit{10'000};
};

// One run of a Wayland tool (wl-copy, wl-paste, wtype) with `input` on its standard input, within
// tools.limit and with at most maxBytes of output. When it is not ok, `failure` says why ("无法启动 …",
// "… 失败（退出码 N）：<its first error line>", or a time-out or too much output, with their flags set).
struct WaylandToolRun {
    bool ok = false;
    QByteArray out;
    QByteArray err;
    QString failure;
    bool timedOut = false;
    bool tooLarge = false;
};
QCoro::Task<WaylandToolRun> runWaylandTool(QString program, WaylandClipboardTools tools,
                                           QStringList arguments, QByteArray input,
                                           qsizetype maxBytes = std::numeric_limits<qsizetype>::max());

// Reads the compositor's clipboard in all its types: `wl-paste --list-types`, then each type with
// `wl-paste --no-newline --type T`, each run within tools.limit, all of them together within
// clipboardSnapshotMaxBytes. An empty clipboard gives an empty snapshot; any run that fails or times
// out gives no snapshot and says why.
QCoro::Task<ClipboardSnapshotOutcome> readWaylandClipboard(WaylandClipboardTools tools);

// How long a foreground wl-copy may take to hold the selection, and a paste-once one to take it over.
inline constexpr std::chrono::milliseconds watchedCopyLimit{1000};

// Our text on the clipboard from a foreground wl-copy of ours, which exits when another client takes
// the selection (and, with --paste-once, after serving one paste): the process, or why there is none.
struct WatchedCopy {
    std::unique_ptr<QProcess> process;
    QString failure;
};
// Starts one; `pasteOnce` makes it serve a single paste.
QCoro::Task<WatchedCopy> startWatchedCopy(WaylandClipboardTools tools, QByteArray bytes, bool pasteOnce);
// Starts one that serves every read and reads it back with wl-paste (within watchedCopyLimit).
QCoro::Task<WatchedCopy> writeWatchedCopy(WaylandClipboardTools tools, QByteArray bytes);
// Hands the clipboard from `holder` (one of writeWatchedCopy) to a paste-once copy: done when the
// compositor has told the holder that it no longer holds the selection.
QCoro::Task<WatchedCopy> handOverToPasteOnce(WaylandClipboardTools tools, QByteArray bytes, QProcess* holder);
// An ordinary wl-copy of the text (it serves every read, in a process of its own): "" or why it failed.
QCoro::Task<QString> copyToStay(WaylandClipboardTools tools, QByteArray bytes);

// The type under which one wl-copy gives the snapshot back (wl-copy offers one type; for a text type
// it adds the usual text aliases itself), and how many of the snapshot's types that leaves out.
struct WaylandRestoreChoice {
    QString type;
    qsizetype leftOut = 0;
};
WaylandRestoreChoice waylandRestoreChoice(const ClipboardSnapshot& snapshot);

// One armed restore on a compositor with the data-control protocol. `pasteOnce` is a running
// `wl-copy --foreground --paste-once` that holds our text: it serves exactly one paste and exits, and
// it exits as well when another program copies. Once it has exited, the clipboard is looked at: empty
// (ours was served and withdrawn) and the snapshot goes back; anything else is another program's copy,
// which is never overwritten. Still running after readLimit: nothing read our text, which stays on the
// clipboard through an ordinary wl-copy. `note` tells what became of it, once.
class WaylandClipboardRestore final : public QObject {
public:
    static constexpr std::chrono::milliseconds readLimit{2000};

    WaylandClipboardRestore(std::unique_ptr<QProcess> pasteOnce, QByteArray text, ClipboardSnapshot snapshot,
                            qint64 deliveryId, WaylandClipboardTools tools,
                            std::function<void(bool warning, QString line)> note);
    ~WaylandClipboardRestore() override; // silent

    // A newer delivery writes the clipboard. Still waiting for the read, and `carry`: the snapshot, which
    // that delivery gives back after its own paste (this restore ends without a word). Otherwise
    // nothing, and the note says why this restore ends.
    std::optional<ClipboardSnapshot> supersede(bool carry);
    bool finished() const { return _finished; }

private:
    void served();
    void unread();
    void restore();
    // Runs one wl-clipboard tool within the limit; `done` hears (ok, stdout, stderr) once.
    void runStep(const QString& program, const QStringList& arguments, const QByteArray& input,
                 std::function<void(bool ok, QByteArray out, QByteArray err)> done);
    void stopStep();
    void finish(bool warning, const QString& line);
    void restored(const QString& line);

    std::unique_ptr<QProcess> _pasteOnce;
    QByteArray _text;
    ClipboardSnapshot _snapshot;
    qint64 _deliveryId;
    WaylandClipboardTools _tools;
    std::function<void(bool, QString)> _note;
    QTimer _limit;
    std::unique_ptr<QProcess> _step;
    QTimer _stepLimit;
    std::function<void(bool, QByteArray, QByteArray)> _stepDone;
    bool _finished = false;
};

} // namespace tidewick
