/*
 * Keeps an editable settings form in step with two sources, the user and the service. Control
 * handlers change a member, mark it as edited and call render(), which copies members and feature
 * state back into the widgets. loadIfNeeded() refreshes the membership and goes on to
 * loadSettings(), which fills only the members without an edited mark; save() sends the members
 * together with the key field. The card can be deleted while these coroutines are suspended, so
 * they test a QPointer before using it again. The typed key is mirrored into the shared PaneDrafts
 * and so is not tied to the card's lifetime.
 */
#include "ui/panes/terminal_config/ai_settings_card.h"

#include "core/detached.h"
#include "core/errors.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/external_url.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/skeleton.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/failure_text.h"
#include "ui/shell/run_when_back.h"
#include "ui/theme/tidewick_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

// A null drafts pointer is replaced by a fresh PaneDrafts, so the rest of the class can
// dereference _drafts without checking. _build() has to come before the signal connection and
// _restyle(), because render() and _restyle() use the widgets it creates. Nothing here calls
// render() directly.
AISettingsCard::AISettingsCard(ReceiverController& controller, UiSeams& seams,
                               std::shared_ptr<PaneDrafts> drafts, QWidget* parent)
    : ui::TintBox(parent), _controller(controller), _seams(seams),
      _drafts(drafts ? std::move(drafts) : std::make_shared<PaneDrafts>()) {
    // The look of a pane card.
    setFill(ui::ToneColor::Token::Surface, 1.0, 1.0);
    setOutline(ui::ToneColor::Token::Border, 1.0);
    setRadius(radius::card);
    setObjectName(u"downlinkAICard"_s);
    _build();
    connect(&controller.terminalConfigFeature(), &TerminalConfigFeature::terminalConfigChanged, this,
            &AISettingsCard::render);
    _restyle();
}

void AISettingsCard::_build() {
    QWidget* card = this;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(ui::paneLabel(u"AI 文字优化校正"_s, text::cardTitle, card));
    column->addSpacing(8);
    _aiFailureRow = new QWidget(card);
    _aiFailureRow->setObjectName(u"aiFailureRow"_s);
    auto* failure = new QHBoxLayout(_aiFailureRow);
    failure->setContentsMargins(0, 0, 0, 8);
    failure->setSpacing(10);
    _aiFailureText = ui::paneLabel(QString(), TextStyle{FontSize::Small, QFont::DemiBold, TextTone::Danger},
                                   _aiFailureRow);
    _aiFailureText->setObjectName(u"aiFailureText"_s);
    _aiFailureText->setWordWrap(true);
    // The message includes a reason supplied by the feature; plain text shows any markup in it
    // literally instead of interpreting it.
    _aiFailureText->setTextFormat(Qt::PlainText);
    failure->addWidget(_aiFailureText, 1);
    _aiRetry = new QPushButton(u"重试"_s, _aiFailureRow);
    _aiRetry->setObjectName(u"aiRetry"_s);
    setTwButtonStyle(_aiRetry, TwButtonStyle::CompactOutlined);
    _aiRetry->setIconSize(QSize(16, 16));
    // Retry goes straight to loadSettings() and skips the membership read, since the failure row
    // is only filled after a settings read has failed.
    connect(_aiRetry, &QPushButton::clicked, this, [this] { startDetached(loadSettings()); });
    failure->addWidget(_aiRetry, 0, Qt::AlignVCenter);
    column->addWidget(_aiFailureRow);
    _aiSwitch = new ui::SwitchRow(u"启用 AI 文字优化校正"_s, u"未选厂商时使用平台默认 AI 渠道"_s, card);
    _aiSwitch->setObjectName(u"aiEnabledSwitch"_s);
    connect(_aiSwitch, &ui::SwitchRow::toggled, this, [this](bool on) {
        _aiEnabled = on;
        _aiEnabledEdited = true;
        render();
    });
    column->addWidget(_aiSwitch);

    _aiDetails = new QWidget(card);
    auto* details = new QVBoxLayout(_aiDetails);
    details->setContentsMargins(0, 4, 0, 0);
    details->setSpacing(0);
    details->addWidget(ui::paneLabel(u"AI 方案提供商（可选）"_s, text::fieldLabel, _aiDetails));
    details->addSpacing(4);
    _provider = new QComboBox(_aiDetails);
    _provider->setObjectName(u"aiProvider"_s);
    _provider->setPlaceholderText(u"AI 方案提供商（可选）"_s);
    // QComboBox emits activated only for a choice made by the user, so the setCurrentIndex() in
    // render() can't mark the provider as edited. The item data carries the provider id, and 0
    // means that none is chosen.
    connect(_provider, &QComboBox::activated, this, [this](int index) {
        _aiProviderId = index >= 0 ? _provider->itemData(index).toLongLong() : 0;
        _aiProviderEdited = true;
        render();
    });
    details->addWidget(_provider);
    details->addSpacing(8);
    details->addWidget(ui::paneLabel(u"API Key（可选）"_s, text::fieldLabel, _aiDetails));
    details->addSpacing(4);
    _apiKey = new QLineEdit(_aiDetails);
    _apiKey->setObjectName(u"aiApiKey"_s);
    _apiKey->setPlaceholderText(u"留空则使用所选厂商后台密钥"_s);
    _apiKey->setEchoMode(QLineEdit::Password);
    // "•" rather than the style's default mask character.
    _apiKey->setStyleSheet(u"lineedit-password-character: 8226;"_s);
    // The draft is restored before textChanged is connected, so filling the field does not write
    // back to the draft it came from. After that, each change goes to the shared draft, including
    // the clear() in save().
    _apiKey->setText(_drafts->aiApiKey);
    connect(_apiKey, &QLineEdit::textChanged, this, [this](const QString& key) { _drafts->aiApiKey = key; });
    details->addWidget(_apiKey);
    details->addSpacing(4);
    _semantic = new ui::SwitchRow(u"针对性 AI 语义友好"_s, u"让优化后的内容更便于 AI 理解"_s, _aiDetails);
    _semantic->setObjectName(u"aiSemanticSwitch"_s);
    connect(_semantic, &ui::SwitchRow::toggled, this, [this](bool on) {
        _aiSemanticFriendly = on;
        _aiSemanticEdited = true;
        render();
    });
    details->addWidget(_semantic);
    details->addSpacing(8);
    _saveAI = new QPushButton(u"保存 AI 配置"_s, _aiDetails);
    _saveAI->setObjectName(u"aiSave"_s);
    setTwButtonStyle(_saveAI, TwButtonStyle::PrimaryFilled);
    _saveAIBusy = new ui::ButtonBusy(_saveAI, 18, true);
    connect(_saveAI, &QPushButton::clicked, this, [this] { startDetached(save()); });
    details->addWidget(_saveAI, 0, Qt::AlignLeft);
    column->addWidget(_aiDetails);

    _aiProgress = new QProgressBar(card);
    _aiProgress->setObjectName(u"aiProgress"_s);
    // An empty range of 0 to 0 turns QProgressBar into a moving busy indicator, as the read
    // reports no percentage.
    _aiProgress->setRange(0, 0);
    _aiProgress->setTextVisible(false);
    _aiProgress->setFixedHeight(4);
    column->addSpacing(8);
    column->addWidget(_aiProgress);
}

