#include "features/session/reconnect_backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace tidewick {

ReconnectBackoff::ReconnectBackoff(BackoffSettings settings, RandomSource random)
    : _settings(settings), _random(std::move(random)) {
    if (!_random) {
        _random = [] { return QRandomGenerator::global()->generateDouble(); };
    }
    _settings.steadyFailures = std::max(_settings.steadyFailures, 0);
    _settings.cap = std::max(_settings.cap, _settings.base);
}

std::chrono::milliseconds ReconnectBackoff::failed() {
    if (_failures < std::numeric_limits<int>::max()) {
        ++_failures;
    }
    const int doublings = _failures - _settings.steadyFailures;
    if (doublings <= 0) {
        return _settings.base;
    }
    // The step in whole milliseconds, without overflow: once past the cap it stays there.
    const qint64 base = _settings.base.count();
    const qint64 cap = _settings.cap.count();
    qint64 step = base;
    for (int i = 0; i < doublings && step < cap; ++i) {
        step *= 2;
    }
    step = std::min(step, cap);
    const double r = std::clamp(_random(), 0.0, 1.0);
    const auto drawn = static_cast<qint64>(static_cast<double>(step) * (0.5 + 0.5 * r));
    return std::chrono::milliseconds(std::clamp(drawn, base, cap));
}

void FailureLogSchedule::reset() {
    _nextMark = 1;
    _lastText.clear();
}

bool FailureLogSchedule::shouldLog(int count, const QString& text, std::chrono::milliseconds sinceLastLine) {
    const bool due = count >= _nextMark || text != _lastText || sinceLastLine >= maxSpacing;
    if (!due) {
        return false;
    }
    _lastText = text;
    while (_nextMark <= count) {
        _nextMark = _nextMark < (1 << 29) ? _nextMark * 2 : count + 1;
    }
    return true;
}

} // namespace tidewick
