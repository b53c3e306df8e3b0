#pragma once

// The home pane's connection banner.

#include "api/record_words.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace tidewick::ui {
class Chip;
class PaneText;
} // namespace tidewick::ui

namespace tidewick::panes {

// Green while connected, red otherwise: the pulse indicator, "已连接"/"未连接" with the stage chip,
// and the last event on one line.
class ConnectionBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kConnected = 0xFF059669;
    static constexpr QRgb kDisconnected = 0xFFDC2626;
    static constexpr int kPulseHalfMs = 1200;

    explicit ConnectionBanner(QWidget* parent = nullptr);

    // No stage: none is shown (before the first status).
    void setState(bool connected, std::optional<SessionStage> stage, const QString& lastEvent);
    bool connected() const { return _connected; }
    QColor stateColor() const;
    QString title() const;
    QString stageText() const;
    QString eventText() const;
    // The pulse value t (0…1…0, 1200 ms each way) and whether the halo is drawn now.
    double pulse() const { return _t; }
    bool pulsing() const;
    bool haloDrawn() const { return _connected; }
    // Halo diameter and opacity at pulse value t.
    static double haloDiameter(double t) { return 14 + 12 * t; }
    static double haloOpacity(double t) { return 0.3 * (1 - t); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Pulse;
    bool _connected = false;
    bool _initialised = false;
    double _t = 0;
    Pulse* _indicator = nullptr;
    QLabel* _title = nullptr;
    ui::Chip* _stage = nullptr;
    ui::PaneText* _event = nullptr;
    QVariantAnimation* _pulse = nullptr;
};

} // namespace tidewick::panes
