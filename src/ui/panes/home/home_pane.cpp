#include "ui/panes/home/home_pane.h"

#include "api/detached.h"
#include "api/tidewick_api.h"
#include "theme/tidewick_theme.h"
#include "ui/panes/pane_loads.h"
#include "ui/panes/terminal_config/terminal_config_card.h"
#include "ui_kit/badge.h"
#include "ui_kit/cards.h"
#include "ui_kit/chip.h"
#include "ui_kit/copy_button.h"
#include "ui_kit/hoverable.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/seams.h"
#include "ui_kit/settled_redraw.h"
#include "ui_kit/tone_color.h"
#include "ui_kit/wrapped_text.h"
#include "util/formatters.h"
#include "util/text_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tidewick::panes {

using namespace Qt::StringLiterals;

namespace {
constexpr QRgb kStatusColors[] = {0xFF0891B2, 0xFF059669, 0xFF2563EB, 0xFF7C3AED,
                                  0xFF059669, 0xFFD97706, 0xFFDB2777, 0xFF9333EA};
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

// ---- ConnectionBanner ----

// 26 × 26: a 14-px dot in the state colour; while connected a halo behind it that grows and fades
// with the pulse.
class ConnectionBanner::Pulse final : public QWidget {
public:
    explicit Pulse(ConnectionBanner* banner) : QWidget(banner), _banner(banner) {
        setObjectName(u"connectionPulse"_s);
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor color = _banner->stateColor();
        const QPointF centre = QRectF(rect()).center();
        if (_banner->haloDrawn()) {
            const double t = _banner->pulse();
            const double r = haloDiameter(t) / 2;
            painter.setBrush(withOpacity(color, haloOpacity(t)));
            painter.drawEllipse(centre, r, r);
        }
        painter.setBrush(color);
        painter.drawEllipse(centre, 7, 7);
    }

private:
    ConnectionBanner* _banner;
};

ConnectionBanner::ConnectionBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(u"connectionBanner"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    _indicator = new Pulse(this);
    row->addWidget(_indicator, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(u"connectionTitle"_s);
    first->addWidget(_title);
    _stage = new ui::Chip(QString(), QColor(kDisconnected), ui::Chip::Mark::None, 12, 600, this);
    _stage->setObjectName(u"connectionStage"_s);
    first->addWidget(_stage, 0, Qt::AlignVCenter);
    first->addStretch(1);
    column->addLayout(first);
    _event = new ui::PaneText(QString(), ui::paneFont(12.5), ui::ToneColor::Token::TextSecondary, 1, this);
    _event->setObjectName(u"connectionEvent"_s);
    column->addWidget(_event);
    row->addLayout(column, 1);

    // t runs 0 → 1 → 0 continuously, 1200 ms each way, for the whole life of the banner.
    _pulse = new QVariantAnimation(this);
    _pulse->setDuration(2 * kPulseHalfMs);
    _pulse->setKeyValueAt(0.0, 0.0);
    _pulse->setKeyValueAt(0.5, 1.0);
    _pulse->setKeyValueAt(1.0, 0.0);
    _pulse->setLoopCount(-1);
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        if (_connected) {
            _indicator->update();
        }
    });
    _pulse->start();
    setState(false, std::nullopt, QString());
}

bool ConnectionBanner::pulsing() const {
    return _pulse->state() == QAbstractAnimation::Running;
}

QColor ConnectionBanner::stateColor() const {
    return QColor::fromRgba(_connected ? kConnected : kDisconnected);
}

void ConnectionBanner::setState(bool connected, std::optional<SessionStage> stage, const QString& lastEvent) {
    if (connected != _connected || !_initialised) {
        _initialised = true;
        _connected = connected;
        const QColor color = stateColor();
        _title->setText(connected ? u"已连接"_s : u"未连接"_s);
        _title->setStyleSheet(u"font-size: 16px; font-weight: 800; color: %1;"_s.arg(cssColor(color)));
        _stage->setColor(color);
        _indicator->update();
        update();
    }
    _stage->setText(stage ? stageLabel(*stage) : QString());
    _event->setText(lastEvent.isEmpty() ? u"—"_s : lastEvent);
}

QString ConnectionBanner::title() const {
    return _title->text();
}

QString ConnectionBanner::stageText() const {
    return _stage->text();
}

QString ConnectionBanner::eventText() const {
    return _event->text();
}

void ConnectionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = stateColor();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, withOpacity(color, 0.14));
    gradient.setColorAt(1, withOpacity(color, 0.03));
    painter.setBrush(gradient);
    painter.setPen(QPen(withOpacity(color, 0.30), 1.0));
    painter.drawRoundedRect(box, 12, 12);
}

// ---- StatusCard ----

