#include "ui/panes/downlink/downlink_pane.h"

#include "api/detached.h"
#include "api/errors.h"
#include "api/tidewick_api.h"
#include "pages/run_when_back.h"
#include "theme/tidewick_theme.h"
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

// ---- Grapheme clusters ----

int graphemeCount(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString firstGraphemes(const QString& text, int count) {
    if (count <= 0) {
        return QString();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            return text;
        }
        end = next;
        ++seen;
    }
    return text.left(end);
}

// ---- DownlinkTextEdit ----

DownlinkTextEdit::DownlinkTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(u"downlinkText"_s);
    setTabChangesFocus(true);
    setPlaceholderText(u"输入要让手机刷新后看到的文本（Ctrl+Enter 发送）"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChange, this, &DownlinkTextEdit::_enforceLimit);
    // Between 6 and 12 lines: the field grows with its text and scrolls beyond that.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

void DownlinkTextEdit::setCharacterLimit(int limit) {
    _limit = std::max(0, limit);
}

int DownlinkTextEdit::_lineHeight() const {
    return QFontMetrics(font()).lineSpacing();
}

QSize DownlinkTextEdit::sizeHint() const {
    // The plain-text layout measures its height in lines, wrapped lines included.
    const int lines = std::clamp(static_cast<int>(std::ceil(document()->size().height())), 6, 12);
    const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) + 10;
    return {QPlainTextEdit::sizeHint().width(), lines * _lineHeight() + frame};
}

QSize DownlinkTextEdit::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void DownlinkTextEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::ControlModifier) {
        event->accept();
        if (isEnabled() && !isReadOnly()) {
            emit sendRequested();
        }
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DownlinkTextEdit::_enforceLimit(int position, int removed, int added) {
    Q_UNUSED(removed);
    if (_cutting || _limit <= 0 || added <= 0) {
        return;
    }
    const QString text = toPlainText();
    if (graphemeCount(text) <= _limit) {
        return;
    }
    // Keep as much of the inserted text as fits; the rest of the field stays as it was.
    const QString inserted = text.mid(position, added);
    const QString rest = text.left(position) + text.mid(position + added);
    const int room = std::max(0, _limit - graphemeCount(rest));
    const QString kept = firstGraphemes(inserted, room);
    _cutting = true;
    QTextCursor cursor(document());
    cursor.setPosition(position + static_cast<int>(kept.size()));
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    _cutting = false;
    QTextCursor caret = textCursor();
    caret.setPosition(position + static_cast<int>(kept.size()));
    setTextCursor(caret);
}

// ---- DownlinkTile ----

namespace {

QToolButton* iconButton(const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    setTwButtonStyle(button, TwButtonStyle::Icon);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The widget that shows a row's messages: the pane, which outlives the rows it rebuilds.
QWidget* messageHost(QWidget* tile) {
    for (QWidget* w = tile; w; w = w->parentWidget()) {
        if (qobject_cast<DownlinkPane*>(w)) {
            return w;
        }
    }
    return tile;
}

QString exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return u"未知错误"_s;
    }
}

} // namespace

