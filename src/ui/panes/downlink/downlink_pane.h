#pragma once

// The downlink pane (tab 2, "下发"): send a text or a file to the phone's inbox, read and manage
// what was sent, and edit the terminal's AI text optimisation when the plan includes it. The plan's
// rights (membership) gate the send and upload controls. Everything shown is read from the
// controller at each redraw; the pane itself keeps only what the user is typing or editing.

#include "api/service_models.h"
#include "pages/pane_drafts.h"
#include "ui_kit/cards.h"
#include "ui_kit/wrapped_text.h"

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

// Number of user-perceived characters (grapheme clusters) of a text.
int graphemeCount(const QString& text);
// The first `count` grapheme clusters of a text.
QString firstGraphemes(const QString& text, int count);

// The text area of the send card: refuses input beyond the body limit (pasted text is cut) and
// sends on Ctrl+Enter (Control held, Shift, Alt and the Windows key not held).
class DownlinkTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DownlinkTextEdit(QWidget* parent = nullptr);
    // 0: no limit.
    void setCharacterLimit(int limit);
    int characterLimit() const { return _limit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _enforceLimit(int position, int removed, int added);
    int _lineHeight() const;

    int _limit = 0;
    bool _cutting = false;
};

// One sent item of the history: icon, main text, size and time, and its actions.
class DownlinkTile final : public QWidget {
    Q_OBJECT
public:
    DownlinkTile(ReceiverController& controller, UiSeams& seams, const MobileInboxEntry& item,
                 QWidget* parent = nullptr);

    const MobileInboxEntry& item() const { return _item; }
    QString mainText() const;
    QString sizeText() const;
    QString timeText() const;
    ui::CopyButton* copyButton() const { return _copy; }
    QToolButton* openButton() const { return _open; }
    QToolButton* copyLinkButton() const { return _copyLink; }
    QToolButton* deleteButton() const { return _delete; }

    // The row's actions (public for the tests' sake; the buttons run them).
    QCoro::Task<void> _confirmDelete();
    QCoro::Task<void> _copyAttachmentLink();
    QCoro::Task<void> _openAttachment();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _restyle();
    QColor _color() const;

    ReceiverController& _controller;
    UiSeams& _seams;
    MobileInboxEntry _item;
    ui::Badge* _badge = nullptr;
    ui::PaneText* _main = nullptr;
    ui::PaneText* _size = nullptr;
    ui::PaneText* _time = nullptr;
    ui::CopyButton* _copy = nullptr;
    QToolButton* _open = nullptr;
    QToolButton* _copyLink = nullptr;
    QToolButton* _delete = nullptr;
};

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

    // Parts, for tests and screenshots.
    QWidget* aiCard() const { return _aiCard; }
    QWidget* noticeCard() const { return _notice; }
    QLabel* noticeTitle() const { return _noticeTitle; }
    // The lines under the notice title that are shown now.
    QStringList noticeLines() const;
    DownlinkTextEdit* textField() const { return _text; }
    QLabel* counter() const { return _counter; }
    QPushButton* sendButton() const { return _send; }
    QPushButton* uploadButton() const { return _upload; }
    QWidget* hintCard() const { return _hint; }
    QString hintText() const;
    QColor hintColor() const;
    QWidget* historyCard() const { return _history; }
    QPushButton* refreshButton() const { return _refresh; }
    QList<DownlinkTile*> tiles() const { return _tiles; }
    ui::Skeleton* skeleton() const { return _skeleton; }
    ui::EmptyState* emptyState() const { return _empty; }
    ui::Pager* pager() const { return _pager; }
    ui::SwitchRow* aiSwitch() const { return _aiSwitch; }
    QComboBox* providerBox() const { return _provider; }
    QLineEdit* apiKeyField() const { return _apiKey; }
    ui::SwitchRow* semanticSwitch() const { return _semantic; }
    QPushButton* saveAIButton() const { return _saveAI; }
    QProgressBar* aiProgress() const { return _aiProgress; }
    // Shown when the settings could not be read: the reason and a retry button.
    QWidget* aiFailureRow() const { return _aiFailureRow; }
    QString aiFailureText() const;
    QPushButton* aiRetryButton() const { return _aiRetry; }
    bool aiLoaded() const { return _aiLoaded; }
    bool aiEnabled() const { return _aiEnabled; }
    qint64 aiProviderId() const { return _aiProviderId; }
    bool aiSemanticFriendly() const { return _aiSemanticFriendly; }

    // The pane's operations.
    QCoro::Task<void> _loadAIIfNeeded();
    // Reads the AI settings into the pane (the membership is known to grant AI).
    QCoro::Task<void> _loadAISettings();
    QCoro::Task<void> _saveAIConfig();
    QCoro::Task<void> _sendText();
    QCoro::Task<void> _pickAndUpload();

    // Counter colours: danger above the limit, amber from 85 % of it (rounded down), else secondary.
    static constexpr QRgb kAmber = 0xFFD97706;
    static constexpr QRgb kCyan = 0xFF0891B2;
    static constexpr QRgb kIndigo = 0xFF6366F1;
    enum class CounterTone { Normal, Warning, Over };
    static CounterTone counterTone(int count, qint64 limit);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildAICard();
    QWidget* _buildNotice();
    QWidget* _buildSendCard();
    QWidget* _buildHint();
    QWidget* _buildHistory();
    void _render();
    void _renderAI();
    void _renderHistory();
    // The tiles of the history page, built again when a page arrives.
    void _rebuildTiles();
    void _renderCounter();
    void _restyle();
    void _runStartActions(bool loadHistory);
    QCoro::Task<void> _loadMembershipThenAI();

    ReceiverController& _controller;
    UiSeams& _seams;
    std::shared_ptr<PaneDrafts> _drafts;

    // What the user edits. A value the user changed before the settings arrived is kept.
    bool _aiEnabled = false;
    qint64 _aiProviderId = 0;
    bool _aiSemanticFriendly = false;
    bool _aiEnabledEdited = false;
    bool _aiProviderEdited = false;
    bool _aiSemanticEdited = false;
    bool _aiLoaded = false;
    bool _aiLoading = false;
    std::optional<QString> _aiLoadFailure;

    QWidget* _aiCard = nullptr;
    ui::SwitchRow* _aiSwitch = nullptr;
    QWidget* _aiDetails = nullptr;
    QComboBox* _provider = nullptr;
    QList<TwAIProviderOption> _providersShown;
    QLineEdit* _apiKey = nullptr;
    ui::SwitchRow* _semantic = nullptr;
    QPushButton* _saveAI = nullptr;
    ui::ButtonBusy* _saveAIBusy = nullptr;
    QProgressBar* _aiProgress = nullptr;
    QWidget* _aiFailureRow = nullptr;
    QLabel* _aiFailureText = nullptr;
    QPushButton* _aiRetry = nullptr;

    ui::TintBox* _notice = nullptr;
    QLabel* _noticeTitle = nullptr;
    QLabel* _noticeText = nullptr;
    QLabel* _noticeFile = nullptr;
    QLabel* _noticeHint = nullptr;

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
