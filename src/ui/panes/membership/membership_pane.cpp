/*
 * Builds the scrolling membership page: an error card, the current plan beside the usage
 * statistics, the plan cards and a closing card with a support button. Data comes from the
 * controller's membership feature along two paths. A changed membership rebuilds the cards at once
 * through _showMembership, while _render, called once changes settle, decides which parts are
 * visible. The billing cycle belongs to the pane: a choice on one paid card comes back through
 * setBillingCycle and rebuilds them all with the same cycle. Loads start at the end of the
 * constructor, on a pull to refresh and from the retry button.
 */
#include "ui/panes/membership/membership_pane.h"

#include "core/detached.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/badge.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/cards.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/labels.h"
#include "ui/kit/settled_redraw.h"
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/membership/membership_looks.h"
#include "ui/panes/pane_loads.h"
#include "ui/shell/pull_refresh_area.h"
#include "ui/theme/tidewick_theme.h"

#include <QDateTime>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tidewick::panes {

using namespace Qt::StringLiterals;
using ui::paneFont;
using ui::paneLabel;
using ui::PaneText;
using namespace membership_looks;

// ---- MembershipPane ----

MembershipPane::MembershipPane(ReceiverController& controller, std::function<void()> support, QWidget* parent)
    : QWidget(parent), _controller(controller), _onSupport(std::move(support)) {
    setObjectName(u"membershipPane"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new PullRefreshArea(this);
    _scroll->setObjectName(u"membershipScroll"_s);
    // The refresh and retry actions capture the controller rather than the pane, so a load in
    // progress does not depend on the pane.
    ReceiverController* c = &controller;
    _scroll->setRefreshAction([c]() -> QCoro::Task<void> {
        // Both loads start at once; the refresh ends when both have finished.
        QCoro::Task<void> membership = c->membershipFeature().load();
        QCoro::Task<void> stats = c->membershipFeature().loadUsage();
        // The tasks are passed by value and so live in the inner coroutine's own frame. That
        // lambda captures nothing, because its closure is gone as soon as this statement ends
        // while the coroutine may still be waiting.
        return [](QCoro::Task<void> a, QCoro::Task<void> b) -> QCoro::Task<void> {
            co_await std::move(a);
            co_await std::move(b);
        }(std::move(membership), std::move(stats));
    });
    auto* content = new QWidget(_scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(0);

    _errorCard = card(content);
    _errorCard->setObjectName(u"membershipErrorCard"_s);
    auto* errorColumn = new QVBoxLayout(_errorCard);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    errorColumn->setSpacing(10);
    _errorText =
        ui::paneLabel(QString(), TextStyle{FontSize::Body, QFont::Medium, TextTone::Danger}, _errorCard);
    _errorText->setObjectName(u"membershipErrorText"_s);
    _errorText->setWordWrap(true);
    errorColumn->addWidget(_errorText);
    _retry = new QPushButton(u"重试"_s, _errorCard);
    _retry->setObjectName(u"membershipRetry"_s);
    setTwButtonStyle(_retry, TwButtonStyle::CompactOutlined);
    // Loads the membership alone, whereas the pull to refresh also loads the usage.
    connect(_retry, &QPushButton::clicked, this, [c] { startDetached(c->membershipFeature().load()); });
    errorColumn->addWidget(_retry, 0, Qt::AlignLeft);
    column->addWidget(_errorCard);

    _stats = new UsageStatsCard(controller, nullptr);
    // An empty widget holds the place of the current plan, since there may be no status yet;
    // _showMembership hands the grid the real card.
    _grid = new MembershipSummaryGrid(new QWidget, _stats, content);
    column->addWidget(_grid);
    // The gap is a widget so that _render can hide it together with what it separates; the fixed
    // spacing below the plans stays.
    _gapAfterCurrent = new QWidget(content);
    _gapAfterCurrent->setFixedHeight(12);
    column->addWidget(_gapAfterCurrent);

    _plansBusy = new ui::BusyRing(28, ui::ToneColor::Token::Accent, ui::BusyRing::Look::Arc, content);
    _plansBusy->setObjectName(u"membershipPlansBusy"_s);
    column->addWidget(_plansBusy, 0, Qt::AlignHCenter);
    _plans = new QWidget(content);
    _plansLayout = new QVBoxLayout(_plans);
    _plansLayout->setContentsMargins(0, 0, 0, 0);
    _plansLayout->setSpacing(12);
    column->addWidget(_plans);
    column->addSpacing(12);

    _closing = card(content);
    _closing->setObjectName(u"membershipClosing"_s);
    auto* closing = new QVBoxLayout(_closing);
    closing->setContentsMargins(16, 16, 16, 16);
    closing->setSpacing(10);
    auto* closingText =
        ui::paneLabel(u"升级会员请在手机发送端 App 操作：我的 → 高级会员。"_s, text::body, _closing);
    closingText->setWordWrap(true);
    closing->addWidget(closingText);
    _support = new QPushButton(u"功能扩展需求 · 联系客服"_s, _closing);
    _support->setObjectName(u"membershipSupport"_s);
    setTwButtonStyle(_support, TwButtonStyle::CompactOutlined);
    _support->setIconSize(QSize(16, 16));
    connect(_support, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the button does nothing.
        if (_onSupport) {
            _onSupport();
        }
    });
    closing->addWidget(_support, 0, Qt::AlignLeft);
    column->addWidget(_closing);
    column->addStretch(1);
    _scroll->setWidget(content);
    outer->addWidget(_scroll);

    // The plan cards are built again at once when the plans or the membership change; the rest of
    // the pane (loading, errors, the statistics) follows the membership's state.
    const MembershipFeature* membership = &controller.membershipFeature();
    connect(membership, &MembershipFeature::membershipChanged, this, &MembershipPane::_showMembership);
    (new ui::SettledRedraw(controller, this, [this] { _render(); }))
        ->follow(membership, &MembershipFeature::membershipChanged)
        ->follow(membership, &MembershipFeature::membershipStateChanged);
    // The signals tell of later changes only, so what the controller already holds is shown by
    // hand once.
    _showMembership();
    _render();
    _support->setIcon(
        ui::icon(ui::Icon::Support, TidewickTokens::of(this).textPrimary, 16, ui::kPaneIconDisabledOpacity));

    // Comes last, when the signals are connected and the widgets exist, so that whatever the loads
    // report finds the pane ready.
    startMadePaneLoads(controller, Pane::Membership, {.widget = this});
}

MembershipPane::~MembershipPane() = default;

void MembershipPane::setBillingCycle(const QString& cycle) {
    const QString next = cycle == u"yearly" ? u"yearly"_s : u"monthly"_s;
    // Choosing the cycle already shown would otherwise throw away and rebuild identical cards.
    if (next == _cycle) {
        return;
    }
    _cycle = next;
    _rebuildPlans();
}

void MembershipPane::_render() {
    const ReceiverController& c = _controller;
    const auto& m = c.membershipFeature().status();
    const auto& error = c.membershipFeature().error();
    // The error card appears just while there is no status at all. If a later load fails, the plan
    // already known stays on screen instead.
    _errorCard->setVisible(!m && error.has_value());
    if (!m && error) {
        _errorText->setText(boundedText(*error));
    }
    _grid->setVisible(m.has_value());
    // The ring replaces the plans just for a load with nothing to show yet. When plans are already
    // there, a reload leaves them visible.
    const bool waiting = c.membershipFeature().loading() && c.membershipFeature().plans().isEmpty();
    // Without the grid above or the plans below there is nothing to separate.
    _gapAfterCurrent->setVisible(m.has_value() && !waiting);
    _plansBusy->setVisible(waiting);
    _plans->setVisible(!waiting);
    _stats->render();
}

void MembershipPane::_showMembership() {
    if (const auto& m = _controller.membershipFeature().status()) {
        // A card takes its texts in the constructor, so each change of status gets a new one.
        // Without a status the former card is left alone, and _render hides the grid.
        _currentCard = new CurrentCard(*m);
        _grid->setCurrent(_currentCard);
    }
    _rebuildPlans();
}

void MembershipPane::_rebuildPlans() {
    const ReceiverController& c = _controller;
    const QList<TwMembershipPlan> plans = c.membershipFeature().plans();
    const auto& m = c.membershipFeature().status();
    // Without a status the free plan is marked as the current one.
    const QString currentCode = m ? m->code : u"free"_s;
    // takeAt passes the layout item to the caller, and deleting the item does not delete its
    // widget, so both are disposed of separately.
    while (QLayoutItem* item = _plansLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once because deleteLater waits for the event loop, and until then the old
            // cards would show among the new. Direct deletion is ruled out: this can run inside
            // the cycleChosen signal of one of these very cards.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The pointers are dropped here because the cards they name are about to be deleted.
    _freeCard = nullptr;
    _paidCards.clear();

    // If two plans share a code, the first in the list wins.
    const auto first = [&plans](const QString& code) -> std::optional<TwMembershipPlan> {
        for (const TwMembershipPlan& p : plans) {
            if (p.code == code) {
                return p;
            }
        }
        return std::nullopt;
    };
    if (const auto free = first(u"free"_s)) {
        // The free card has a row to itself and gets a fixed cycle, so setBillingCycle does not
        // affect it.
        _freeCard = new PlanCard(*free, true, free->code == currentCode, u"monthly"_s, false, _plans);
        _plansLayout->addWidget(_freeCard);
    }
    auto* row = new QWidget(_plans);
    row->setObjectName(u"paidPlans"_s);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    // This list sets the order from left to right, whatever the order of the plans received. A
    // code missing from the plans is skipped, and a plan with a code not named here gets no card.
    for (const QString& code : {u"basic"_s, u"medium"_s, u"advanced"_s}) {
        if (const auto plan = first(code)) {
            auto* planCard = new PlanCard(*plan, false, plan->code == currentCode, _cycle, true, row);
            connect(planCard, &PlanCard::cycleChosen, this, &MembershipPane::setBillingCycle);
            // Equal stretch shares the width evenly among the paid cards present.
            rowLayout->addWidget(planCard, 1);
            _paidCards.append(planCard);
        }
    }
    if (_paidCards.isEmpty()) {
        // The row has no children and was not added to the layout, so it can be deleted directly.
        // Adding it empty would leave 12 pixels of spacing under the free card.
        delete row;
    } else {
        _plansLayout->addWidget(row);
    }
}

void MembershipPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon was made with the text colour of that moment and has to be made again for a new
    // palette. The null test covers a palette change that arrives before there is a button.
    if (event->type() == QEvent::PaletteChange && _support) {
        _support->setIcon(ui::icon(ui::Icon::Support, TidewickTokens::of(this).textPrimary, 16,
                                   ui::kPaneIconDisabledOpacity));
    }
}

} // namespace tidewick::panes
