#include "ui/shell/pull_refresh_area.h"

#include "core/detached.h"
#include "ui/kit/seen_animation.h"
#include "ui/theme/tidewick_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace tidewick::panes {

// The ring above the content: filled in proportion to the pull, turning while refreshing.
class PullRefreshArea::Indicator final : public QWidget {
public:
    explicit Indicator(PullRefreshArea* area) : QWidget(area), _area(area) {
        setObjectName(QStringLiteral("pullRefreshIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _turn = new QVariantAnimation(this);
        _turn->setStartValue(0.0);
        _turn->setEndValue(360.0);
        _turn->setDuration(900);
        _turn->setLoopCount(-1);
        connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _angle = v.toDouble();
            update();
        });
        _seen = new ui::SeenAnimation(_turn, this);
    }
    void setTurning(bool on) {
        if (on) {
            _seen->start();
        } else {
            _seen->stop();
            _angle = 0;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double pull = _area->pullDistance();
        if (pull <= 0.5) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TidewickTokens t = TidewickTokens::of(this);
        const QRectF disc(width() / 2.0 - 16, std::min(pull, double(kRefreshingGap)) / 2.0 - 16 + 2, 32, 32);
        painter.setPen(QPen(t.border, 1));
        painter.setBrush(t.surface);
        painter.drawEllipse(disc);
        const QRectF ring = disc.adjusted(8, 8, -8, -8);
        painter.setPen(QPen(t.accent, 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        if (_area->refreshing()) {
            painter.drawArc(ring, static_cast<int>(-_angle * 16), 270 * 16);
        } else {
            const double share = std::min(1.0, pull / kThreshold);
            painter.setOpacity(0.4 + 0.6 * share);
            painter.drawArc(ring, 90 * 16, static_cast<int>(-share * 330 * 16));
        }
    }

private:
    PullRefreshArea* _area;
    QVariantAnimation* _turn = nullptr;
    ui::SeenAnimation* _seen = nullptr;
    double _angle = 0;
};

PullRefreshArea::PullRefreshArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The controls inside are the Tab stops (the area scrolls to each); the area itself is none.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _indicator = new Indicator(this);
    _indicator->raise();
    _wheelIdle = new QTimer(this);
    _wheelIdle->setSingleShot(true);
    _wheelIdle->setInterval(kWheelIdleMs);
    connect(_wheelIdle, &QTimer::timeout, this, [this] {
        if (!_refreshing && !_dragging) {
            _springTo(0);
        }
    });
    _spring = new QVariantAnimation(this);
    _spring->setDuration(180);
    _spring->setEasingCurve(QEasingCurve::OutCubic);
    connect(_spring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _setPull(v.toDouble()); });
    _springSeen = new ui::SeenAnimation(_spring, this);
}

bool PullRefreshArea::_atTop() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() <= bar->minimum();
}

void PullRefreshArea::_setPull(double pull) {
    _pull = std::clamp(pull, 0.0, double(kMaxPull));
    setViewportMargins(0, static_cast<int>(_pull), 0, 0);
    _indicator->setGeometry(0, 0, width(), std::max(1, static_cast<int>(_pull)));
    _indicator->update();
}

void PullRefreshArea::_springTo(double pull) {
    _spring->stop();
    if (std::abs(_pull - pull) < 0.5) {
        _setPull(pull);
        return;
    }
    _spring->setStartValue(_pull);
    _spring->setEndValue(pull);
    _springSeen->start();
}

void PullRefreshArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    _indicator->setGeometry(0, 0, width(), std::max(1, static_cast<int>(_pull)));
}

void PullRefreshArea::mousePressEvent(QMouseEvent* event) {
    // Presses that no control inside took arrive here; at the top of the list they may start a pull.
    if (event->button() == Qt::LeftButton && _atTop() && !_refreshing) {
        _dragging = true;
        _dragStartY = event->globalPosition().y();
        _spring->stop();
        event->accept();
        return;
    }
    QScrollArea::mousePressEvent(event);
}

void PullRefreshArea::mouseMoveEvent(QMouseEvent* event) {
    if (_dragging) {
        const double way = event->globalPosition().y() - _dragStartY;
        _setPull(way > 0 ? way / 2.0 : 0.0);
        event->accept();
        return;
    }
    QScrollArea::mouseMoveEvent(event);
}

void PullRefreshArea::mouseReleaseEvent(QMouseEvent* event) {
    if (_dragging && event->button() == Qt::LeftButton) {
        _dragging = false;
        if (_pull >= kThreshold) {
            startRefresh();
        } else {
            _springTo(0);
        }
        event->accept();
        return;
    }
    QScrollArea::mouseReleaseEvent(event);
}

void PullRefreshArea::wheelEvent(QWheelEvent* event) {
    // A step up at the top of the list pulls; any step down, or a step elsewhere, scrolls as usual.
    const QPoint pixels = event->pixelDelta();
    const double up = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 24.0;
    if (up > 0 && _atTop() && !_dragging) {
        if (!_refreshing) {
            _spring->stop();
            _setPull(_pull + up);
            if (_pull >= kThreshold) {
                startRefresh();
            } else {
                _wheelIdle->start();
            }
        }
        event->accept();
        return;
    }
    if (up < 0 && _pull > 0 && !_refreshing) {
        _wheelIdle->stop();
        _springTo(0);
    }
    QScrollArea::wheelEvent(event);
}

void PullRefreshArea::startRefresh() {
    if (_refreshing) {
        return;
    }
    _refreshing = true;
    _wheelIdle->stop();
    _springTo(kRefreshingGap);
    _indicator->setTurning(true);
    emit refreshStarted();
    startDetached(_run());
}

QCoro::Task<void> PullRefreshArea::_run() {
    QPointer<PullRefreshArea> self(this);
    if (_action) {
        try {
            QCoro::Task<void> task = _action();
            co_await std::move(task);
        } catch (const std::exception&) {
            // The action reports its own failures (error fields, the error banner).
        }
    }
    if (!self) {
        co_return;
    }
    _refreshing = false;
    _indicator->setTurning(false);
    _springTo(0);
    emit refreshFinished();
}

} // namespace tidewick::panes
