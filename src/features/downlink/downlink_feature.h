#pragma once

// The downlink to the phone's inbox: the history of what was sent, page by page, sending a text,
// uploading a file through the object store, and deleting an entry. One object of the receiver's
// core, owned by its context's owner.

#include "core/service_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace tidewick {

class ReceiverContext;

class DownlinkFeature final : public QObject {
    Q_OBJECT

public:
    static constexpr int downlinkPageSize = 20;
    // Files up to this size are uploaded from memory; larger ones are streamed from disk.
    static constexpr qint64 uploadMemoryLimit = 32 * 1024 * 1024;

    // The context gives the pairing, the HTTP client, the time limits, the run log and the error
    // banner (errorMessage), and is told of every change (its general change notification).
    explicit DownlinkFeature(ReceiverContext& context);

    const QList<MobileInboxEntry>& downlinks() const { return _downlinks; }
    qint64 downlinkTotal() const { return _downlinkTotal; }
    qint64 downlinkTotalPages() const;
    qint64 downlinkPage() const;
    // A history page is loading; a text, file or deletion is under way.
    bool downlinkHistoryBusy() const { return _downlinkHistoryBusy; }
    bool downlinkBusy() const { return _downlinkBusy; }

    // The current history page. A failure keeps the page shown; a time-out or a connection failure
    // is shown in errorMessage. Not paired: nothing happens.
    QCoro::Task<void> loadDownlinks();
    QCoro::Task<void> nextDownlinkPage();
    QCoro::Task<void> prevDownlinkPage();
    // The user's actions: a failure is shown in errorMessage and passed on. After a text or a file
    // the history's first page is loaded (not awaited).
    QCoro::Task<void> sendMobileInboxText(QString text);
    QCoro::Task<void> uploadMobileInboxFile(QString name, QString path);
    QCoro::Task<void> deleteDownlink(qint64 id);

    static QString guessContentType(const QString& name);
    // Whether a file of this size is uploaded from memory (up to uploadMemoryLimit) or streamed.
    static bool uploadsFromMemory(qint64 size) { return size <= uploadMemoryLimit; }

Q_SIGNALS:
    // A page of the downlink history arrived, at once.
    void downlinksChanged();
    // A send, an upload or a load began or ended, or the page or the error changed, at once (before
    // the change notice).
    void downlinkStateChanged();

private:
    using Action = std::function<QCoro::Task<void>()>;

    QCoro::Task<void> _fetchDownlinks();
    QCoro::Task<void> _withDownlinkRequest(Action action);
    QCoro::Task<void> _postMobileInboxText(QString text);
    QCoro::Task<void> _uploadMobileInboxFile(QString name, QString path);
    QCoro::Task<void> _deleteDownlinkRequest(qint64 id);
    QCoro::Task<OSSUploadPrepare> _prepareAgentOSSUpload(QString name, QString path);
    QCoro::Task<void> _putFileToOSS(OSSUploadPrepare ticket, QString path);
    QCoro::Task<void> _putFileToOSSInner(OSSUploadPrepare ticket, QString path,
                                         std::chrono::steady_clock::time_point deadline);
    void _changed();

    ReceiverContext& _context;
    QList<MobileInboxEntry> _downlinks;
    qint64 _downlinkTotal = 0;
    qint64 _downlinkPage = 1;
    bool _downlinkHistoryBusy = false;
    bool _downlinkBusy = false;
};

} // namespace tidewick
