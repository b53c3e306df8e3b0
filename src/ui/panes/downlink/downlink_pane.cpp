#include "ui/panes/downlink/downlink_pane.h"

#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/labels.h"
#include "ui/kit/pager.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/skeleton.h"
#include "ui/panes/downlink/downlink_text_edit.h"
#include "ui/panes/downlink/downlink_tile.h"
#include "ui/panes/pane_loads.h"
#include "ui/panes/terminal_config/ai_settings_card.h"
#include "ui/theme/tidewick_theme.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneFont;
using ui::paneLabel;
using ui::PaneText;
using ui::TintBox;

// ---- DownlinkPane ----

DownlinkPane::CounterTone DownlinkPane::counterTone(int count, qint64 limit) {
    if (limit <= 0) {
        return CounterTone::Normal;
    }
    if (count > limit) {
        return CounterTone::Over;
    }
    if (count >= static_cast<qint64>(std::floor(static_cast<double>(limit) * 0.85))) {
        return CounterTone::Warning;
    }
    return CounterTone::Normal;
}

DownlinkPane::DownlinkPane(ReceiverController& controller, UiSeams& seams, std::shared_ptr<PaneDrafts> drafts,
                           QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams),
      _drafts(drafts ? std::move(drafts) : std::make_shared<PaneDrafts>()) {
    setObjectName(u"downlinkPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, content, column] = ui::paneScrollColumn(this, QMargins(0, 0, 4, 0));
    // Hidden cards take no room and no gap, so the 12-px gaps follow only the cards shown.
    _ai = new AISettingsCard(controller, seams, _drafts, content);
    column->addWidget(_ai);
    column->addWidget(_buildNotice());
    column->addWidget(_buildSendCard());
    column->addWidget(_buildHint());
    column->addWidget(_buildHistory());
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The send card, the notice and the history follow the downlink's state, the membership (the
    // plan's rights), the AI settings and the pairing (the configuration).
    const DownlinkFeature* downlink = &controller.downlinkFeature();
    const MembershipFeature* membership = &controller.membershipFeature();
    (new ui::SettledRedraw(controller, this, [this] { _render(); }))
        ->follow(downlink, &DownlinkFeature::downlinkStateChanged)
        ->follow(downlink, &DownlinkFeature::downlinksChanged)
        ->follow(membership, &MembershipFeature::membershipChanged)
        ->follow(membership, &MembershipFeature::membershipStateChanged)
        ->follow(&controller.terminalConfigFeature(), &TerminalConfigFeature::terminalConfigChanged)
        ->follow(&controller, &ReceiverController::configChanged);
    connect(&controller.downlinkFeature(), &DownlinkFeature::downlinksChanged, this,
            &DownlinkPane::_rebuildTiles);
    _rebuildTiles();
    _render();
    _restyle();

    // The AI card loads the settings it edits; whether they are still wanted is its own state.
    QPointer<AISettingsCard> ai(_ai);
    startMadePaneLoads(controller, Pane::Downlink,
                       {.widget = this,
                        .loadAISettingsIfNeeded = [ai] { return ai->loadIfNeeded(); },
                        .aiSettingsWanted = [ai] { return ai && !ai->loaded() && !ai->loading(); },
                        .loadAISettings = [ai] { return ai->loadSettings(); }});
}

DownlinkPane::~DownlinkPane() = default;

// ---- Derived values ----

bool DownlinkPane::registered() const {
    return _controller.config().registered;
}

bool DownlinkPane::textLocked() const {
    const auto& m = _controller.membershipFeature().status();
    return registered() && (_controller.membershipFeature().loading() || !m || !m->rights.allowDownlink);
}

bool DownlinkPane::fileLocked() const {
    const auto& m = _controller.membershipFeature().status();
    return registered() && (_controller.membershipFeature().loading() || !m || !m->rights.allowUpload);
}

qint64 DownlinkPane::bodyLimit() const {
    const auto& m = _controller.membershipFeature().status();
    return m ? m->rights.messageBodyLimit : 0;
}

bool DownlinkPane::aiAvailable() const {
    return _controller.canUseAIOptimize();
}

QString DownlinkPane::planName() const {
    const auto& m = _controller.membershipFeature().status();
    return m ? m->name : u"免费版"_s;
}

// ---- Rendering ----

void DownlinkPane::_render() {
    const ReceiverController& c = _controller;
    const bool busy = c.downlinkFeature().downlinkBusy();
    const bool isRegistered = registered();
    const bool textLock = textLocked();
    const bool fileLock = fileLocked();

    _ai->setVisible(aiAvailable());
    _ai->render();

    // Plan notice.
    _notice->setVisible(textLock || fileLock);
    const bool loading = c.membershipFeature().loading();
    // A membership that could not be loaded is not the free plan: the account may well pay.
    const std::optional<QString>& membershipError = c.membershipFeature().error();
    const bool unknown = !loading && isRegistered && !c.membershipFeature().status() && membershipError;
    _noticeTitle->setText(loading   ? u"正在加载会员信息…"_s
                          : unknown ? u"会员信息加载失败"_s
                                    : u"会员权益限制"_s);
    if (unknown) {
        _noticeText->setText(u"暂时无法确认当前方案的下发权益：%1"_s.arg(*membershipError));
    } else {
        _noticeText->setText(u"当前方案（%1）不支持向手机下发文本。"_s.arg(planName()));
    }
    _noticeFile->setText(u"当前方案（%1）不支持上传文件下发。"_s.arg(planName()));
    _noticeText->setVisible(!loading && (textLock || unknown));
    _noticeFile->setVisible(!loading && fileLock && !unknown);
    _noticeHint->setText(unknown ? u"请检查网络后重试。"_s
                                 : u"可在「会员」页查看方案对比，或通过手机发送端升级会员。"_s);
    _noticeRetry->setVisible(unknown);
    _noticeText->parentWidget()->setVisible(!loading);

    // Send card.
    const qint64 limit = bodyLimit();
    _text->setCharacterLimit(static_cast<int>(std::min<qint64>(limit, std::numeric_limits<int>::max())));
    _text->setEnabled(!busy && !textLock);
    _send->setEnabled(!busy && !textLock);
    _sendBusy->setBusy(busy);
    _upload->setEnabled(!busy && !fileLock);
    _renderCounter();

    // Hint.
    if (_hintRegistered != isRegistered || _hintText->text().isEmpty()) {
        _hintRegistered = isRegistered;
        const QColor color = hintColor();
        _hint->setFill(color, 0.06, 0.06);
        _hint->setOutline(color, 0.22);
        _hintBadge->setIcon(isRegistered ? ui::Icon::Help : ui::Icon::Warning, color);
        _hintText->setText(isRegistered ? u"手机端进入消息页面的“下发”标签，点击刷新即可查看。"_s
                                        : u"请先在首页完成接收端绑定。"_s);
        _hint->update();
    }

    _history->setVisible(isRegistered);
    if (isRegistered) {
        _renderHistory();
    }
}

void DownlinkPane::_renderCounter() {
    const qint64 limit = bodyLimit();
    _counter->setVisible(limit > 0);
    if (limit <= 0) {
        return;
    }
    const int count = graphemeCount(_text->toPlainText());
    const CounterTone tone = counterTone(count, limit);
    const TidewickTokens t = TidewickTokens::of(this);
    const QColor color = tone == CounterTone::Over      ? t.danger
                         : tone == CounterTone::Warning ? t.tones.warning
                                                        : t.textSecondary;
    const int weight = tone == CounterTone::Normal ? 500 : 700;
    _counter->setText(u"%1 / %2 字"_s.arg(count).arg(limit));
    _counter->setStyleSheet(
        u"font-size: %1pt; font-weight: %2; color: %3;"_s.arg(fontPx(FontSize::Footnote) * 72.0 / 96.0)
            .arg(weight)
            .arg(cssColor(color)));
    _counter->setProperty("tone", static_cast<int>(tone));
}

void DownlinkPane::_renderHistory() {
    const DownlinkFeature& c = _controller.downlinkFeature();
    const QList<MobileInboxEntry>& items = c.downlinks();
    const bool historyBusy = c.downlinkHistoryBusy();
    _refresh->setEnabled(!historyBusy);
    _skeleton->setVisible(historyBusy && items.isEmpty());
    _empty->setVisible(!historyBusy && items.isEmpty());
    _pager->setPage(c.downlinkPage(), c.downlinkTotalPages());
}

void DownlinkPane::_rebuildTiles() {
    for (DownlinkTile* tile : std::as_const(_tiles)) {
        QWidget* wrapper = tile->parentWidget();
        wrapper->hide();
        wrapper->deleteLater();
    }
    _tiles.clear();
    for (const MobileInboxEntry& item : _controller.downlinkFeature().downlinks()) {
        auto* tile = new DownlinkTile(_controller, _seams, item, nullptr);
        auto* wrapper = new ui::Hoverable(tile, 10, false, _historyBody);
        _historyLayout->addWidget(wrapper);
        _tiles.append(tile);
    }
}

QColor DownlinkPane::hintColor() const {
    const TidewickTones tones = TidewickTokens::of(this).tones;
    return registered() ? tones.info : tones.warning;
}

void DownlinkPane::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _sendBusy->setIdle(ui::icon(ui::Icon::Send, t.tones.onAccent, 16, ui::kPaneIconDisabledOpacity),
                       u"发送文本"_s);
    _sendBusy->setRingColor(ThemeTone::OnAccent);
    _upload->setIcon(ui::icon(ui::Icon::Upload, t.textPrimary, 16, ui::kPaneIconDisabledOpacity));
    _refresh->setIcon(ui::icon(ui::Icon::Refresh, t.textPrimary, 16, ui::kPaneIconDisabledOpacity));
    _renderCounter();
}

void DownlinkPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

} // namespace tidewick::panes
