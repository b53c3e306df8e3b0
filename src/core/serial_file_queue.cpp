#include "core/serial_file_queue.h"

#include "core/owner_only.h"
#include "core/util/memory_release.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <chrono>

namespace tidewick {

SerialFileQueue::SerialFileQueue(QString path, QThreadPool* pool) : _path(std::move(path)), _pool(pool) {}

SerialFileQueue::~SerialFileQueue() {
    std::unique_lock lock(_mutex);
    _closing = true;
    _wake.notify_all();
    _idle.wait(lock, [this] { return !_running; });
}

QFuture<QString> SerialFileQueue::write(std::function<QByteArray()> produce, WriteOptions options) {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    std::lock_guard lock(_mutex);
    if (!_jobs.empty() && _jobs.back().isWrite) {
        // The waiting write has not started: take its place with the newer snapshot.
        Job& pending = _jobs.back();
        pending.produce = std::move(produce);
        pending.options = options;
        pending.waiters.append(std::move(promise));
    } else {
        Job job;
        job.isWrite = true;
        job.produce = std::move(produce);
        job.options = options;
        job.waiters.append(std::move(promise));
        _jobs.push_back(std::move(job));
    }
    startWorkerLocked();
    return future;
}

void SerialFileQueue::enqueueRead(std::function<void()> fn) {
    std::lock_guard lock(_mutex);
    Job job;
    job.readFn = std::move(fn);
    _jobs.push_back(std::move(job));
    startWorkerLocked();
}

int SerialFileQueue::writesDone() const {
    std::lock_guard lock(_mutex);
    return _writesDone;
}

void SerialFileQueue::startWorkerLocked() {
    if (_running) {
        // The worker may be waiting a moment before it gives memory back.
        _wake.notify_one();
        return;
    }
    _running = true;
    _pool->start([this] { drain(); });
}

void SerialFileQueue::drain() {
    bool released = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            if (_jobs.empty() && !released) {
                // Reading or encoding a snapshot of a megabyte and more leaves much memory free; it
                // goes back to the system once no more work came for a moment. Not after every job:
                // giving pages back walks the whole heap under the allocator's lock, and the UI
                // thread, sharing that heap, would fault the same pages in again at its next message.
                _wake.wait_for(lock, releaseDelay, [this] { return !_jobs.empty() || _closing; });
                if (_jobs.empty()) {
                    lock.unlock();
                    releaseFreedMemory();
                    released = true;
                    continue;
                }
            }
            if (_jobs.empty()) {
                _running = false;
                _idle.notify_all();
                return;
            }
            released = false;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (!job.isWrite) {
            job.readFn();
            continue;
        }
        QString error;
        try {
            error = writeFile(job.produce(), job.options);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        {
            std::lock_guard lock(_mutex);
            ++_writesDone;
        }
        for (const auto& waiter : job.waiters) {
            waiter->addResult(error);
            waiter->finish();
        }
    }
}

QString SerialFileQueue::writeCounted(const QByteArray& content, const WriteOptions& options) {
    const QString error = writeFile(content, options);
    std::lock_guard lock(_mutex);
    ++_writesDone;
    return error;
}

QString SerialFileQueue::writeFile(const QByteArray& content, const WriteOptions& options) const {
    const QString folder = QFileInfo(_path).absolutePath();
    if (!(options.ownerOnly ? makeOwnerOnlyFolder(folder) : QDir().mkpath(folder))) {
        return QStringLiteral("无法创建目录 %1").arg(QDir::toNativeSeparators(folder));
    }
#ifdef Q_OS_WIN
    // Windows refuses to replace a file while another program has it open (an indexer, a virus
    // scanner, a backup, an editor): such a moment passes, so the write is tried again for a while
    // instead of losing the snapshot. (This runs on the queue's worker thread.)
    using namespace std::chrono_literals;
    constexpr auto patience = 3s;
    constexpr auto pause = 15ms;
    QString error;
    for (auto waited = 0ms; waited <= patience; waited += pause) {
        error = writeFileOnce(content, options);
        if (error.isEmpty() || !QFileInfo(folder).isDir()) {
            break;
        }
        QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
    return error;
#else
    return writeFileOnce(content, options);
#endif
}

QString SerialFileQueue::writeFileOnce(const QByteArray& content, const WriteOptions& options) const {
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (options.ownerOnly) {
        // Before the first byte: the temporary file has the mode of the file it replaces, or the
        // umask's for a new one.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

} // namespace tidewick