DownlinkTile::DownlinkTile(ReceiverController& controller, UiSeams& seams, const MobileInboxEntry& item,
                           QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams), _item(item) {
    setObjectName(u"downlinkTile"_s);
    const QColor color = _color();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    _badge = new ui::Badge(item.isFile() ? ui::Icon::File : ui::Icon::TextDoc, color, 32, 18, 8, 0.14, this);
    row->addWidget(_badge, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    _main = new ui::PaneText(mainText(), ui::paneFont(14, QFont::DemiBold), ui::ToneColor::Token::TextPrimary,
                             3, this);
    _main->setObjectName(u"downlinkTileMain"_s);
    column->addWidget(_main);
    if (item.isFile() && item.fileSize() > 0) {
        column->addSpacing(2);
        _size = new ui::PaneText(formatFileSize(item.fileSize()), ui::paneFont(12),
                                 ui::ToneColor::Token::TextSecondary, 1, this);
        _size->setObjectName(u"downlinkTileSize"_s);
        column->addWidget(_size);
    }
    column->addSpacing(4);
    _time = new ui::PaneText(formatDownlinkTime(item.createdAt()), ui::paneFont(12),
                             ui::ToneColor::Token::TextSecondary, 1, this);
    _time->setObjectName(u"downlinkTileTime"_s);
    column->addWidget(_time);
    row->addLayout(column, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    if (!item.isFile() && !item.body().isEmpty()) {
        _copy = new ui::CopyButton(item.body(), u"复制"_s, true, this);
        _copy->setObjectName(u"downlinkCopy"_s);
        actions->addWidget(_copy);
    }
    if (item.isFile() && !attachmentLink(item.body(), item.downloadUrl()).isEmpty()) {
        _open = iconButton(u"打开下载链接"_s, this);
        _open->setObjectName(u"downlinkOpen"_s);
        connect(_open, &QToolButton::clicked, this, [this] { startDetached(_openAttachment()); });
        actions->addWidget(_open);
        _copyLink = iconButton(u"复制下载链接"_s, this);
        _copyLink->setObjectName(u"downlinkCopyLink"_s);
        connect(_copyLink, &QToolButton::clicked, this, [this] { startDetached(_copyAttachmentLink()); });
        actions->addWidget(_copyLink);
    }
    _delete = iconButton(u"删除"_s, this);
    _delete->setObjectName(u"downlinkDelete"_s);
    connect(_delete, &QToolButton::clicked, this, [this] { startDetached(_confirmDelete()); });
    actions->addWidget(_delete);
    row->addLayout(actions);
    row->setAlignment(actions, Qt::AlignTop);
    _restyle();
}

QColor DownlinkTile::_color() const {
    return QColor::fromRgba(_item.isFile() ? DownlinkPane::kCyan : DownlinkPane::kIndigo);
}

QString DownlinkTile::mainText() const {
    if (_item.isFile()) {
        return _item.fileName().isEmpty() ? u"文件"_s : _item.fileName();
    }
    return _item.body();
}

QString DownlinkTile::sizeText() const {
    return _size ? _size->text() : QString();
}

QString DownlinkTile::timeText() const {
    return _time->text();
}

void DownlinkTile::_restyle() {
    const QColor text = ui::textColorOf(this);
    if (_open) {
        _open->setIcon(ui::icon(ui::Icon::OpenInNew, text, 18, ui::kPaneIconDisabledOpacity));
    }
    if (_copyLink) {
        _copyLink->setIcon(ui::icon(ui::Icon::Link, text, 18, ui::kPaneIconDisabledOpacity));
    }
    _delete->setIcon(ui::icon(ui::Icon::Delete, text, 18, ui::kPaneIconDisabledOpacity));
}

void DownlinkTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

void DownlinkTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = _color();
    painter.setBrush(withOpacity(color, 0.05));
    painter.setPen(QPen(withOpacity(color, 0.18), 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QCoro::Task<void> DownlinkTile::_confirmDelete() {
    QPointer<QWidget> host = messageHost(this);
    QPointer<DownlinkTile> self(this);
    UiSeams& seams = _seams;
    ReceiverController& controller = _controller;
    const qint64 id = _item.id();
    ConfirmRequest request;
    request.title = u"删除下发记录"_s;
    request.text = u"确定从服务端删除这条下发记录吗？此操作不可恢复。"_s;
    request.cancelLabel = u"取消"_s;
    request.confirmLabel = u"删除"_s;
    QCoro::Task<bool> asked = seams.confirm(this, request);
    const bool yes = co_await std::move(asked);
    if (!yes || !self) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<void> removing = controller.downlinkFeature().deleteDownlink(id);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The reload after the deletion rebuilds the rows, so the message goes to the pane.
    if (!host) {
        co_return;
    }
    seams.showSnackBar(host, failure ? exceptionText(failure) : u"已删除下发记录"_s);
}

QCoro::Task<void> DownlinkTile::_openAttachment() {
    const QString link = attachmentLink(_item.body(), _item.downloadUrl());
    if (link.isEmpty()) {
        _seams.showSnackBar(messageHost(this), u"没有可用的下载链接"_s);
        co_return;
    }
    if (!openExternalUrl(link)) {
        _seams.showSnackBar(messageHost(this), u"无法打开下载链接"_s);
    }
}

QCoro::Task<void> DownlinkTile::_copyAttachmentLink() {
    const QString link = attachmentLink(_item.body(), _item.downloadUrl());
    if (link.isEmpty()) {
        co_return;
    }
    QPointer<QWidget> host = messageHost(this);
    UiSeams& seams = _seams;
    QCoro::Task<bool> copying = ui::copyReportingFailure(host, seams, link);
    const bool copied = co_await std::move(copying);
    if (copied && host) {
        seams.showSnackBar(host, u"下载链接已复制"_s);
    }
}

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
    column->addWidget(_buildAICard());
    column->addWidget(_buildNotice());
    column->addWidget(_buildSendCard());
    column->addWidget(_buildHint());
    column->addWidget(_buildHistory());
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    connect(&controller, &ReceiverController::changesSettled, this, &DownlinkPane::_render);
    connect(&controller.downlinkFeature(), &DownlinkFeature::downlinksChanged, this,
            &DownlinkPane::_rebuildTiles);
    connect(&controller.terminalConfigFeature(), &TerminalConfigFeature::terminalConfigChanged, this,
            &DownlinkPane::_renderAI);
    _rebuildTiles();
    _render();
    _restyle();

    const bool loadHistory = registered() && controller.downlinkFeature().downlinks().isEmpty();
    runWhenBack(this, &controller, [this, loadHistory] { _runStartActions(loadHistory); });
}

DownlinkPane::~DownlinkPane() = default;

void DownlinkPane::_runStartActions(bool loadHistory) {
    if (loadHistory) {
        startDetached(_controller.downlinkFeature().loadDownlinks());
    }
    startDetached(_loadAIIfNeeded());
    if (registered() && !_controller.membershipFeature().status()) {
        startDetached(_loadMembershipThenAI());
    }
}

QCoro::Task<void> DownlinkPane::_loadMembershipThenAI() {
    QPointer<DownlinkPane> self(this);
    QCoro::Task<void> membership = _controller.membershipFeature().load();
    co_await std::move(membership);
    // A plan with AI shows the AI card now: it shows the settings read from the service, never
    // values that only look saved.
    if (self && aiAvailable() && !_aiLoaded && !_aiLoading) {
        co_await _loadAISettings();
    }
}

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

QWidget* DownlinkPane::_buildAICard() {
    auto* card = ui::paneCard(this);
    card->setObjectName(u"downlinkAICard"_s);
    _aiCard = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(ui::paneLabel(u"AI 文字优化校正"_s, 16, 700, QString(), card));
    column->addSpacing(8);
    _aiFailureRow = new QWidget(card);
    _aiFailureRow->setObjectName(u"aiFailureRow"_s);
    auto* failure = new QHBoxLayout(_aiFailureRow);
    failure->setContentsMargins(0, 0, 0, 8);
    failure->setSpacing(10);
    _aiFailureText = ui::paneLabel(QString(), 13, 600, u"danger"_s, _aiFailureRow);
    _aiFailureText->setObjectName(u"aiFailureText"_s);
    _aiFailureText->setWordWrap(true);
    _aiFailureText->setTextFormat(Qt::PlainText);
    failure->addWidget(_aiFailureText, 1);
    _aiRetry = new QPushButton(u"重试"_s, _aiFailureRow);
    _aiRetry->setObjectName(u"aiRetry"_s);
    setTwButtonStyle(_aiRetry, TwButtonStyle::CompactOutlined);
    _aiRetry->setIconSize(QSize(16, 16));
    connect(_aiRetry, &QPushButton::clicked, this, [this] { startDetached(_loadAISettings()); });
    failure->addWidget(_aiRetry, 0, Qt::AlignVCenter);
    column->addWidget(_aiFailureRow);
    _aiSwitch = new ui::SwitchRow(u"启用 AI 文字优化校正"_s, u"未选厂商时使用平台默认 AI 渠道"_s, card);
    _aiSwitch->setObjectName(u"aiEnabledSwitch"_s);
    connect(_aiSwitch, &ui::SwitchRow::toggled, this, [this](bool on) {
        _aiEnabled = on;
        _aiEnabledEdited = true;
        _render();
    });
    column->addWidget(_aiSwitch);

    _aiDetails = new QWidget(card);
    auto* details = new QVBoxLayout(_aiDetails);
    details->setContentsMargins(0, 4, 0, 0);
    details->setSpacing(0);
    details->addWidget(ui::paneLabel(u"AI 方案提供商（可选）"_s, 12.5, 500, u"secondary"_s, _aiDetails));
    details->addSpacing(4);
    _provider = new QComboBox(_aiDetails);
    _provider->setObjectName(u"aiProvider"_s);
    _provider->setPlaceholderText(u"AI 方案提供商（可选）"_s);
    connect(_provider, &QComboBox::activated, this, [this](int index) {
        _aiProviderId = index >= 0 ? _provider->itemData(index).toLongLong() : 0;
        _aiProviderEdited = true;
        _render();
    });
    details->addWidget(_provider);
    details->addSpacing(8);
    details->addWidget(ui::paneLabel(u"API Key（可选）"_s, 12.5, 500, u"secondary"_s, _aiDetails));
    details->addSpacing(4);
    _apiKey = new QLineEdit(_aiDetails);
    _apiKey->setObjectName(u"aiApiKey"_s);
    _apiKey->setPlaceholderText(u"留空则使用所选厂商后台密钥"_s);
    _apiKey->setEchoMode(QLineEdit::Password);
    // "•" rather than the style's default mask character.
    _apiKey->setStyleSheet(u"lineedit-password-character: 8226;"_s);
    _apiKey->setText(_drafts->aiApiKey);
    connect(_apiKey, &QLineEdit::textChanged, this, [this](const QString& key) { _drafts->aiApiKey = key; });
    details->addWidget(_apiKey);
    details->addSpacing(4);
    _semantic = new ui::SwitchRow(u"针对性 AI 语义友好"_s, u"让优化后的内容更便于 AI 理解"_s, _aiDetails);
    _semantic->setObjectName(u"aiSemanticSwitch"_s);
    connect(_semantic, &ui::SwitchRow::toggled, this, [this](bool on) {
        _aiSemanticFriendly = on;
        _aiSemanticEdited = true;
        _render();
    });
    details->addWidget(_semantic);
    details->addSpacing(8);
    _saveAI = new QPushButton(u"保存 AI 配置"_s, _aiDetails);
    _saveAI->setObjectName(u"aiSave"_s);
    setTwButtonStyle(_saveAI, TwButtonStyle::PrimaryFilled);
    _saveAIBusy = new ui::ButtonBusy(_saveAI, 18, true);
    connect(_saveAI, &QPushButton::clicked, this, [this] { startDetached(_saveAIConfig()); });
    details->addWidget(_saveAI, 0, Qt::AlignLeft);
    column->addWidget(_aiDetails);

    _aiProgress = new QProgressBar(card);
    _aiProgress->setObjectName(u"aiProgress"_s);
    _aiProgress->setRange(0, 0);
    _aiProgress->setTextVisible(false);
    _aiProgress->setFixedHeight(4);
    column->addSpacing(8);
    column->addWidget(_aiProgress);
    return card;
}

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
            startDetached(_sendText());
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
    connect(_send, &QPushButton::clicked, this, [this] { startDetached(_sendText()); });
    buttons->addWidget(_send);
    _upload = new QPushButton(u"上传文件"_s, card);
    _upload->setObjectName(u"downlinkUpload"_s);
    setTwButtonStyle(_upload, TwButtonStyle::CompactOutlined);
    _upload->setIconSize(QSize(16, 16));
    connect(_upload, &QPushButton::clicked, this, [this] { startDetached(_pickAndUpload()); });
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

    _aiCard->setVisible(aiAvailable());
    _renderAI();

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

void DownlinkPane::_renderAI() {
    const TerminalConfigFeature& c = _controller.terminalConfigFeature();
    const bool busy = c.aiConfigBusy();
    _aiSwitch->setChecked(_aiEnabled);
    _aiSwitch->setEnabled(!busy);
    _aiDetails->setVisible(_aiEnabled);
    const QList<TwAIProviderOption> providers = c.aiProviders();
    if (providers != _providersShown || _provider->count() != providers.size()) {
        _providersShown = providers;
        const QSignalBlocker block(_provider);
        _provider->clear();
        for (const TwAIProviderOption& p : providers) {
            _provider->addItem(p.providerName(), QVariant::fromValue<qint64>(p.id()));
        }
    }
    {
        const QSignalBlocker block(_provider);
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
    _aiProgress->setVisible(!_aiLoaded && (busy || _aiLoading));
    const bool failed = !_aiLoaded && !_aiLoading && !busy && _aiLoadFailure.has_value();
    if (failed) {
        _aiFailureText->setText(boundedText(u"未能读取当前 AI 配置：%1"_s.arg(*_aiLoadFailure)));
    }
    _aiFailureRow->setVisible(failed);
}

QString DownlinkPane::aiFailureText() const {
    return _aiFailureRow->isVisibleTo(this) ? _aiFailureText->text() : QString();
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

QStringList DownlinkPane::noticeLines() const {
    QStringList lines;
    for (QLabel* label : {_noticeText, _noticeFile, _noticeHint}) {
        if (label->isVisibleTo(_notice)) {
            lines.append(label->text());
        }
    }
    return lines;
}

QString DownlinkPane::hintText() const {
    return _hintText->text();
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
    _saveAIBusy->setRingColor(Qt::white);
    _aiRetry->setIcon(ui::icon(ui::Icon::Refresh, t.textPrimary, 16, ui::kPaneIconDisabledOpacity));
    _renderCounter();
}

void DownlinkPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        _restyle();
    }
}

// ---- Operations ----

QCoro::Task<void> DownlinkPane::_loadAIIfNeeded() {
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    if (!registered() || !aiAvailable()) {
        co_return;
    }
    _aiLoading = true;
    _render();
    QCoro::Task<void> membership = c->membershipFeature().load();
    co_await std::move(membership);
    if (!self) {
        co_return;
    }
    _aiLoading = false;
    if (!c->canUseAIOptimize()) {
        _render();
        co_return;
    }
    co_await _loadAISettings();
}

QCoro::Task<void> DownlinkPane::_loadAISettings() {
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    _aiLoading = true;
    _aiLoadFailure.reset();
    _render();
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
        _render();
        co_return;
    }
    _aiLoaded = true;
    if (!_aiEnabledEdited) {
        _aiEnabled = config->aiOptimizeEnabled();
    }
    if (!_aiProviderEdited) {
        _aiProviderId = config->aiProviderId();
    }
    if (!_aiSemanticEdited) {
        _aiSemanticFriendly = config->aiSemanticFriendly();
    }
    _render();
}

QCoro::Task<void> DownlinkPane::_saveAIConfig() {
    QPointer<DownlinkPane> self(this);
    ReceiverController* c = &_controller;
    UiSeams& seams = _seams;
    const std::shared_ptr<PaneDrafts> drafts = _drafts;
    const QString key = _apiKey->text().trimmed();
    const std::optional<QString> apiKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> saving =
            c->terminalConfigFeature().saveAIConfig(apiKey, _aiEnabled, _aiProviderId, _aiSemanticFriendly);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The service holds the key now; a blank field keeps it there at the next save.
        if (self) {
            _apiKey->clear();
        } else {
            clearSentDraft(drafts->aiApiKey, key);
        }
    }
    if (!self) {
        co_return;
    }
    seams.showSnackBar(this, failure ? exceptionText(failure) : u"AI 语义校正配置已保存"_s);
}

QCoro::Task<void> DownlinkPane::_sendText() {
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

QCoro::Task<void> DownlinkPane::_pickAndUpload() {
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
