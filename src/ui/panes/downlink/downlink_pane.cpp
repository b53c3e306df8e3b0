#include "ui/panes/downlink/downlink_pane.h"

#include "api/detached.h"
#include "api/errors.h"
#include "api/tidewick_api.h"
#include "theme/tidewick_theme.h"
#include "ui/panes/downlink/downlink_text_edit.h"
#include "ui/panes/downlink/downlink_tile.h"
#include "ui/panes/failure_text.h"
#include "ui/panes/pane_loads.h"
#include "ui/panes/terminal_config/ai_settings_card.h"
#include "ui_kit/badge.h"
#include "ui_kit/busy_ring.h"
#include "ui_kit/cards.h"
#include "ui_kit/controls.h"
#include "ui_kit/copy_button.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/hoverable.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/pager.h"
#include "ui_kit/seams.h"
#include "ui_kit/settled_redraw.h"
#include "ui_kit/skeleton.h"
#include "ui_kit/toggle_switch.h"
#include "ui_kit/tone_color.h"
#include "ui_kit/wrapped_text.h"
#include "util/external_url.h"
#include "util/formatters.h"
#include "util/text_preview.h"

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
    return _controller.config().registered();
}

bool DownlinkPane::textLocked() const {
    const auto& m = _controller.membershipFeature().status();
    return registered() && (_controller.membershipFeature().loading() || !m || !m->allowDownlink());
}

bool DownlinkPane::fileLocked() const {
    const auto& m = _controller.membershipFeature().status();
    return registered() && (_controller.membershipFeature().loading() || !m || !m->allowUpload());
}

qint64 DownlinkPane::bodyLimit() const {
    const auto& m = _controller.membershipFeature().status();
    return m ? m->messageBodyLimit() : 0;
}

bool DownlinkPane::aiAvailable() const {
    return _controller.canUseAIOptimize();
}

QString DownlinkPane::planName() const {
    const auto& m = _controller.membershipFeature().status();
    return m ? m->name() : u"免费版"_s;
}

// ---- Building ----

QWidget* DownlinkPane::_buildNotice() {
    _notice = new ui::TintBox(this);
    _notice->setObjectName(u"downlinkNotice"_s);
    _notice->setFill(ui::ToneColor::Token::Danger, 0.06, 0.06);
    _notice->setOutline(ui::ToneColor::Token::Danger, 0.22);
    _notice->setRadius(12);
    auto* column = new QVBoxLayout(_notice);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    _noticeTitle = ui::paneLabel(QString(), 14, 700, u"danger"_s, _notice);
    _noticeTitle->setObjectName(u"downlinkNoticeTitle"_s);
    column->addWidget(_noticeTitle);
    auto* lines = new QWidget(_notice);
    lines->setObjectName(u"downlinkNoticeLines"_s);
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 6, 0, 0);
    linesColumn->setSpacing(2);
    const auto lineLabel = [lines](const QString& name) {
        auto* label = ui::paneLabel(QString(), 14, 400, QString(), lines);
        label->setObjectName(name);
        label->setWordWrap(true);
        return label;
    };
    _noticeText = lineLabel(u"downlinkNoticeText"_s);
    _noticeFile = lineLabel(u"downlinkNoticeFile"_s);
    linesColumn->addWidget(_noticeText);
    linesColumn->addWidget(_noticeFile);
    linesColumn->addSpacing(4);
    _noticeHint = ui::paneLabel(u"可在「会员」页查看方案对比，或通过手机发送端升级会员。"_s, 13, 400,
                                u"secondary"_s, lines);
    _noticeHint->setObjectName(u"downlinkNoticeHint"_s);
    _noticeHint->setWordWrap(true);
    linesColumn->addWidget(_noticeHint);
    column->addWidget(lines);
    return _notice;
}

