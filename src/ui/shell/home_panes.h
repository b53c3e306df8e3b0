#pragma once

// The eight panes of the home shell (core/panes.h):
//   首页 home · 消息 messages · 下发 downlink · 日志 logs · 反馈 feedback · 帮助 help
//   下载 download · 会员 membership
//
// The home shell calls createHomePane(pane, controller, context) whenever the shown pane changes
// (PaneSelection); the previous pane is deleted (deleteLater), so a pane keeps nothing across a switch.
// A pane reads the controller on every changed() (add a listener, remove it in the destructor),
// and calls its operations; it keeps no copies of controller state.
//
// To land a pane: replace the placeholder in your own case of home_panes.cpp with your widget,
// e.g. `return new MessagesPane(controller, context);`. Everything a pane gets besides the
// controller is in HomePaneContext:
//   - context.seams: snack-bar messages, confirmation and file dialogs (ui/kit/seams.h);
//     user actions that fail show `controller.errorMessage()` through seams.showSnackBar(this, …).
//   - context.wideLayout: true while the navigation rail is shown (window at least 900 px wide).
//     A pane that lays out differently implements WideLayoutAware to hear later changes.
//   - context.shell: the home shell widget (parent for dialogs); the pane is placed inside it.
//   - context.drafts: the text typed into the panes (ui/shell/pane_drafts.h); a pane fills its fields
//     from it and writes every change back, so that a pane change loses nothing.
//   - context.logView: the logs pane's level filter and page (LogViewState), kept the same way.
//   - context.messageView: the messages pane's day, status filter, page and copied mark
//     (MessageViewState), kept the same way.
//   - context.panes: which pane is shown. Navigation from a pane (e.g. the membership pane's
//     support action) is `context.panes->select(Pane::Feedback)`; the shell swaps the pane, and
//     the old one goes after the current event.

#include "core/panes.h"
#include "ui/shell/pane_drafts.h"

#include <QWidget>

#include <memory>

namespace tidewick {

class PaneSelection;
class ReceiverController;
class UiSeams;
namespace detail {
class LogViewState;
class MessageViewState;
} // namespace detail

struct HomePaneContext {
    UiSeams& seams;
    bool wideLayout = true;
    QWidget* shell = nullptr;
    std::shared_ptr<PaneDrafts> drafts;
    std::shared_ptr<detail::LogViewState> logView;
    std::shared_ptr<detail::MessageViewState> messageView;
    // Null in a pane made on its own: its navigation then does nothing.
    PaneSelection* panes = nullptr;
};

// Panes whose layout depends on the navigation rail implement this; the shell calls it when the
// window crosses 900 px (the pane itself is kept).
class WideLayoutAware {
public:
    virtual ~WideLayoutAware() = default;
    virtual void setWideLayout(bool wide) = 0;
};

// The widget of the pane; the shell sets its parent.
QWidget* createHomePane(Pane pane, ReceiverController& controller, const HomePaneContext& context);

} // namespace tidewick
