#include "ui/shell/home_panes.h"

#include "receiver/receiver_controller.h"
#include "ui/panes/downlink/downlink_pane.h"
#include "ui/panes/download/download_pane.h"
#include "ui/panes/feedback/feedback_pane.h"
#include "ui/panes/help/help_pane.h"
#include "ui/panes/home/home_pane.h"
#include "ui/panes/logs/logs_pane.h"
#include "ui/panes/membership/membership_pane.h"
#include "ui/panes/messages/messages_pane.h"
#include "ui/shell/pane_selection.h"

#include <QPointer>

namespace tidewick {

QWidget* createHomePane(Pane pane, ReceiverController& controller, const HomePaneContext& context) {
    QPointer<PaneSelection> panes(context.panes);
    const auto select = [panes](Pane p) {
        if (panes) {
            panes->select(p);
        }
    };
    switch (pane) {
    // ---- 首页: home pane (controller; its cards lead to other panes) ----
    case Pane::Home:
        return new panes::HomePane(controller, select);

    // ---- 消息: messages pane (controller, context.wideLayout, context.messageView) ----
    case Pane::Messages:
        return new panes::MessagesPane(controller, context.seams, context.wideLayout, context.shell,
                                       context.messageView);

    // ---- 下发: downlink pane (controller) ----
    case Pane::Downlink:
        return new panes::DownlinkPane(controller, context.seams, context.drafts);

    // ---- 日志: logs pane (controller, context.logView) ----
    case Pane::Logs:
        return new panes::LogsPane(controller, context.seams, context.logView);

    // ---- 反馈: FeedbackPane (state and operations of the controller's feedback feature) ----
    case Pane::Feedback:
        return panes::bindFeedbackPane(controller, context.seams, context.drafts);

    // ---- 帮助: HelpPane ----
    case Pane::Help:
        return new panes::HelpPane;

    // ---- 下载: DownloadPane (controller) ----
    case Pane::Download:
        return new panes::DownloadPane(controller, context.seams);

    // ---- 会员: MembershipPane (controller; its support action shows the feedback pane) ----
    case Pane::Membership:
        return new panes::MembershipPane(controller, [select] { select(Pane::Feedback); });
    }
    return nullptr;
}

} // namespace tidewick