QWidget* DownlinkPane::_buildSendCard() {
    auto* card = ui::paneCard(this);
    card->setObjectName(u"downlinkSendCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(ui::paneLabel(u"下发到手机"_s, 16, 700, QString(), card));
    column->addSpacing(12);
    _text = new DownlinkTextEdit(card);
    // The draft goes in before any body limit applies: text over a lowered limit is kept (the
    // counter and the send say it is too long) rather than cut.
    if (!_drafts->downlinkText.isEmpty()) {
        _text->setPlainText(_drafts->downlinkText);
        _text->moveCursor(QTextCursor::End);
    }
    connect(_text, &QPlainTextEdit::textChanged, this, [this] {
        _drafts->downlinkText = _text->toPlainText();
        _renderCounter();
    });
    connect(_text, &DownlinkTextEdit::sendRequested, this, [this] {
        if (!_controller.downlinkFeature().downlinkBusy() && !textLocked()) {
            startDetached(sendText());
        }
    });
    column->addWidget(_text);
    _counter = ui::paneLabel(QString(), 12.5, 500, u"secondary"_s, card);
    _counter->setObjectName(u"downlinkCounter"_s);
    _counter->setAlignment(Qt::AlignRight);
    column->addSpacing(4);
    column->addWidget(_counter);
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _send = new QPushButton(u"发送文本"_s, card);
    _send->setObjectName(u"downlinkSend"_s);
    setTwButtonStyle(_send, TwButtonStyle::PrimaryFilled);
    _send->setIconSize(QSize(16, 16));
    _sendBusy = new ui::ButtonBusy(_send, 16, false);
    connect(_send, &QPushButton::clicked, this, [this] { startDetached(sendText()); });
    buttons->addWidget(_send);
    _upload = new QPushButton(u"上传文件"_s, card);
    _upload->setObjectName(u"downlinkUpload"_s);
    setTwButtonStyle(_upload, TwButtonStyle::CompactOutlined);
    _upload->setIconSize(QSize(16, 16));
    connect(_upload, &QPushButton::clicked, this, [this] { startDetached(pickAndUpload()); });
    buttons->addWidget(_upload);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return card;
}

QWidget* DownlinkPane::_buildHint() {
    _hint = new ui::TintBox(this);
    _hint->setObjectName(u"downlinkHint"_s);
    _hint->setRadius(12);
    auto* row = new QHBoxLayout(_hint);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    _hintBadge = new ui::Badge(ui::Icon::Help, QColor::fromRgba(kCyan), 34, 20, 9, 0.16, _hint);
    row->addWidget(_hintBadge, 0, Qt::AlignVCenter);
    _hintText = ui::paneLabel(QString(), 14, 400, QString(), _hint);
    _hintText->setObjectName(u"downlinkHintText"_s);
    _hintText->setWordWrap(true);
    row->addWidget(_hintText, 1);
    return _hint;
}

QWidget* DownlinkPane::_buildHistory() {
    auto* card = ui::paneCard(this);
    card->setObjectName(u"downlinkHistory"_s);
    _history = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new ui::Badge(ui::Icon::History, QColor::fromRgba(kIndigo), 18, 18, 0, 0, card);
    header->addWidget(icon);
    header->addWidget(ui::paneLabel(u"下发历史"_s, 16, 700, QString(), card));
    header->addStretch(1);
    _refresh = new QPushButton(u"刷新"_s, card);
    _refresh->setObjectName(u"downlinkRefresh"_s);
    setTwButtonStyle(_refresh, TwButtonStyle::CompactOutlined);
    _refresh->setIconSize(QSize(16, 16));
    connect(_refresh, &QPushButton::clicked, this,
            [this] { startDetached(_controller.downlinkFeature().loadDownlinks()); });
    header->addWidget(_refresh);
    column->addLayout(header);
    column->addSpacing(12);

    _historyBody = new QWidget(card);
    _historyLayout = new QVBoxLayout(_historyBody);
    _historyLayout->setContentsMargins(0, 0, 0, 0);
    _historyLayout->setSpacing(8);
    _skeleton = new ui::Skeleton({}, _historyBody);
    _historyLayout->addWidget(_skeleton);
    _empty = new ui::EmptyState(ui::Icon::Send, u"暂无下发记录"_s,
                                u"在上方输入文本或选择文件发送，下发记录会出现在这里。"_s,
                                QColor::fromRgba(kAmber), _historyBody);
    _empty->setObjectName(u"downlinkEmpty"_s);
    _historyLayout->addWidget(_empty);
    column->addWidget(_historyBody);
    column->addSpacing(10);
    _pager = new ui::Pager(card);
    _pager->setObjectName(u"downlinkPager"_s);
    connect(_pager, &ui::Pager::previousRequested, this,
            [this] { startDetached(_controller.downlinkFeature().prevDownlinkPage()); });
    connect(_pager, &ui::Pager::nextRequested, this,
            [this] { startDetached(_controller.downlinkFeature().nextDownlinkPage()); });
    column->addWidget(_pager);
    return card;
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
    _noticeTitle->setText(loading ? u"正在加载会员信息…"_s : u"会员权益限制"_s);
    _noticeText->setText(u"当前方案（%1）不支持向手机下发文本。"_s.arg(planName()));
    _noticeFile->setText(u"当前方案（%1）不支持上传文件下发。"_s.arg(planName()));
    _noticeText->setVisible(!loading && textLock);
    _noticeFile->setVisible(!loading && fileLock);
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
                         : tone == CounterTone::Warning ? QColor::fromRgba(kAmber)
                                                        : t.textSecondary;
    const int weight = tone == CounterTone::Normal ? 500 : 700;
    _counter->setText(u"%1 / %2 字"_s.arg(count).arg(limit));
    _counter->setStyleSheet(u"font-size: %1pt; font-weight: %2; color: %3;"_s.arg(12.5 * 72.0 / 96.0)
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
    return QColor::fromRgba(registered() ? kCyan : kAmber);
}

void DownlinkPane::_restyle() {
    const TidewickTokens t = TidewickTokens::of(this);
    _sendBusy->setIdle(ui::icon(ui::Icon::Send, Qt::white, 16, ui::kPaneIconDisabledOpacity), u"发送文本"_s);
    _sendBusy->setRingColor(Qt::white);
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

// ---- Operations ----

QCoro::Task<void> DownlinkPane::sendText() {
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    const auto& m = c->membershipFeature().status();
    if (m && !m->allowDownlink()) {
        seams.showSnackBar(this, u"当前会员方案不支持向手机下发文本，请升级会员"_s);
        co_return;
    }
    const QString text = _text->toPlainText();
    const qint64 limit = bodyLimit();
    if (limit > 0 && graphemeCount(text) > limit) {
        seams.showSnackBar(this, u"正文超过 %1 字限制"_s.arg(limit));
        co_return;
    }
    const std::shared_ptr<PaneDrafts> drafts = _drafts;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending = c->downlinkFeature().sendMobileInboxText(text);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // Sent while another pane was shown: the draft must not come back for a second send.
        if (!failure) {
            clearSentDraft(drafts->downlinkText, text);
        }
        co_return;
    }
    if (failure) {
        seams.showSnackBar(this, exceptionText(failure));
        co_return;
    }
    _text->clear();
    seams.showSnackBar(this, u"已下发到手机"_s);
}

QCoro::Task<void> DownlinkPane::pickAndUpload() {
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    const auto& m = c->membershipFeature().status();
    if (m && !m->allowUpload()) {
        seams.showSnackBar(this, u"当前会员方案不支持上传文件下发，请升级会员"_s);
        co_return;
    }
    FileOpenRequest request;
    request.title = u"选择要下发的文件"_s;
    QCoro::Task<std::optional<QString>> picking = seams.openFile(this, request);
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path) {
        co_return;
    }
    if (path->isEmpty()) {
        seams.showSnackBar(this, u"无法读取所选文件"_s);
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<void> uploading =
            c->downlinkFeature().uploadMobileInboxFile(QFileInfo(*path).fileName(), *path);
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    seams.showSnackBar(this, failure ? exceptionText(failure) : u"文件已下发到手机"_s);
}

} // namespace tidewick::panes
