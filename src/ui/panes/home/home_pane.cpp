#include "ui/panes/home/home_pane.h"

#include "core/detached.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/cards.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/labels.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/pane_loads.h"
#include "ui/panes/terminal_config/terminal_config_card.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

namespace {
constexpr ThemeTone kStatusTones[] = {ThemeTone::Cyan,   ThemeTone::Emerald, ThemeTone::Blue,
                                      ThemeTone::Violet, ThemeTone::Emerald, ThemeTone::Amber,
                                      ThemeTone::Pink,   ThemeTone::Purple};
// The status cards, in their order on the panel.
enum StatusCardIndex : int {
    kServerCard,
    kTerminalCard,
    kSendersCard,
    kTerminalIdCard,
    kMessagesCard,
    kLogsCard,
    kLastEventCard,
    kMembershipCard,
};
} // namespace

// ---- HomePane ----

HomePane::HomePane(ReceiverController& controller, std::function<void(Pane)> selectPane, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(u"homePane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [scroll, content, column] = ui::paneScrollColumn(this, QMargins(0, 0, 4, 0));

    _banner = new ConnectionBanner(content);
    column->addWidget(_banner);

    const auto show = [selectPane](Pane pane) {
        return [selectPane, pane] {
            if (selectPane) {
                selectPane(pane);
            }
        };
    };
    const QList<StatusCardData> cards = {
        {u"服务端"_s, QString(), ui::Icon::Server, kStatusTones[0], {}},
        {u"终端"_s, QString(), ui::Icon::Desktop, kStatusTones[1], {}},
        {u"发送端"_s, QString(), ui::Icon::Smartphone, kStatusTones[2], {}},
        {u"终端 ID"_s, QString(), ui::Icon::Fingerprint, kStatusTones[3], {}},
        {u"消息总数"_s, QString(), ui::Icon::MailUnread, kStatusTones[4], show(Pane::Messages),
         u"打开消息"_s},
        {u"日志总数"_s, QString(), ui::Icon::Receipt, kStatusTones[5], show(Pane::Logs), u"打开日志"_s},
        {u"最后事件"_s, QString(), ui::Icon::Bolt, kStatusTones[6], {}},
        {u"会员等级"_s, QString(), ui::Icon::Premium, kStatusTones[7], show(Pane::Membership), u"打开会员"_s},
    };
    _panel = new StatusPanel(cards, content);
    column->addWidget(_panel);

    _config = new TerminalConfigCard(content);
    ReceiverController* c = &controller;
    connect(_config, &TerminalConfigCard::reloadRequested, this,
            [c] { startDetached(c->terminalConfigFeature().loadTerminalConfig()); });
    column->addWidget(_config);

    auto* last = ui::paneCard(content);
    last->setObjectName(u"lastMessageCard"_s);
    auto* lastColumn = new QVBoxLayout(last);
    lastColumn->setContentsMargins(18, 16, 18, 16);
    lastColumn->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::paneLabel(u"最后一条消息"_s, text::cardTitle, last), 1);
    _copyBody = new ui::CopyButton(QString(), u"复制正文"_s, false, last);
    _copyBody->setObjectName(u"lastMessageCopy"_s);
    header->addWidget(_copyBody);
    lastColumn->addLayout(header);
    _noMessage = ui::paneLabel(u"暂无消息"_s, text::secondary, last);
    _noMessage->setObjectName(u"lastMessageNone"_s);
    lastColumn->addWidget(_noMessage);
    _lastTime = new ui::PaneText(QString(), ui::paneFont(FontSize::Caption),
                                 ui::ToneColor::Token::TextSecondary, 1, last);
    _lastTime->setObjectName(u"lastMessageTime"_s);
    lastColumn->addWidget(_lastTime);
    _lastBody = new ui::WrapLabel(last);
    _lastBody->setObjectName(u"lastMessageBody"_s);
    _lastBody->setWordWrap(true);
    _lastBody->setTextFormat(Qt::PlainText);
    _lastBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::copySelectionThroughClipboardWriter(_lastBody, defaultUiSeams());
    _lastBody->setCursor(Qt::IBeamCursor);
    // A stop of the Tab order (the text can be selected by keyboard): it shows the focus ring.
    _lastBody->setProperty("twFocusable", true);
    lastColumn->addWidget(_lastBody);
    column->addWidget(last);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The banner and the cards of the receiver's state follow the status and the numbers of
    // messages and log lines; the last message card the messages only.
    const MessageBookFeature* book = &controller.messageBookFeature();
    const RunLogFeature* runLog = &controller.runLogFeature();
    auto* status = new ui::SettledRedraw(controller, this, [this] { _renderStatus(); });
    status->follow(&controller, &ReceiverController::statusChanged);
    auto* lastMessage = new ui::SettledRedraw(controller, this, [this] { _renderLastMessage(); });
    for (ui::SettledRedraw* redraw : {status, lastMessage}) {
        redraw->follow(book, &MessageBookFeature::messagePrepended)
            ->follow(book, &MessageBookFeature::messageReplaced)
            ->follow(book, &MessageBookFeature::messageRemoved)
            ->follow(book, &MessageBookFeature::messagesReset);
    }
    status->follow(runLog, &RunLogFeature::logPrepended)
        ->follow(runLog, &RunLogFeature::logRemoved)
        ->follow(runLog, &RunLogFeature::logsReset);
    TerminalConfigFeature* feature = &controller.terminalConfigFeature();
    connect(feature, &TerminalConfigFeature::terminalConfigChanged, this, &HomePane::_showTerminalConfig);
    _renderStatus();
    _renderLastMessage();
    _showTerminalConfig();

    startMadePaneLoads(controller, Pane::Home, {.widget = this});
}

