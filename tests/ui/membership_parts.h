#pragma once

// The membership pane's parts, found by their object names and types.

#include "ui/kit/busy_ring.h"
#include "ui/panes/membership/membership_pane.h"
#include "ui/shell/pull_refresh_area.h"

#include <QLabel>
#include <QPushButton>

namespace tidewick::test {

// Shown now: not one of the cards being replaced (hidden on purpose until they go).
inline bool notReplaced(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
            (w->objectName() == u"planCard" || w->objectName() == u"paidPlans" ||
             w->objectName() == u"currentCard")) {
            return false;
        }
    }
    return true;
}

inline panes::PullRefreshArea* scrollArea(const panes::MembershipPane* p) {
    return p->findChild<panes::PullRefreshArea*>(QStringLiteral("membershipScroll"));
}
inline QWidget* errorCard(const panes::MembershipPane* p) {
    return p->findChild<QWidget*>(QStringLiteral("membershipErrorCard"));
}
inline QLabel* errorLabel(const panes::MembershipPane* p) {
    return p->findChild<QLabel*>(QStringLiteral("membershipErrorText"));
}
inline QPushButton* retryButton(const panes::MembershipPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("membershipRetry"));
}
inline panes::MembershipSummaryGrid* summaryGrid(const panes::MembershipPane* p) {
    return p->findChild<panes::MembershipSummaryGrid*>();
}
inline panes::CurrentCard* currentCard(const panes::MembershipPane* p) {
    for (panes::CurrentCard* card : p->findChildren<panes::CurrentCard*>()) {
        if (notReplaced(card)) {
            return card;
        }
    }
    return nullptr;
}
inline panes::UsageStatsCard* statsCard(const panes::MembershipPane* p) {
    return p->findChild<panes::UsageStatsCard*>();
}
inline ui::BusyRing* plansBusy(const panes::MembershipPane* p) {
    return p->findChild<ui::BusyRing*>(QStringLiteral("membershipPlansBusy"));
}
inline panes::PlanCard* freeCard(const panes::MembershipPane* p) {
    for (panes::PlanCard* card : p->findChildren<panes::PlanCard*>()) {
        if (card->featured() && notReplaced(card)) {
            return card;
        }
    }
    return nullptr;
}
inline QList<panes::PlanCard*> paidCards(const panes::MembershipPane* p) {
    QList<panes::PlanCard*> cards;
    for (panes::PlanCard* card : p->findChildren<panes::PlanCard*>()) {
        if (!card->featured() && notReplaced(card)) {
            cards.append(card);
        }
    }
    return cards;
}
inline QWidget* closingCard(const panes::MembershipPane* p) {
    return p->findChild<QWidget*>(QStringLiteral("membershipClosing"));
}
inline QPushButton* supportButton(const panes::MembershipPane* p) {
    return p->findChild<QPushButton*>(QStringLiteral("membershipSupport"));
}

} // namespace tidewick::test