// The retry icon is drawn in a colour taken from the current theme, so it has to be made again
// after a palette change; changeEvent() calls this for that reason.
void AISettingsCard::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _saveAIBusy->setRingColor(ThemeTone::OnAccent);
    _aiRetry->setIcon(ui::icon(ui::Icon::Refresh, t.textPrimary, 16, ui::kPaneIconDisabledOpacity));
}

void AISettingsCard::changeEvent(QEvent* event) {
    ui::TintBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

// Writes the complete state to the widgets each time, so callers change members first and then
// call this once. It can run at any moment after _build(), including in the middle of a load or a
// save.
void AISettingsCard::render() {
    const TerminalConfigFeature& c = _controller.terminalConfigFeature();
    const bool busy = c.aiConfigBusy();
    _aiSwitch->setChecked(_aiEnabled);
    _aiSwitch->setEnabled(!busy);
    _aiDetails->setVisible(_aiEnabled);
    const QList<TwAIProviderOption> providers = c.aiProviders();
    // The list is refilled only when the options differ from those last shown or the item count
    // disagrees, for example three providers against an empty box. Other renders leave the items
    // alone.
    if (providers != _providersShown || _provider->count() != providers.size()) {
        _providersShown = providers;
        // clear() and the first addItem() move the current index; blocking the signals keeps these
        // passing values from being announced.
        const QSignalBlocker block(_provider);
        _provider->clear();
        for (const TwAIProviderOption& p : providers) {
            _provider->addItem(p.providerName, QVariant::fromValue<qint64>(p.id));
        }
    }
    {
        const QSignalBlocker block(_provider);
        // Ids from 1 up are looked up in the item data, and anything lower gives -1, which shows
        // the placeholder. An id that is not in the list also gives -1: with id 7 absent, the box
        // looks empty while _aiProviderId stays 7, and save() sends 7.
        const int index =
            _aiProviderId >= 1 ? _provider->findData(QVariant::fromValue<qint64>(_aiProviderId)) : -1;
        _provider->setCurrentIndex(index);
    }
    _provider->setEnabled(!busy);
    _apiKey->setEnabled(!busy);
    _semantic->setChecked(_aiSemanticFriendly);
    _semantic->setEnabled(!busy);
    // Saving sends every value: only once the service's values are in the pane.
    _saveAI->setEnabled(!busy && _aiLoaded);
    _saveAIBusy->setBusy(busy);
    // The bar belongs to the time before the first successful read. Once _aiLoaded is set, later
    // reads and saves show only the ring on the save button.
    _aiProgress->setVisible(!_aiLoaded && (busy || _aiLoading));
    // A failure is shown only when nothing was ever read and no attempt is running. The
    // has_value() term also makes the dereference below valid.
    const bool failed = !_aiLoaded && !_aiLoading && !busy && _aiLoadFailure.has_value();
    if (failed) {
        _aiFailureText->setText(boundedText(u"未能读取当前 AI 配置：%1"_s.arg(*_aiLoadFailure)));
    }
    _aiFailureRow->setVisible(failed);
}

QString AISettingsCard::failureText() const {
    // isVisibleTo(this) asks whether the row would show if the card did, so the answer stays right
    // while the card itself is in a hidden pane.
    return _aiFailureRow->isVisibleTo(this) ? _aiFailureText->text() : QString();
}

// Returns without changing any state when the receiver is not registered or the plan lacks AI. The
// plan is tested again after the membership read, because that read may change the answer.
QCoro::Task<void> AISettingsCard::loadIfNeeded() {
    QPointer<AISettingsCard> self(this);
    ReceiverController* c = &_controller;
    if (!c->config().registered || !c->canUseAIOptimize()) {
        co_return;
    }
    _aiLoading = true;
    render();
    QCoro::Task<void> membership = c->membershipFeature().load();
    co_await std::move(membership);
    if (!self) {
        co_return;
    }
    // Lowered here so that a plan without AI ends with no progress bar. When the plan grants AI,
    // loadSettings() raises it again before the next render().
    _aiLoading = false;
    if (!c->canUseAIOptimize()) {
        render();
        co_return;
    }
    co_await loadSettings();
}

// loadAIConfig() returns no value; its outcome is read from the feature's aiConfig() and
// aiConfigError() afterwards. The old failure is dropped first, so the retry row disappears while
// the new attempt runs.
QCoro::Task<void> AISettingsCard::loadSettings() {
    QPointer<AISettingsCard> self(this);
    ReceiverController* c = &_controller;
    _aiLoading = true;
    _aiLoadFailure.reset();
    render();
    QCoro::Task<void> ai = c->terminalConfigFeature().loadAIConfig();
    co_await std::move(ai);
    if (!self) {
        co_return;
    }
    _aiLoading = false;
    const TerminalConfigFeature& feature = c->terminalConfigFeature();
    const auto& config = feature.aiConfig();
    if (feature.aiConfigError() || !config) {
        // Nothing was read: the card says so and offers a retry; nothing is saved from it.
        _aiLoadFailure = feature.aiConfigError().value_or(u"服务端未返回 AI 配置"_s);
        render();
        co_return;
    }
    _aiLoaded = true;
    // Each value has its own mark: a user who flipped only the switch during the load keeps that
    // switch, while provider and semantic option come from the service. The marks are not reset,
    // so a later read respects them too.
    if (!_aiEnabledEdited) {
        _aiEnabled = config->aiOptimizeEnabled;
    }
    if (!_aiProviderEdited) {
        _aiProviderId = config->aiProviderId;
    }
    if (!_aiSemanticEdited) {
        _aiSemanticFriendly = config->aiSemanticFriendly;
    }
    render();
}

// Everything needed after the wait is copied to locals first, because the members vanish with the
// card. The draft store is held through a shared_ptr, so it stays alive until the coroutine ends.
QCoro::Task<void> AISettingsCard::save() {
    QPointer<AISettingsCard> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    const std::shared_ptr<PaneDrafts> drafts = _drafts;
    const QString key = _apiKey->text().trimmed();
    // Trimming decides whether a key is sent: "  k1 " is sent as "k1", while a field of blanks
    // becomes nullopt.
    const std::optional<QString> apiKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> saving =
            c->terminalConfigFeature().saveAIConfig(apiKey, _aiEnabled, _aiProviderId, _aiSemanticFriendly);
        co_await std::move(saving);
    } catch (...) {
        // Holding the exception lets success and failure share the lifetime check and the snack
        // bar below. After a failure the field and its draft stay as typed, ready for another try.
        failure = std::current_exception();
    }
    if (!failure) {
        // The service holds the key now; a blank field keeps it there at the next save.
        if (self) {
            _apiKey->clear();
        } else {
            // With the card gone there is no field whose clear() would empty the draft, so the
            // shared draft is handled directly, together with the key that was sent.
            clearSentDraft(drafts->aiApiKey, key);
        }
    }
    if (!self) {
        co_return;
    }
    seams.showSnackBar(this, failure ? exceptionText(failure) : u"AI 语义校正配置已保存"_s);
}

} // namespace tidewick::panes
