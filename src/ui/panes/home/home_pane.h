#pragma once

// The home pane (tab 0): one scrolling column with the connection banner, the status panel of
// eight cards, the receiver configuration card and the last received message. Everything is read
// from the controller at each redraw; the only actions are navigation, copying and reloading the
// terminal configuration.

#include "api/panes.h"
#include "api/record_words.h"
#include "ui_kit/icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tidewick {
class ReceiverController;
namespace ui {
class Chip;
class CopyButton;
class Hoverable;
class PaneText;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

class TerminalConfigCard;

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

struct StatusCardData {
    QString label;
    QString value;
    ui::Icon icon;
    QRgb color;
    std::function<void()> onTap; // empty: the card does nothing on a click
};

// One status card: the icon on a tinted square, the label and the value (two lines at most).
class StatusCard final : public QWidget {
    Q_OBJECT
public:
    explicit StatusCard(const StatusCardData& data, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString label() const;
    // The text shown as the value ("-" for an empty value).
    QString shownValue() const;
    bool tappable() const { return static_cast<bool>(_onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    ui::PaneText* _label = nullptr;
    ui::PaneText* _value = nullptr;
    std::function<void()> _onTap;
};

// The eight cards in a grid: 4 per row from 900 px of width, else 2; 8-px gaps; cards 2.6 times as
// wide as high.
class StatusPanel final : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(const QList<StatusCardData>& cards, QWidget* parent = nullptr);

    StatusCard* card(int index) const { return _cards.value(index); }
    ui::Hoverable* hoverable(int index) const { return _wrappers.value(index); }
    int count() const { return static_cast<int>(_cards.size()); }
    static int columnsFor(int width) { return width >= 900 ? 4 : 2; }
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<StatusCard*> _cards;
    QList<ui::Hoverable*> _wrappers;
};

class HomePane final : public QWidget {
    Q_OBJECT
public:
    // selectPane shows another pane (the counts' and the membership's cards lead there).
    HomePane(ReceiverController& controller, std::function<void(Pane)> selectPane, QWidget* parent = nullptr);
    ~HomePane() override;

private:
    // The banner and the cards of the receiver's own state; the last message card.
    void _renderStatus();
    void _renderLastMessage();
    // The terminal card, the senders, the membership and the configuration card.
    void _showTerminalConfig();

    ReceiverController& _controller;
    ConnectionBanner* _banner = nullptr;
    StatusPanel* _panel = nullptr;
    TerminalConfigCard* _config = nullptr;
    ui::CopyButton* _copyBody = nullptr;
    QLabel* _noMessage = nullptr;
    ui::PaneText* _lastTime = nullptr;
    QLabel* _lastBody = nullptr;
    // The text _lastBody shows the beginning of.
    QString _lastBodySource;
    qint64 _lastBodyLength = 0;
};

} // namespace tidewick::panes
