#pragma once

// The comparison windows of the start-up benchmark: a bare Qt Widgets top-level that reports its
// first frame on standard output the way the receiver does with TIDEWICK_STARTUP_PROBE=1.

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace tidewick::bench {

class BareWindow final : public QWidget {
public:
    explicit BareWindow(const QElapsedTimer& clock) : _clock(clock) {}

protected:
    bool event(QEvent* e) override {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint && !_reported) {
            _reported = true;
            // After the paint has been flushed to the window.
            QTimer::singleShot(0, this, [this] {
                std::printf("tidewick-probe first-frame %lld\n", static_cast<long long>(_clock.elapsed()));
                std::printf("tidewick-probe ready %lld\n", static_cast<long long>(_clock.elapsed()));
                std::fflush(stdout);
            });
        }
        return handled;
    }

private:
    const QElapsedTimer& _clock;
    bool _reported = false;
};

} // namespace tidewick::bench
