#pragma once

// The membership pane (tab 7, "会员"): the account's current plan with today's and this month's
// usage, the usage statistics of a period the user picks, and the service's plans side by side.
// Nothing is bought here; the closing card points to the phone app and to support (feedback).
// The pane keeps only the billing cycle shown on the paid plans; everything else is read from the
// controller at each redraw. Pulling the list down reloads the membership and the statistics.

#include "core/service_models.h"
#include "ui/panes/membership/billing_tabs.h"
#include "ui/panes/membership/current_card.h"
#include "ui/panes/membership/feature_row.h"
#include "ui/panes/membership/membership_texts.h"
#include "ui/panes/membership/plan_card.h"
#include "ui/panes/membership/summary_grid.h"
#include "ui/panes/membership/usage_stats_card.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QGridLayout;

namespace tidewick {
class ReceiverController;
namespace ui {
class BusyRing;
class PaneText;
} // namespace ui
} // namespace tidewick

namespace tidewick::panes {

class PullRefreshArea;

class MembershipPane final : public QWidget {
    Q_OBJECT
public:
    MembershipPane(ReceiverController& controller, std::function<void()> support, QWidget* parent = nullptr);
    ~MembershipPane() override;

    const QString& billingCycle() const { return _cycle; }
    void setBillingCycle(const QString& cycle);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _render();
    // The current plan's card and the plan cards, built again when the membership changes.
    void _showMembership();
    // The plan cards, for the membership and the billing cycle chosen.
    void _rebuildPlans();

    ReceiverController& _controller;
    std::function<void()> _onSupport;
    QString _cycle = QStringLiteral("monthly");

    PullRefreshArea* _scroll = nullptr;
    QWidget* _errorCard = nullptr;
    QLabel* _errorText = nullptr;
    QPushButton* _retry = nullptr;
    MembershipSummaryGrid* _grid = nullptr;
    CurrentCard* _currentCard = nullptr;
    UsageStatsCard* _stats = nullptr;
    QWidget* _gapAfterCurrent = nullptr;
    ui::BusyRing* _plansBusy = nullptr;
    QWidget* _plans = nullptr;
    QVBoxLayout* _plansLayout = nullptr;
    PlanCard* _freeCard = nullptr;
    QList<PlanCard*> _paidCards;
    QWidget* _closing = nullptr;
    QPushButton* _support = nullptr;
};

} // namespace tidewick::panes
