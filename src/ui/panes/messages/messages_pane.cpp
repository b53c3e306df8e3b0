/*
 * Builds the messages pane and keeps its widgets in step with two sources: the controller's
 * message book and the shared view state. User input on the day picker, filter and pager only
 * changes the view state, whose changed signal runs _render; book changes reach _render through a
 * settled redraw. Rows pass through a chain of models, from all messages to the chosen day and
 * status and then to one page, which the card list shows. Card actions go to _onAction, and the
 * two that wait for an answer, copying and clearing, are coroutines that may outlast the pane.
 */
#include "ui/panes/messages/messages_pane.h"

#include "core/detached.h"
#include "core/util/formatters.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/external_url.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/kit/pager.h"
#include "ui/kit/seams.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/tone_color.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/message_detail_page.h"
#include "ui/theme/tidewick_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using detail::kEntryRole;

namespace {

// The segments in their order on screen. Apart from "all", each word must equal what wordOf gives
// for its status, because _render stores the counts under those words; a word that differs would
// show a count of 0.
const QStringList kStatusFilters = {u"all"_s,  u"received"_s, u"processing"_s,
                                    u"done"_s, u"copied"_s,   u"failed"_s};

} // namespace

// The result is a plain colour taken from the tokens passed in, so it doesn't follow a later theme
// change. Callers ask again with the current tokens, as the filter's colour callback does.
QColor statusColor(const QString& status, const TidewickTokens& tokens) {
    return messageStatusTone(status).resolve(tokens);
}

QColor messageFilterColor(const QString& filter, const TidewickTokens& tokens) {
    return filter == u"all" ? tokens.accent : statusColor(filter, tokens);
}

// ---- MessagesPane ----

