#include "features/session/session_feature.h"

#include "core/system_events.h"
#include "features/receiver_context.h"
#include "features/session/session_wait.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

// The link's health: the keep-alive with its answer limit, the check after a wake-up or a network
// change, the clock that tells a sleep the timers did not see, and a retry at once.

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

QString secondsText(std::chrono::milliseconds limit) {
    return QString::number(static_cast<double>(limit.count()) / 1000.0);
}

} // namespace

std::chrono::milliseconds sleepAwareNow() {
#ifdef Q_OS_LINUX
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        return std::chrono::milliseconds(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
    }
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SessionFeature::setSleepAwareClock(std::function<std::chrono::milliseconds()> clock) {
    _clock = clock ? std::move(clock) : sleepAwareNow;
    _lastClockLook.reset();
}

void SessionFeature::_lookAtClock() {
    if (!_loopActive) {
        _clockWatch->stop();
        _lastClockLook.reset();
        return;
    }
    const std::chrono::milliseconds now = _clock();
    const auto& t = _context.timings();
    const bool jumped = _lastClockLook && now - *_lastClockLook > t.clockJumpCheck + t.clockJumpLimit;
    _lastClockLook = now;
    if (jumped) {
        checkLink(LinkCheck::Resumed);
    }
}

void SessionFeature::checkLink(LinkCheck why) {
    if (!_loopActive) {
        return;
    }
    _context.log(LogLevel::Info,
                 why == LinkCheck::Resumed ? u"系统已唤醒，正在检查连接"_s : u"网络已变化，正在检查连接"_s);
    _backoff.reset();
    if (_socket && _connected) {
        _sendKeepAlive(_context.timings().linkCheckLimit, true);
    } else if (_wait) {
        _wait->wake();
    }
}

void SessionFeature::followSystemEvents(SystemEvents& events) {
    connect(&events, &SystemEvents::resumed, this, [this] { checkLink(LinkCheck::Resumed); });
    connect(&events, &SystemEvents::networkChanged, this, [this] { checkLink(LinkCheck::NetworkChanged); });
    connect(&events, &SystemEvents::unavailable, this,
            [this](const QString& line) { _context.log(LogLevel::Info, line); });
}

void SessionFeature::retryNow() {
    _backoff.reset();
    if (_wait) {
        _wait->wake();
    }
}

void SessionFeature::_sendKeepAlive(std::chrono::milliseconds answerLimit, bool restartAtOnce) {
    if (!_socket) {
        return;
    }
    try {
        sendFrame({{u"type"_s, u"ping"_s}});
    } catch (const std::exception&) {
        // A keep-alive that cannot be sent is dropped; the check below still ends a dead link.
    }
    const QPointer<QWebSocket> socket = _socket;
    if (!socket) {
        return;
    }
    socket->ping();
    const quint64 mark = _arrivals;
    const quint64 generation = _loopGeneration;
    QTimer::singleShot(answerLimit, socket, [this, socket, mark, generation, answerLimit, restartAtOnce] {
        if (!socket || socket != _socket || !_isCurrentLoop(generation) || _arrivals != mark) {
            return;
        }
        _context.log(LogLevel::Warn,
                     restartAtOnce
                         ? u"WebSocket 检查连接 %1 秒内无应答，立即重连"_s.arg(secondsText(answerLimit))
                         : u"WebSocket 心跳 %1 秒内无应答，准备重连"_s.arg(secondsText(answerLimit)));
        if (restartAtOnce) {
            _skipNextDelay = true;
        }
        socket->abort();
    });
}

} // namespace tidewick
