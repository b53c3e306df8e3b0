#pragma once

// A vertically scrolling area with pull to refresh. At the top of the list the user pulls it down
// by dragging with the mouse (or a finger) or by scrolling further up with the wheel or touch pad;
// the content follows the pull and a ring fills. Past kThreshold the refresh action starts (on
// release for a drag, at once for the wheel) and the ring turns until the action has finished.
// A pull that stops short springs back.
//
//   auto* area = new PullRefreshArea(this);
//   area->setRefreshAction([c] { return c->feedbackFeature().loadFeedback(); });
//   area->setWidget(content);

#include <QCoro/QCoroTask>
#include <QScrollArea>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace tidewick::ui {
class SeenAnimation;
}

namespace tidewick::panes {

class PullRefreshArea final : public QScrollArea {
    Q_OBJECT
public:
    // Pull distance (logical px the content has moved) that starts the refresh.
    static constexpr int kThreshold = 64;
    // Largest pull shown; the drag moves the content by half the pointer's way.
    static constexpr int kMaxPull = 110;
    // Height kept open above the content while refreshing.
    static constexpr int kRefreshingGap = 48;
    // A wheel pull that gets no more wheel steps for this long springs back.
    static constexpr int kWheelIdleMs = 350;

    explicit PullRefreshArea(QWidget* parent = nullptr);

    void setRefreshAction(std::function<QCoro::Task<void>()> action) { _action = std::move(action); }
    bool refreshing() const { return _refreshing; }
    double pullDistance() const { return _pull; }
    // Starts the refresh as a completed pull would (nothing when one is running).
    void startRefresh();

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Indicator;
    bool _atTop() const;
    void _setPull(double pull);
    void _springTo(double pull);
    QCoro::Task<void> _run();

    std::function<QCoro::Task<void>()> _action;
    Indicator* _indicator = nullptr;
    QTimer* _wheelIdle = nullptr;
    QVariantAnimation* _spring = nullptr;
    ui::SeenAnimation* _springSeen = nullptr;
    double _pull = 0;
    bool _refreshing = false;
    bool _dragging = false;
    double _dragStartY = 0;
};

} // namespace tidewick::panes