MessagesPane::MessagesPane(ReceiverController& controller, UiSeams& seams, bool wideLayout, QWidget* shell,
                           std::shared_ptr<MessageViewState> view, QWidget* parent)
    : QWidget(parent), _controller(controller), _seams(seams),
      _view(view ? std::move(view) : std::make_shared<MessageViewState>()), _shell(shell), _wide(wideLayout) {
    setObjectName(u"messagesPane"_s);
    _view->follow(controller.messageBookFeature());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The three cards are children of _body, whose layout _applyLayout throws away and rebuilds;
    // the pane's own outer layout stays as it is.
    _body = new QWidget(this);
    outer->addWidget(_body);

    // Toolbar: the summary, the clear button and the status filter.
    _toolbarCard = ui::paneCard(_body);
    _toolbarCard->setObjectName(u"messageToolbar"_s);
    auto* toolbar = new QVBoxLayout(_toolbarCard);
    toolbar->setContentsMargins(16, 12, 16, 12);
    toolbar->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    _summary = ui::paneLabel(QString(), text::summary, _toolbarCard);
    _summary->setObjectName(u"messageSummary"_s);
    _summary->setWordWrap(true);
    top->addWidget(_summary, 1);
    _clear = new QPushButton(u"清除本机记录"_s, _toolbarCard);
    _clear->setObjectName(u"messageClear"_s);
    setTwButtonStyle(_clear, TwButtonStyle::CompactOutlined);
    ui::setThemedIcon(_clear, ui::Icon::Sweep, ui::ToneColor::Token::TextPrimary, 16);
    _clear->setCursor(Qt::PointingHandCursor);
    connect(_clear, &QPushButton::clicked, this, [this] { startDetached(_confirmClearLocalMessages()); });
    top->addWidget(_clear, 0, Qt::AlignTop);
    toolbar->addLayout(top);
    // Label and colour are callbacks that read the pane's state when asked, so new counts need
    // only a repaint of the segments. Before the first _render the counts are empty and value()
    // gives 0. A chosen segment is only stored in the view; the list follows through its changed
    // signal.
    _filters = new ui::FilterSegments(
        kStatusFilters, _view->statusFilter(),
        [this](const QString& v) {
            const qint64 n = _filterCounts.value(v);
            return v == u"all" ? u"全部 %1"_s.arg(n) : u"%1 %2"_s.arg(statusLabel(v)).arg(n);
        },
        [this](const QString& v) { return messageFilterColor(v, TidewickTokens::of(this)); },
        [this](const QString& v) { _view->setStatusFilter(v); }, _toolbarCard);
    _filters->setObjectName(u"messageFilters"_s);
    toolbar->addWidget(_filters);

    _dayPickerCard = ui::paneCard(_body);
    _dayPickerCard->setObjectName(u"dayPickerCard"_s);
    auto* dayColumn = new QVBoxLayout(_dayPickerCard);
    dayColumn->setContentsMargins(0, 0, 0, 0);
    _dayPicker = new DayPicker(_dayPickerCard);
    connect(_dayPicker, &DayPicker::daySelected, this, [this](const QString& day) { _view->selectDay(day); });
    dayColumn->addWidget(_dayPicker);

    // The list: cards in a scroll area, the empty state in their place, and the pager below.
    _listCard = ui::paneCard(_body);
    _listCard->setObjectName(u"messageListCard"_s);
    auto* listColumn = new QVBoxLayout(_listCard);
    listColumn->setContentsMargins(12, 12, 12, 12);
    listColumn->setSpacing(10);
    _messages = new MessageListModel(controller, this);
    _filtered = new MessageFilterModel(_messages, this);
    // Day, status and page are set on the models before the list receives them, so a view kept
    // from an earlier pane opens at its own place instead of first showing another page.
    _filtered->setFilter(_view->selectedDay(), _view->statusFilter());
    _page = new ui::PageProxyModel(MessageViewState::pageSize, this);
    _page->setSourceModel(_filtered);
    _page->setPage(_view->page(controller.messages()));
    _list = new MessageCardView(_listCard);
    _list->setModel(_page);
    connect(_list, &MessageCardView::actionTriggered, this, &MessagesPane::_onAction);
    listColumn->addWidget(_list, 1);
    // The empty state in place of the list: nothing on the day, or nothing of the status chosen.
    _emptyForDay =
        new ui::EmptyState(ui::Icon::Inbox, u"当前日期下还没有消息"_s,
                           u"保持桌面端在线，等待发送端投递即可。"_s, ThemeTone::Emerald, _listCard);
    _emptyForFilter =
        new ui::EmptyState(ui::Icon::FilterOff, u"没有匹配的消息"_s, u"可以切换状态筛选或回到「全部」。"_s,
                           ThemeTone::Emerald, _listCard);
    // Both empty states carry the same object name, so a lookup by that name can find either;
    // _showEmptyState shows at most one of them.
    for (ui::EmptyState* empty : {_emptyForDay, _emptyForFilter}) {
        empty->setObjectName(u"messageEmptyState"_s);
        empty->hide();
        listColumn->addWidget(empty, 1);
    }
    // The empty state follows the page at once (a first message on the day replaces it).
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        // These two signals have the same signature and fit one loop; modelReset has another and
        // is connected on its own.
        connect(_page, signal, this, &MessagesPane::_showEmptyState);
    }
    connect(_page, &QAbstractItemModel::modelReset, this, &MessagesPane::_showEmptyState);
    _pager = new ui::Pager(_listCard);
    _pager->setObjectName(u"messagePager"_s);
    connect(_pager, &ui::Pager::previousRequested, this, [this] { _view->prevPage(_controller.messages()); });
    connect(_pager, &ui::Pager::nextRequested, this, [this] { _view->nextPage(_controller.messages()); });
    listColumn->addWidget(_pager);

    // Needs all three cards to exist, since it places them in _body for the first time.
    _applyLayout();
    // Redrawn once the changes of a moment are told, and only when the messages changed among them.
    const MessageBookFeature* book = &controller.messageBookFeature();
    (new ui::SettledRedraw(controller, this, [this] { _render(); }))
        ->follow(book, &MessageBookFeature::messagePrepended)
        ->follow(book, &MessageBookFeature::messageReplaced)
        ->follow(book, &MessageBookFeature::messageRemoved)
        ->follow(book, &MessageBookFeature::messagesReset);
    // What the user changes in the view (day, filter, page, the copied mark) is shown at once.
    connect(_view.get(), &MessageViewState::changed, this, &MessagesPane::_render);
    // The connections above only report later changes, so the first state has to be drawn here.
    _render();
}

void MessagesPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (ui::isThemeChange(event)) {
        // The icon and the kept card pictures hold colours of the old theme. The cache is cleared
        // before the repaint is asked for; otherwise the list would copy the old pictures again.
        ui::setThemedIcon(_clear, ui::Icon::Sweep, ui::ToneColor::Token::TextPrimary, 16);
        _list->cards()->clearCache();
        _list->viewport()->update();
    }
}

