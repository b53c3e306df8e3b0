// The downlink pane's cards: the plan notice, the send card, the hint and the history.
#include "ui/panes/downlink/downlink_pane.h"

#include "core/detached.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/controls.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/labels.h"
#include "ui/kit/pager.h"
#include "ui/kit/skeleton.h"
#include "ui/panes/downlink/downlink_text_edit.h"
#include "ui/panes/pane_loads.h"
#include "ui/panes/terminal_config/ai_settings_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneFont;
using ui::paneLabel;
using ui::PaneText;
using ui::TintBox;

// ---- Building ----

QWidget* DownlinkPane::_buildNotice() {
    _notice = new ui::TintBox(this);
    _notice->setObjectName(u"downlinkNotice"_s);
    _notice->setFill(ui::ToneColor::Token::Danger, 0.06, 0.06);
    _notice->setOutline(ui::ToneColor::Token::Danger, 0.22);
    _notice->setRadius(radius::card);
    auto* column = new QVBoxLayout(_notice);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    _noticeTitle =
        ui::paneLabel(QString(), TextStyle{FontSize::Body, QFont::Bold, TextTone::Danger}, _notice);
    _noticeTitle->setObjectName(u"downlinkNoticeTitle"_s);
    column->addWidget(_noticeTitle);
    auto* lines = new QWidget(_notice);
    lines->setObjectName(u"downlinkNoticeLines"_s);
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 6, 0, 0);
    linesColumn->setSpacing(2);
    const auto lineLabel = [lines](const QString& name) {
        auto* label = ui::paneLabel(QString(), text::body, lines);
        label->setObjectName(name);
        label->setWordWrap(true);
        return label;
    };
    _noticeText = lineLabel(u"downlinkNoticeText"_s);
    _noticeFile = lineLabel(u"downlinkNoticeFile"_s);
    linesColumn->addWidget(_noticeText);
    linesColumn->addWidget(_noticeFile);
    linesColumn->addSpacing(4);
    _noticeHint =
        ui::paneLabel(u"可在「会员」页查看方案对比，或通过手机发送端升级会员。"_s, text::secondary, lines);
    _noticeHint->setObjectName(u"downlinkNoticeHint"_s);
    _noticeHint->setWordWrap(true);
    linesColumn->addWidget(_noticeHint);
    column->addWidget(lines);
    // Shown when the membership could not be loaded at all: ask for it again (and then for the AI
    // settings the plan may allow).
    _noticeRetry = new QPushButton(u"重试"_s, _notice);
    _noticeRetry->setObjectName(u"downlinkNoticeRetry"_s);
    setTwButtonStyle(_noticeRetry, TwButtonStyle::CompactOutlined);
    QPointer<AISettingsCard> ai(_ai);
    connect(_noticeRetry, &QPushButton::clicked, this, [this, ai] {
        startMembershipRetry(_controller,
                             {.widget = this,
                              .aiSettingsWanted = [ai] { return ai && !ai->loaded() && !ai->loading(); },
                              .loadAISettings = [ai] { return ai->loadSettings(); }});
    });
    column->addSpacing(10);
    column->addWidget(_noticeRetry, 0, Qt::AlignLeft);
    return _notice;
}

QWidget* DownlinkPane::_buildSendCard() {
    auto* card = ui::paneCard(this);
    card->setObjectName(u"downlinkSendCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(ui::paneLabel(u"下发到手机"_s, text::cardTitle, card));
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
    _counter = ui::paneLabel(QString(), text::fieldLabel, card);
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
    _hint->setRadius(radius::card);
    auto* row = new QHBoxLayout(_hint);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    _hintBadge = new ui::Badge(ui::Icon::Help, ThemeTone::Cyan, 34, 20, 9, 0.16, _hint);
    row->addWidget(_hintBadge, 0, Qt::AlignVCenter);
    _hintText = ui::paneLabel(QString(), text::body, _hint);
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
    auto* icon = new ui::Badge(ui::Icon::History, ThemeTone::Indigo, 18, 18, 0, 0, card);
    header->addWidget(icon);
    header->addWidget(ui::paneLabel(u"下发历史"_s, text::cardTitle, card));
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
                                u"在上方输入文本或选择文件发送，下发记录会出现在这里。"_s, ThemeTone::Amber,
                                _historyBody);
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

} // namespace tidewick::panes
