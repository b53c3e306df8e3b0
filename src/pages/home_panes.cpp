#include "pages/home_panes.h"

#include "api/tidewick_api.h"
#include "pages/download_pane.h"
#include "pages/feedback_pane.h"
#include "pages/help_pane.h"
#include "pages/home_shell_parts/downlink_pane.h"
#include "pages/home_shell_parts/home_pane.h"
#include "pages/home_shell_parts/logs_pane.h"
#include "pages/home_shell_parts/messages_pane.h"
#include "pages/membership_pane.h"

namespace tidewick {

QWidget* createHomePane(int index, ReceiverController& controller, const HomePaneContext& context) {
    (void)controller;
    (void)context;
    switch (index) {
    // ---- 0 首页: home pane (controller) ----
    case 0:
        return new detail::HomePane(controller);

    // ---- 1 消息: messages pane (controller, context.wideLayout, context.messageView) ----
    case 1:
        return new detail::MessagesPane(controller, context.seams, context.wideLayout, context.shell,
                                        context.messageView);

    // ---- 2 下发: downlink pane (controller) ----
    case 2:
        return new panes::DownlinkPane(controller, context.seams, context.drafts);

    // ---- 3 日志: logs pane (controller, context.logView) ----
    case 3:
        return new detail::LogsPane(controller, context.seams, context.logView);

    // ---- 4 反馈: FeedbackPane (state and operations of the controller's feedback feature) ----
    case 4:
        return panes::bindFeedbackPane(controller, context.seams, context.drafts);

    // ---- 5 帮助: HelpPane ----
    case 5:
        return new HelpPane;

    // ---- 6 下载: DownloadPane (controller) ----
    case 6:
        return new panes::DownloadPane(controller, context.seams);

    // ---- 7 会员: MembershipPane (controller; support action = controller.setSelectedTab(4)) ----
    case 7: {
        ReceiverController* c = &controller;
        return new panes::MembershipPane(controller, [c] { c->setSelectedTab(4); });
    }

    default:
        return nullptr;
    }
}

} // namespace tidewick