MessagesPane::~MessagesPane() = default;

void MessagesPane::setWideLayout(bool wide) {
    // An unchanged width class returns early, so the layout isn't torn down for nothing.
    if (wide == _wide) {
        return;
    }
    _wide = wide;
    _applyLayout();
}

void MessagesPane::_applyLayout() {
    // A widget takes no second layout while it has one, so the old one must go first. Deleting it
    // also deletes the nested column but not the cards, which belong to _body. On the first call
    // there is none, and deleting null does nothing. Each branch below sets every width bound and
    // size policy that the other one changes, so switching leaves no remains.
    delete _body->layout();
    if (_wide) {
        // The day picker in a 268-px card on the left; the toolbar above the list on the right.
        _dayPickerCard->setFixedWidth(kDayPickerWidth);
        _dayPickerCard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        _listCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        auto* row = new QHBoxLayout(_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(_dayPickerCard);
        auto* right = new QVBoxLayout;
        right->setSpacing(12);
        right->addWidget(_toolbarCard);
        right->addWidget(_listCard, 1);
        row->addLayout(right, 1);
    } else {
        // The toolbar on top; the day picker and the list share the rest 2 : 5.
        _dayPickerCard->setMinimumWidth(0);
        // The fixed width of the wide layout set both bounds to 268, so the maximum has to be
        // lifted as well as the minimum.
        _dayPickerCard->setMaximumWidth(QWIDGETSIZE_MAX);
        // Ignored heights take the cards' size hints out of the sharing, so the stretch factors
        // alone decide: 700 px left for the two cards gives 200 to the picker and 500 to the list.
        _dayPickerCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        _listCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        auto* column = new QVBoxLayout(_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(_toolbarCard);
        column->addWidget(_dayPickerCard, 2);
        column->addWidget(_listCard, 5);
    }
}

QString MessagesPane::summaryText() const {
    return _summary->text();
}

QList<MessageEntry> MessagesPane::shownMessages() const {
    // Brings waiting changes into the models first. Though the method is const, this can insert or
    // remove rows and so switch the empty state.
    _messages->flush();
    QList<MessageEntry> result;
    for (int row = 0; row < _page->rowCount(); ++row) {
        result.append(_list->messageAt(row));
    }
    return result;
}

MessageCardLayout MessagesPane::cardLayout(int row) const {
    // The row counts within the page shown, not within the book: row 0 on the second page is that
    // page's first card. Unlike shownMessages, nothing is flushed first.
    return _list->cards()->layoutFor(_list->messageAt(row));
}

void MessagesPane::_render() {
    // The list shows the controller's changes up to now before the page is chosen.
    _messages->flush();
    const MessageBookFeature& book = _controller.messageBookFeature();
    const QList<MessageEntry>& messages = book.messages();
    const MessageViewState& view = *_view;
    const QString& selectedDay = view.selectedDay();

    // Days and their counts in one walk over the messages.
    const QStringList days = book.days();
    QHash<QString, qint64> perDay;
    for (const MessageEntry& m : messages) {
        ++perDay[m.day()];
    }
    QList<qint64> counts;
    counts.reserve(days.size());
    // counts[i] must belong to days[i], so the list is filled in the order of days.
    for (const QString& day : days) {
        counts.append(perDay.value(day));
    }
    _dayPicker->setDays(days, counts, selectedDay);

    const qint64 total = view.totalItems(messages);
    const qint64 page = view.page(messages);
    // The four values go in with one arg call, which replaces all places in a single pass, so a
    // percent sign inside a label is not taken for a place. That form accepts only strings, hence
    // the number conversion.
    const QString summary =
        selectedDay.isEmpty()
            ? u"等待消息进入"_s
            : u"当前筛选：%1 · %2 · 共 %3 条 · 本页 %4"_s.arg(
                  statusLabel(view.statusFilter()), formatMessageDayLabel(selectedDay),
                  QString::number(total), pageRangeLabel(page, MessageViewState::pageSize, total));
    _summary->setText(summary);
    _clear->setEnabled(!messages.isEmpty());

    // "all" counts every message of the day whatever its status, so with 7 messages of which 2
    // failed the segments show 7 and 2. A status without an entry reads as 0, and with no day
    // selected "all" is 0 too.
    QHash<QString, qint64> filterCounts;
    filterCounts.insert(u"all"_s, selectedDay.isEmpty() ? 0 : perDay.value(selectedDay));
    for (const MessageStatusCount& s : book.statusCounts(selectedDay)) {
        filterCounts.insert(wordOf(s.status), s.count);
    }
    // The new counts are stored before the segments are repainted, because their label callback
    // reads _filterCounts. Equal counts cause no repaint.
    if (filterCounts != _filterCounts) {
        _filterCounts = filterCounts;
        for (int i = 0; i < _filters->count(); ++i) {
            _filters->segment(i)->update();
        }
    }
    _filters->setSelectedValue(view.statusFilter());

    // The filter comes before the page, since the page is cut from the filtered rows. List and
    // pager get the same page number.
    _filtered->setFilter(selectedDay, view.statusFilter());
    _page->setPage(page);
    _pager->setPage(page, view.totalPages(messages));
    // Called directly because the row signals are not enough: going from one empty filter to an
    // empty "all" moves no row, yet the text must change.
    _showEmptyState();

    if (view.copiedId() != _list->cards()->copiedId()) {
        _list->cards()->setCopiedId(view.copiedId());
        _list->viewport()->update();
    }
}

void MessagesPane::_showEmptyState() {
    // For example, a day with 7 messages and none failed shows the filter's text under "failed",
    // while a day without messages shows the day's text under "all".
    const bool empty = _page->rowCount() == 0;
    const bool forAll = _view->statusFilter() == u"all";
    _emptyForDay->setVisible(empty && forAll);
    _emptyForFilter->setVisible(empty && !forAll);
    _list->setVisible(!empty);
}

void MessagesPane::_onAction(MessageAction action, const MessageEntry& message) {
    switch (action) {
    case MessageAction::Detail:
        openDetail(message);
        break;
    case MessageAction::CopyBody:
        _copyBody(message.id(), message.body());
        break;
    case MessageAction::Open:
        detail::openMessageAttachment(this, _seams, message.body(), message.downloadUrl());
        break;
    case MessageAction::CopyLink:
        detail::copyMessageAttachment(this, _seams, message.body(), message.downloadUrl());
        break;
    case MessageAction::Delete:
        // No redraw is asked for here; the pane hears of removals through the book's signals.
        _controller.messageBookFeature().deleteMessage(message.id());
        break;
    case MessageAction::None:
        break;
    }
}

MessageDetailPage* MessagesPane::openDetail(const MessageEntry& message) {
    // Without a shell the detail page opens over the pane's own top-level window.
    QWidget* host = _shell ? _shell : window();
    return MessageDetailPage::push(host, message, _seams);
}

void MessagesPane::_copyBody(qint64 id, const QString& body) {
    // The pane guards the continuation: when it is gone, the feedback is not marked.
    QCoro::connect(ui::copyReportingFailure(this, _seams, body), this,
                   [view = _view, id, shownFor = _controller.timings().copyFeedback](bool copied) {
                       // A failed copy leaves no mark. The mark goes by message id, not by row, as
                       // the card may have moved while the copy ran; the captured shared pointer
                       // keeps the view state alive until then.
                       if (copied)
                           view->markCopied(id, shownFor);
                   });
}

QCoro::Task<void> MessagesPane::_confirmClearLocalMessages() {
    // The dialog may be answered after the pane is destroyed, so the pane is watched from before
    // the wait.
    QPointer<MessagesPane> self(this);
    UiSeams& seams = _seams;
    auto asked = seams.confirm(this, ConfirmRequest{
                                         .title = u"清除本机消息记录"_s,
                                         .text = u"将清空本机消息列表与筛选状态，不会删除服务端上的投递历史。"
                                                 u"清除后这些记录不会再次从服务端同步到本机列表。"_s,
                                         .cancelLabel = u"取消"_s,
                                         .confirmLabel = u"确认清除"_s,
                                         .destructive = true,
                                     });
    const bool yes = co_await std::move(asked);
    // The pane is tested before any member is touched; after its destruction, reading _controller
    // would be invalid. Cancelling ends here too, with nothing changed.
    if (!self || !yes) {
        co_return;
    }
    _controller.messageBookFeature().clearLocalMessages();
    seams.showSnackBar(this, u"本机消息记录已清除"_s);
}

} // namespace tidewick::panes
