#pragma once

// The downlink pane (tab 2, "下发"): send a text or a file to the phone's inbox, read and manage
// what was sent, and edit the terminal's AI text optimisation when the plan includes it. The plan's
// rights (membership) gate the send and upload controls. Everything shown is read from the
// controller at each redraw; the pane itself keeps only what the user is typing or editing.
// Its cards are built in downlink_pane_build.cpp, its send and upload in downlink_pane_operations.cpp.

#include "core/service_models.h"
#include "ui/kit/cards.h"
#include "ui/kit/wrapped_text.h"
#include "ui/shell/pane_drafts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tidewick {
class ReceiverController;
class UiSeams;
namespace ui {
class Badge;
class ButtonBusy;
class CopyButton;
class EmptyState;
class Hoverable;
class Pager;
class Skeleton;
class SwitchRow;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

class AISettingsCard;
class DownlinkTextEdit;
class DownlinkTile;

class DownlinkPane final : public QWidget {
    Q_OBJECT
public:
    // The text and key fields start from the drafts and write every change back (a pane of its own
    // when none are given).
    DownlinkPane(ReceiverController& controller, UiSeams& seams, std::shared_ptr<PaneDrafts> drafts = nullptr,
                 QWidget* parent = nullptr);
    ~DownlinkPane() override;

    // Derived values of the current controller state.
    bool registered() const;
    bool textLocked() const;
    bool fileLocked() const;
    qint64 bodyLimit() const;
    bool aiAvailable() const;
    QString planName() const;

    // The colour of the hint card: cyan once registered, amber before.
    QColor hintColor() const;

    // The pane's operations (the send and upload buttons run them): each checks the plan's rights
    // first and tells a refusal in a snack-bar message.
    QCoro::Task<void> sendText();
    QCoro::Task<void> pickAndUpload();

    // Counter colours: danger above the limit, amber from 85 % of it (rounded down), else secondary.
    enum class CounterTone { Normal, Warning, Over };
    static CounterTone counterTone(int count, qint64 limit);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildNotice();
    QWidget* _buildSendCard();
    QWidget* _buildHint();
    QWidget* _buildHistory();
    void _render();
    void _renderHistory();
    // The tiles of the history page, built again when a page arrives.
    void _rebuildTiles();
    void _renderCounter();
    void _restyle();

    ReceiverController& _controller;
    UiSeams& _seams;
    std::shared_ptr<PaneDrafts> _drafts;

    AISettingsCard* _ai = nullptr;

    ui::TintBox* _notice = nullptr;
    QLabel* _noticeTitle = nullptr;
    QLabel* _noticeText = nullptr;
    QLabel* _noticeFile = nullptr;
    QLabel* _noticeHint = nullptr;
    QPushButton* _noticeRetry = nullptr;

    DownlinkTextEdit* _text = nullptr;
    QLabel* _counter = nullptr;
    QPushButton* _send = nullptr;
    ui::ButtonBusy* _sendBusy = nullptr;
    QPushButton* _upload = nullptr;

    ui::TintBox* _hint = nullptr;
    ui::Badge* _hintBadge = nullptr;
    QLabel* _hintText = nullptr;
    bool _hintRegistered = false;

    QWidget* _history = nullptr;
    QPushButton* _refresh = nullptr;
    QWidget* _historyBody = nullptr;
    QVBoxLayout* _historyLayout = nullptr;
    ui::Skeleton* _skeleton = nullptr;
    ui::EmptyState* _empty = nullptr;
    ui::Pager* _pager = nullptr;
    QList<DownlinkTile*> _tiles;
};

} // namespace tidewick::panes
