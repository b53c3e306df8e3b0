#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tidewick {

// Keeps the reads and writes of one file in order, off the UI thread.
//
// Jobs run one at a time on a pool thread, in the order they were asked for. A write that is asked
// for while an earlier write is still waiting its turn replaces that waiting write (the earlier
// snapshot is skipped, both callers learn the outcome of the later one), so the latest snapshot
// always lands and a burst of saves costs one or two file writes. Every write replaces the file
// atomically, so the file always holds one complete snapshot.
class SerialFileQueue {
public:
    struct WriteOptions {
        // readable and writable by the owner only, in a folder that is made owner-only when it is new
        bool ownerOnly = false;
    };

    SerialFileQueue(QString path, QThreadPool* pool);
    // Waits for the jobs already asked for.
    ~SerialFileQueue();
    SerialFileQueue(const SerialFileQueue&) = delete;
    SerialFileQueue& operator=(const SerialFileQueue&) = delete;

    // Produces the content on the worker thread and replaces the file with it. The future's
    // result is "" on success, otherwise the reason the write failed.
    QFuture<QString> write(std::function<QByteArray()> produce, WriteOptions options);

    // Runs a read after every write asked for before it.
    template <typename T> QFuture<T> read(std::function<T()> readFn) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        enqueueRead([promise, readFn = std::move(readFn)]() {
            promise->addResult(readFn());
            promise->finish();
        });
        return future;
    }

    // Replaces the file as a write would; "" on success, else the reason. Given to update jobs.
    using Writer = std::function<QString(const QByteArray& content)>;

    // Runs in order like a read, after every write asked for before it; `fn` decides from what the
    // file holds whether to replace it, through the writer it is given. A later write never takes
    // its place (it is no snapshot of its own).
    template <typename T> QFuture<T> update(std::function<T(const Writer&)> fn, WriteOptions options) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        enqueueRead([this, promise, fn = std::move(fn), options]() {
            const Writer writer = [this, options](const QByteArray& content) {
                return writeCounted(content, options);
            };
            promise->addResult(fn(writer));
            promise->finish();
        });
        return future;
    }

    const QString& path() const { return _path; }
    // Number of file writes done so far (for benchmarks and tests).
    int writesDone() const;

private:
    struct Job {
        bool isWrite = false;
        std::function<QByteArray()> produce;
        WriteOptions options;
        QList<std::shared_ptr<QPromise<QString>>> waiters;
        std::function<void()> readFn;
    };

    void enqueueRead(std::function<void()> fn);
    void startWorkerLocked();
    void drain();
    QString writeFile(const QByteArray& content, const WriteOptions& options) const;
    QString writeCounted(const QByteArray& content, const WriteOptions& options);
    QString writeFileOnce(const QByteArray& content, const WriteOptions& options) const;

    const QString _path;
    QThreadPool* _pool;
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    std::deque<Job> _jobs;
    bool _running = false;
    int _writesDone = 0;
    // Wakes a worker that waits for more work before it gives memory back.
    std::condition_variable _wake;
    bool _closing = false;
    static constexpr std::chrono::milliseconds releaseDelay{500};
};

} // namespace tidewick
