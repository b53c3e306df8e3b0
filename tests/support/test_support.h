#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <iosfwd>
#include <optional>

// Lets GoogleTest print Qt strings as text in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& value, std::ostream* os);
void PrintTo(const QByteArray& value, std::ostream* os);
QT_END_NAMESPACE

namespace tidewick::test {

// How long a test waits for something that must happen (a connection, an answer, a child process's
// line). Generous on purpose: tests run two at a time on a busy 2-core machine, under the sanitizers
// too. A wait that succeeds returns at once, so this costs nothing when the machine is quick.
inline constexpr int kPatienceMs = 60000;

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes a whole file, creating the folder; returns false on failure.
bool writeFile(const QString& path, const QByteArray& data);
// Creates and returns a folder under `base` that is so deep that desktop-state.json in it, and the
// temporary file a save writes beside it, stay within the platform's path limit while a name some 20
// characters longer does not: the file there can be read and replaced, but not renamed to a longer
// name. Empty where the platform has no such limit to use.
QString folderAtPathLimit(const QString& base);
// This process's environment for a program that a test starts, with everything the program could
// keep of the user's moved under `root` (created): HOME, the XDG base folders (config, data, cache,
// state and a private runtime folder) and USERPROFILE. Nothing the program writes then lands in the
// user's own home or profile (when a folder cannot be made, the program fails to write there instead).
QProcessEnvironment isolatedEnvironment(const QString& root);

namespace detail {

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                          bool& done, QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> runVoid(QCoro::Task<void> task, std::exception_ptr& error, bool& done,
                                 QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs a task to its end in a nested event loop and returns its result or rethrows its exception.
// (QCoro::waitFor of this QCoro version never returns when the task throws.)
template <typename T> T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::runVoid(std::move(task), error, done, loop);
        if (!done) {
            loop.exec();
        }
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> result;
        auto runner = detail::runInto<T>(std::move(task), result, error, done, loop);
        if (!done) {
            loop.exec();
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*result);
    }
}

} // namespace tidewick::test
