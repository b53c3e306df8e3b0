#pragma once

// The session loop's pieces shared by its source files: the wait before the next attempt and the
// clock that runs on while the system sleeps.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <utility>

namespace tidewick {

// Milliseconds of a clock that runs on while the system sleeps (the timers and the usual monotonic
// clock do not on Linux).
std::chrono::milliseconds sleepAwareNow();

// The loop's wait before its next attempt, which a refresh, a wake-up or a network change can end
// early. One waiter at a time, resumed once.
class LoopWait final : public QObject {
public:
    explicit LoopWait(QObject* parent) : QObject(parent) {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { _resume(); });
    }

    bool woken = false;

    auto sleep(std::chrono::milliseconds delay) {
        struct Awaiter {
            LoopWait* wait;
            std::chrono::milliseconds delay;
            bool await_ready() const { return wait->woken || delay.count() <= 0; }
            void await_suspend(std::coroutine_handle<> handle) {
                wait->_waiter = handle;
                wait->_timer.start(delay);
            }
            void await_resume() const {}
        };
        return Awaiter{this, delay};
    }
    void wake() {
        woken = true;
        if (_waiter) {
            _timer.stop();
            QMetaObject::invokeMethod(
                this, [this] { _resume(); }, Qt::QueuedConnection);
        }
    }

private:
    void _resume() {
        if (const std::coroutine_handle<> handle = std::exchange(_waiter, {})) {
            handle.resume();
        }
    }

    QTimer _timer;
    std::coroutine_handle<> _waiter;
};

} // namespace tidewick
