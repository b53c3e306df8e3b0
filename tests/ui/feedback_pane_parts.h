#pragma once

// The feedback pane's parts, found by their object names and types.

#include "ui/kit/pager.h"
#include "ui/kit/skeleton.h"
#include "ui/panes/feedback/feedback_pane.h"
#include "ui/shell/pull_refresh_area.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

namespace tidewick::test {

inline QTabBar* tabBar(const panes::FeedbackPane* p) {
    return p->findChild<QTabBar*>(QStringLiteral("feedbackTabs"));
}
inline QLineEdit* contactField(const panes::FeedbackPane* p) {
    return p->findChild<QLineEdit*>(QStringLiteral("feedbackContact"));
}
inline QPlainTextEdit* contentField(const panes::FeedbackPane* p) {
    return p->findChild<QPlainTextEdit*>(QStringLiteral("feedbackContentField"));
}
inline QPushButton* submitButton(const panes::FeedbackPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("feedbackSubmit"));
}
inline panes::PullRefreshArea* historyArea(const panes::FeedbackPane* p) {
    return p->findChild<panes::PullRefreshArea*>(QStringLiteral("feedbackHistory"));
}
inline ui::Skeleton* skeleton(const panes::FeedbackPane* p) {
    return p->findChild<ui::Skeleton*>(QStringLiteral("feedbackSkeleton"));
}
inline QLabel* emptyLabel(const panes::FeedbackPane* p) {
    return p->findChild<QLabel*>(QStringLiteral("feedbackEmpty"));
}
// The history entries shown now (entries being replaced are hidden on purpose until they go).
inline QList<panes::FeedbackTile*> tiles(const panes::FeedbackPane* p) {
    QList<panes::FeedbackTile*> shown;
    for (panes::FeedbackTile* tile : p->findChildren<panes::FeedbackTile*>()) {
        if (!(tile->isHidden() && tile->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
            shown.append(tile);
        }
    }
    return shown;
}
inline ui::Pager* pager(const panes::FeedbackPane* p) {
    return p->findChild<ui::Pager*>(QStringLiteral("feedbackPager"));
}

} // namespace tidewick::test
