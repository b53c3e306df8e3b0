#pragma once

// The messages pane (tab 1): the received messages one day at a time. A day picker, a toolbar with
// the summary, "清除本机记录" and the status filter, and a paged list of message cards. Day, filter,
// page and copy feedback are a MessageViewState that outlives the pane
// (ui/shell/entry_lists.h). The list is a view of item models that follow the
// controller row by row (the messages, filtered to the day and status, one page of them): a new
// message is one inserted row, a status change one changed row, and a burst of log lines does not
// touch the list.

#include "core/models.h"
#include "ui/kit/cards.h"
#include "ui/panes/messages/day_picker.h"
#include "ui/panes/messages/message_cards.h"
#include "ui/shell/home_panes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tidewick {
class ReceiverController;
class TidewickTokens;
class UiSeams;
class MessageDetailPage;
namespace ui {
class EmptyState;
class FilterSegments;
class PageProxyModel;
class Pager;
} // namespace ui
} // namespace tidewick

namespace tidewick::detail {
class MessageListModel;
class MessageFilterModel;
class MessageViewState;
} // namespace tidewick::detail

namespace tidewick::panes {

using detail::MessageFilterModel;
using detail::MessageListModel;
using detail::MessageViewState;

// Colours of message statuses (see messageStatusTone). The filter "all" is accent.
QColor statusColor(const QString& status, const TidewickTokens& tokens);
QColor messageFilterColor(const QString& filter, const TidewickTokens& tokens);

class MessagesPane final : public QWidget, public WideLayoutAware {
    Q_OBJECT
public:
    static constexpr int kDayPickerWidth = 268;

    // `view` is the day, filter, page and copied mark to show and keep; the pane makes its own when
    // none is given. Either way it follows the controller's message book.
    MessagesPane(ReceiverController& controller, UiSeams& seams, bool wideLayout, QWidget* shell,
                 std::shared_ptr<MessageViewState> view = nullptr, QWidget* parent = nullptr);
    ~MessagesPane() override;

    void setWideLayout(bool wide) override;
    bool wideLayout() const { return _wide; }

    QString summaryText() const;
    // The messages of the page shown, top to bottom.
    QList<MessageEntry> shownMessages() const;
    const MessageViewState& viewState() const { return *_view; }
    // The card of a row of the page as it is drawn now.
    MessageCardLayout cardLayout(int row) const;
    MessageDetailPage* openDetail(const MessageEntry& message);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _render();
    void _showEmptyState();
    void _applyLayout();
    void _onAction(MessageAction action, const MessageEntry& message);
    void _copyBody(qint64 id, const QString& body);
    QCoro::Task<void> _confirmClearLocalMessages();

    ReceiverController& _controller;
    UiSeams& _seams;
    std::shared_ptr<MessageViewState> _view;
    QWidget* _shell = nullptr;
    bool _wide = true;

    QWidget* _body = nullptr;
    ui::TintBox* _toolbarCard = nullptr;
    ui::TintBox* _dayPickerCard = nullptr;
    ui::TintBox* _listCard = nullptr;
    DayPicker* _dayPicker = nullptr;
    QLabel* _summary = nullptr;
    QPushButton* _clear = nullptr;
    ui::FilterSegments* _filters = nullptr;
    QHash<QString, qint64> _filterCounts;
    MessageListModel* _messages = nullptr;
    MessageFilterModel* _filtered = nullptr;
    ui::PageProxyModel* _page = nullptr;
    MessageCardView* _list = nullptr;
    ui::EmptyState* _emptyForDay = nullptr;
    ui::EmptyState* _emptyForFilter = nullptr;
    ui::Pager* _pager = nullptr;
};

} // namespace tidewick::panes
