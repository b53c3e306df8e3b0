#pragma once

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tidewick {

// What the clipboard held before a delivery wrote it: every format with its bytes, keyed by the
// name Qt serves it under ("text/plain" for the text, every other X target by its own name), or
// nothing at all (no program owned the clipboard).
struct ClipboardSnapshot {
    QList<QPair<QString, QByteArray>> formats;
    bool operator==(const ClipboardSnapshot&) const = default;
};

// The outcome of reading the clipboard's content: the snapshot, or why it could not be read.
struct ClipboardSnapshotOutcome {
    std::optional<ClipboardSnapshot> snapshot;
    QString failure; // Chinese, for the run log; "" when the snapshot is there
};

// The most a snapshot holds, all formats together; a larger content is not restored.
inline constexpr qsizetype clipboardSnapshotMaxBytes = qsizetype(64) << 20;

// Reads the clipboard of the X display `displayName` ("" for DISPLAY) in all its formats, without
// blocking the event loop: a worker thread with a display connection of its own asks the owner (this
// process too, whose event loop answers meanwhile) for each format in turn. Gives up after `limit` (a slow or
// stuck owner, a very large content) and beyond clipboardSnapshotMaxBytes.
QCoro::Task<ClipboardSnapshotOutcome> readX11Clipboard(QString displayName, std::chrono::milliseconds limit);

// Text on the clipboard that tells when it is read: Qt asks retrieveData() for the bytes of each
// request it serves (a paste by another program, or by this process). The count starts afresh with
// resetReads(); `onRead`, when set, is called after each read.
class WatchedMimeData final : public QMimeData {
public:
    int reads() const { return _reads; }
    void resetReads() { _reads = 0; }
    void setOnRead(std::function<void()> onRead) { _onRead = std::move(onRead); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    mutable int _reads = 0;
    std::function<void()> _onRead;
};

// Qt data with a snapshot's formats, ready for the clipboard.
QMimeData* mimeDataOf(const ClipboardSnapshot& snapshot);

// One armed restore: once the text on the clipboard (`ours`) was read, and no read followed for
// quietPeriod, the clipboard gets the snapshot back, but only while it still holds our text (the X
// selection owner is still this process's, with our data: a copy by another program meanwhile is
// never overwritten). Nothing read within readLimit of arming: the text stays. `note` tells what
// became of it, once.
class ClipboardRestore final : public QObject {
public:
    static constexpr std::chrono::milliseconds readLimit{2000};
    static constexpr std::chrono::milliseconds quietPeriod{100};

    ClipboardRestore(QPointer<WatchedMimeData> ours, ClipboardSnapshot snapshot, qint64 deliveryId,
                     std::function<void(bool warning, QString line)> note);
    ~ClipboardRestore() override; // silent

    // A newer delivery writes the clipboard. Still waiting, the clipboard still holding our text, and
    // `carry`: the snapshot, which that delivery gives back after its own paste (this restore ends
    // without a word). Otherwise nothing, and the note says why this restore ends.
    std::optional<ClipboardSnapshot> supersede(bool carry);
    bool finished() const { return _finished; }
    // Our text is still what the clipboard holds.
    bool stillOurs() const;

private:
    void restoreNow();
    void finish(bool warning, const QString& line);

    QPointer<WatchedMimeData> _ours;
    ClipboardSnapshot _snapshot;
    qint64 _deliveryId;
    std::function<void(bool, QString)> _note;
    QTimer _limit;
    QTimer _quiet;
    bool _finished = false;
};

} // namespace tidewick
