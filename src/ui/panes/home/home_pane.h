#pragma once

// The home pane (tab 0): one scrolling column with the connection banner, the status panel of
// eight cards, the receiver configuration card and the last received message. Everything is read
// from the controller at each redraw; the only actions are navigation, copying and reloading the
// terminal configuration.

#include "core/panes.h"
#include "ui/panes/home/connection_banner.h"
#include "ui/panes/home/status_panel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace tidewick {
class ReceiverController;
namespace ui {
class Chip;
class CopyButton;
class Hoverable;
class PaneText;
class SightWatch;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

class TerminalConfigCard;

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