HomePane::~HomePane() = default;

void HomePane::_renderStatus() {
    const ReceiverController& c = _controller;
    const StatusSnapshot& status = c.status();
    _banner->setState(status.wsConnected, status.stage, status.lastEvent);

    // The cards of the receiver's own state; the service's (terminal, senders, membership) follow
    // the terminal configuration feature.
    const std::pair<int, QString> values[] = {
        {kServerCard, addressForDisplay(status.serverUrl)},
        {kTerminalIdCard, status.terminalId},
        {kMessagesCard, QString::number(c.messages().size())},
        {kLogsCard, QString::number(c.logs().size())},
        {kLastEventCard, status.lastEvent},
    };
    for (const auto& [index, value] : values) {
        _panel->card(index)->setValue(value);
    }
}

void HomePane::_renderLastMessage() {
    const MessageBookFeature& book = _controller.messageBookFeature();
    const bool hasMessage = !book.messages().isEmpty();
    const QString body = book.lastMessageBody().value_or(QString());
    _noMessage->setVisible(!hasMessage);
    _copyBody->setTextToCopy(body);
    _copyBody->setVisible(hasMessage && !body.isEmpty());
    const std::optional<QString> at = book.lastMessageAt();
    _lastTime->setText(at ? formatDateTime(*at) : QString());
    _lastTime->setVisible(hasMessage && at && !at->isEmpty());
    const qint64 wholeLength = hasMessage ? book.messages().first().textLength() : 0;
    if (!body.isSharedWith(_lastBodySource) || body.size() != _lastBodySource.size() ||
        wholeLength != _lastBodyLength) {
        // A long text shows its beginning with its full length; the copy button copies what is kept.
        _lastBodySource = body;
        _lastBodyLength = wholeLength;
        _lastBody->setText(boundedText(body, kPreviewChars, kPreviewLines, wholeLength));
    }
    _lastBody->setVisible(hasMessage);
}

void HomePane::_showTerminalConfig() {
    const TerminalConfigFeature& feature = _controller.terminalConfigFeature();
    const auto& context = feature.homeContext();
    _panel->card(kTerminalCard)
        ->setValue(context && !context->terminalName.isEmpty() ? context->terminalName : u"—"_s);
    _panel->card(kSendersCard)->setValue(context ? context->senderSummary() : u"—\n—"_s);
    _panel->card(kMembershipCard)
        ->setValue(context && !context->membershipName.isEmpty() ? context->membershipName : u"—"_s);
    _config->setState(feature.terminalConfig(), feature.terminalConfigBusy());
}

} // namespace tidewick::panes