StatusCard::StatusCard(const StatusCardData& data, QWidget* parent)
    : QWidget(parent), _color(QColor::fromRgba(data.color)), _onTap(data.onTap) {
    setObjectName(u"statusCard"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new ui::Badge(data.icon, _color, 36, 20, 10, 0.16, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    _label = new ui::PaneText(data.label, ui::paneFont(12), ui::ToneColor::Token::TextSecondary, 1, this);
    _label->setObjectName(u"statusCardLabel"_s);
    column->addWidget(_label);
    _value = new ui::PaneText(QString(), ui::paneFont(14.5, QFont::Bold), ui::ToneColor::Token::TextPrimary,
                              2, this);
    _value->setObjectName(u"statusCardValue"_s);
    column->addWidget(_value);
    auto* centred = new QVBoxLayout;
    centred->addStretch(1);
    centred->addLayout(column);
    centred->addStretch(1);
    row->addLayout(centred, 1);
    setValue(data.value);
}

void StatusCard::setValue(const QString& value) {
    _value->setText(value.isEmpty() ? u"-"_s : value);
}

QString StatusCard::label() const {
    return _label->text();
}

QString StatusCard::shownValue() const {
    return _value->text();
}

void StatusCard::tap() {
    if (_onTap) {
        _onTap();
    }
}

void StatusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, withOpacity(_color, 0.10));
    gradient.setColorAt(1, withOpacity(_color, 0.02));
    painter.setBrush(gradient);
    painter.setPen(QPen(withOpacity(_color, 0.16), 1.0));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- StatusPanel ----

namespace {
constexpr int kGap = 8;
constexpr double kAspect = 2.6;

int cardHeightFor(int width) {
    const int columns = StatusPanel::columnsFor(width);
    const int cardWidth = (width - kGap * (columns - 1)) / columns;
    return static_cast<int>(cardWidth / kAspect);
}
} // namespace

StatusPanel::StatusPanel(const QList<StatusCardData>& cards, QWidget* parent) : QWidget(parent) {
    setObjectName(u"statusPanel"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const StatusCardData& data : cards) {
        auto* card = new StatusCard(data, nullptr);
        auto* wrapper = new ui::Hoverable(card, 12, card->tappable(), this);
        if (card->tappable()) {
            connect(wrapper, &ui::Hoverable::clicked, card, &StatusCard::tap);
        }
        _cards.append(card);
        _wrappers.append(wrapper);
    }
}

int StatusPanel::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int rows = static_cast<int>((_cards.size() + columns - 1) / columns);
    return rows * cardHeightFor(width) + std::max(0, rows - 1) * kGap;
}

QSize StatusPanel::sizeHint() const {
    return {760, heightForWidth(760)};
}

QSize StatusPanel::minimumSizeHint() const {
    return {320, heightForWidth(320)};
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int perRow = columns();
    const int cardWidth = (width() - kGap * (perRow - 1)) / perRow;
    const int cardHeight = cardHeightFor(width());
    for (int i = 0; i < _wrappers.size(); ++i) {
        const int r = i / perRow;
        const int c = i % perRow;
        _wrappers[i]->setGeometry(c * (cardWidth + kGap), r * (cardHeight + kGap), cardWidth, cardHeight);
    }
}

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
        {u"服务端"_s, QString(), ui::Icon::Server, kStatusColors[0], {}},
        {u"终端"_s, QString(), ui::Icon::Desktop, kStatusColors[1], {}},
        {u"发送端"_s, QString(), ui::Icon::Smartphone, kStatusColors[2], {}},
        {u"终端 ID"_s, QString(), ui::Icon::Fingerprint, kStatusColors[3], {}},
        {u"消息总数"_s, QString(), ui::Icon::MailUnread, kStatusColors[4], show(Pane::Messages)},
        {u"日志总数"_s, QString(), ui::Icon::Receipt, kStatusColors[5], show(Pane::Logs)},
        {u"最后事件"_s, QString(), ui::Icon::Bolt, kStatusColors[6], {}},
        {u"会员等级"_s, QString(), ui::Icon::Premium, kStatusColors[7], show(Pane::Membership)},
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
    header->addWidget(ui::paneLabel(u"最后一条消息"_s, 16, 700, QString(), last), 1);
    _copyBody = new ui::CopyButton(QString(), u"复制正文"_s, false, last);
    _copyBody->setObjectName(u"lastMessageCopy"_s);
    header->addWidget(_copyBody);
    lastColumn->addLayout(header);
    _noMessage = ui::paneLabel(u"暂无消息"_s, 13, 400, u"secondary"_s, last);
    _noMessage->setObjectName(u"lastMessageNone"_s);
    lastColumn->addWidget(_noMessage);
    _lastTime = new ui::PaneText(QString(), ui::paneFont(12), ui::ToneColor::Token::TextSecondary, 1, last);
    _lastTime->setObjectName(u"lastMessageTime"_s);
    lastColumn->addWidget(_lastTime);
    _lastBody = new ui::WrapLabel(last);
    _lastBody->setObjectName(u"lastMessageBody"_s);
    _lastBody->setWordWrap(true);
    _lastBody->setTextFormat(Qt::PlainText);
    _lastBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::copySelectionThroughClipboardWriter(_lastBody, defaultUiSeams());
    _lastBody->setCursor(Qt::IBeamCursor);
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
    _banner->setState(status.wsConnected(), status.stage(), status.lastEvent());

    // The cards of the receiver's own state; the service's (terminal, senders, membership) follow
    // the terminal configuration feature.
    const std::pair<int, QString> values[] = {
        {kServerCard, addressForDisplay(status.serverUrl())},
        {kTerminalIdCard, status.terminalId()},
        {kMessagesCard, QString::number(c.messages().size())},
        {kLogsCard, QString::number(c.logs().size())},
        {kLastEventCard, status.lastEvent()},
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
        ->setValue(context && !context->terminalName().isEmpty() ? context->terminalName() : u"—"_s);
    _panel->card(kSendersCard)->setValue(context ? context->senderSummary() : u"—\n—"_s);
    _panel->card(kMembershipCard)
        ->setValue(context && !context->membershipName().isEmpty() ? context->membershipName() : u"—"_s);
    _config->setState(feature.terminalConfig(), feature.terminalConfigBusy());
}

} // namespace tidewick::panes
