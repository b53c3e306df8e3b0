#pragma once

// The terminal's AI text optimisation settings, shown in the downlink pane when the plan includes
// AI: switch, provider, API key, the semantic option, and save. The card shows the values read from
// the service and keeps what the user changed before they arrived; saving sends every value, so it
// is possible only once they are in.

#include "core/service_models.h"
#include "ui/kit/cards.h"
#include "ui/shell/pane_drafts.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tidewick {
class ReceiverController;
class UiSeams;
namespace ui {
class ButtonBusy;
class SwitchRow;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

class AISettingsCard final : public ui::TintBox {
    Q_OBJECT
public:
    AISettingsCard(ReceiverController& controller, UiSeams& seams, std::shared_ptr<PaneDrafts> drafts,
                   QWidget* parent = nullptr);

    // Shows the feature's state and the values being edited.
    void render();
    // The reason the settings could not be read, while it is shown.
    QString failureText() const;
    bool loaded() const { return _aiLoaded; }
    bool loading() const { return _aiLoading; }
    bool enabled() const { return _aiEnabled; }
    qint64 providerId() const { return _aiProviderId; }
    bool semanticFriendly() const { return _aiSemanticFriendly; }

    // Reads the membership, then the settings when the plan grants AI (registered receivers only).
    QCoro::Task<void> loadIfNeeded();
    // Reads the settings into the card (the membership is known to grant AI).
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> save();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _build();
    void _restyle();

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
};

} // namespace tidewick::panes
