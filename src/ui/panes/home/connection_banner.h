#pragma once

// The home pane's connection banner.

#include "core/record_words.h"

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QTimer;

namespace tidewick::ui {
class Chip;
class PaneText;
class SightWatch;
} // namespace tidewick::ui

namespace tidewick::panes {

// Green while connected, red otherwise: the pulse indicator, "已连接"/"未连接" with the stage chip,
// and the last event on one line.
class ConnectionBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseHalfMs = 1200;
    // A slow breath needs few frames: 15 steps each way (the halo grows by less than a pixel a
    // step), a fifth of the display's rate, each step drawn once and then only copied.
    static constexpr int kPulseFrameMs = 80;
    static constexpr int kPulseSteps = kPulseHalfMs / kPulseFrameMs;

    explicit ConnectionBanner(QWidget* parent = nullptr);

    // No stage: none is shown (before the first status).
    void setState(bool connected, std::optional<SessionStage> stage, const QString& lastEvent);
    bool connected() const { return _connected; }
    QColor stateColor() const;
    QString title() const;
    QString stageText() const;
    QString eventText() const;
    // The pulse value t (0…1…0, 1200 ms each way) and whether the halo is drawn now. The pulse
    // runs only while the halo is drawn and the banner can be seen; it pauses otherwise and goes on
    // from there.
    double pulse() const { return _t; }
    bool pulsing() const;
    // The part of the indicator the halo covers at pulse value t, in the indicator's coordinates.
    static QRect haloRect(double t);
    bool haloDrawn() const { return _connected; }
    // Halo diameter and opacity at pulse value t.
    static double haloDiameter(double t) { return 14 + 12 * t; }
    static double haloOpacity(double t) { return 0.3 * (1 - t); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Pulse;
    void _followSight();
    void _advancePulse();

    bool _connected = false;
    bool _initialised = false;
    double _t = 0;
    Pulse* _indicator = nullptr;
    QLabel* _title = nullptr;
    ui::Chip* _stage = nullptr;
    ui::PaneText* _event = nullptr;
    QTimer* _pulse = nullptr;
    ui::SightWatch* _sight = nullptr;
    // The pulse's time: what ran before the last pause, and the clock since it went on.
    qint64 _pulseRanMs = 0;
    QElapsedTimer _pulseClock;
};

} // namespace tidewick::panes
