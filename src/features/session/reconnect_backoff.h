#pragma once

// How long the session waits before it connects again, and which of a run of failed attempts get a
// line in the run log. Both are plain values with no timers of their own, so that the loop, its tests
// and the reconnection benchmark share them.

#include <QString>

#include <chrono>
#include <functional>

namespace tidewick {

struct BackoffSettings {
    // The delay of the first attempts after a failure, and after a session that was open.
    std::chrono::milliseconds base{2'000};
    // This many failures in a row keep the base delay; each further one doubles it.
    int steadyFailures = 5;
    // No delay is longer than this.
    std::chrono::milliseconds cap{30'000};
};

// The delay before the next attempt after failed ones. The first failures keep the base delay;
// after that the delay doubles with each failure up to the cap, and each delay is drawn at random
// from the upper half of its step ([step / 2, step], never below the base), so that receivers that
// lost the service at the same moment do not come back at the same moment.
class ReconnectBackoff {
public:
    // A uniform number in [0, 1).
    using RandomSource = std::function<double()>;

    explicit ReconnectBackoff(BackoffSettings settings = {}, RandomSource random = {});

    // One more failed attempt; the delay before the next.
    std::chrono::milliseconds failed();
    // A success, a refresh, a network change or a wake-up: the next failure is a first one again.
    void reset() { _failures = 0; }
    // Failed attempts since the last reset.
    int failures() const { return _failures; }
    const BackoffSettings& settings() const { return _settings; }

private:
    BackoffSettings _settings;
    RandomSource _random;
    int _failures = 0;
};

// Which failures of a run of failed attempts get a line: the first one (with the words of a single
// failure), then the 2nd, 4th, 8th, … one with the count, at least one an hour, and at once any
// failure whose text differs from the last logged one.
class FailureLogSchedule {
public:
    // The run begins again (an attempt got through).
    void reset();
    // Failure number `count` of the run (from 1), with its text, `sinceLastLine` after the last
    // logged one: whether it gets a line.
    bool shouldLog(int count, const QString& text, std::chrono::milliseconds sinceLastLine);

    static constexpr std::chrono::milliseconds maxSpacing{3'600'000};

private:
    int _nextMark = 1;
    QString _lastText;
};

} // namespace tidewick
