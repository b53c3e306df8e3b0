#pragma once

// The membership pane (tab 7, "会员"): the account's current plan with today's and this month's
// usage, the usage statistics of a period the user picks, and the service's plans side by side.
// Nothing is bought here; the closing card points to the phone app and to support (feedback).
// The pane keeps only the billing cycle shown on the paid plans; everything else is read from the
// controller at each redraw. Pulling the list down reloads the membership and the statistics.

#include "api/service_models.h"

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

// Texts of the pane.
QString formatMembershipDate(qint64 seconds);
// "" when either end is below 1, else "<start> 至 <end>".
QString membershipPeriodText(const TwMembershipStatus& m);
// Price by billing cycle ("monthly" or "yearly"); cents are dropped.
QString planPriceText(const TwMembershipPlan& plan, const QString& cycle);
QString formatAIChars(qint64 n);
// Binary gigabytes without a space: "10GB", "0.5GB"; "0" below one byte.
QString formatPlanBytes(qint64 n);
QString formatMonthlyTraffic(qint64 n);

// One feature of a plan: a mark, the label taking the free width, the value at the end.
class FeatureRow final : public QWidget {
    Q_OBJECT
public:
    enum class Mark { Neutral, Yes, No };
    FeatureRow(const QString& label, const QString& value, Mark mark, QWidget* parent = nullptr);
    QString label() const;
    QString value() const;
    Mark mark() const { return _mark; }

private:
    Mark _mark;
    ui::PaneText* _label = nullptr;
    QLabel* _value = nullptr;
};

// The two-segment control "月付" / "年付" of a paid plan card.
class BillingTabs final : public QWidget {
    Q_OBJECT
public:
    BillingTabs(const QString& cycle, bool highlighted, QWidget* parent = nullptr);
    QString cycle() const { return _cycle; }
    bool highlighted() const { return _highlighted; }
    // The segment rectangles (0 monthly, 1 yearly).
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;

signals:
    void cycleChosen(const QString& cycle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _cycle;
    bool _highlighted;
};

class PlanCard final : public QWidget {
    Q_OBJECT
public:
    // Featured: the full-width free plan (18-px name, no billing tabs). Compact: the paid plans.
    PlanCard(const TwMembershipPlan& plan, bool featured, bool current, const QString& cycle,
             bool canChangeCycle, QWidget* parent = nullptr);

    const TwMembershipPlan& plan() const { return _plan; }
    bool current() const { return _current; }
    bool featured() const { return _featured; }
    QString priceText() const;
    BillingTabs* tabs() const { return _tabs; }
    QList<FeatureRow*> features() const { return _features; }
    QPushButton* button() const { return _button; }
    // The highlight colour of the current card under the current theme.
    QColor highlight() const;

signals:
    void cycleChosen(const QString& cycle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _restyle();

    TwMembershipPlan _plan;
    bool _featured;
    bool _current;
    BillingTabs* _tabs = nullptr;
    QLabel* _price = nullptr;
    QList<FeatureRow*> _features;
    QPushButton* _button = nullptr;
};

// The current plan: name, period, today's messages, this month's traffic, terminals, AI and support.
class CurrentCard final : public QWidget {
    Q_OBJECT
public:
    explicit CurrentCard(const TwMembershipStatus& m, QWidget* parent = nullptr);
    QString periodText() const { return _period; }
    QString nameText() const;
    // The secondary lines (3 to 6) as shown.
    QStringList lines() const;
    bool showsSupport() const { return _support != nullptr; }

private:
    QString _period;
    QLabel* _name = nullptr;
    QList<QLabel*> _lines;
    QWidget* _support = nullptr;
};

// The statistics of the chosen period with the period menu.
class UsageStatsCard final : public QWidget {
    Q_OBJECT
public:
    explicit UsageStatsCard(ReceiverController& controller, QWidget* parent = nullptr);
    void render();

    QToolButton* periodButton() const { return _periodButton; }
    QToolButton* refreshButton() const { return _refresh; }
    ui::BusyRing* busyRing() const { return _busy; }
    QString periodLabel() const;
    // What the body shows: the error text, "暂无统计数据", or the four tiles.
    QString bodyMessage() const;
    QStringList tileValues() const;
    QStringList panelLines() const;
    bool panelBeside() const { return _beside; }
    // The period menu as it would open now.
    QMenu* buildPeriodMenu(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _arrange();
    void _restyle();

    ReceiverController& _controller;
    ui::PaneText* _period = nullptr;
    QToolButton* _periodButton = nullptr;
    QToolButton* _refresh = nullptr;
    ui::BusyRing* _busy = nullptr;
    QLabel* _message = nullptr;
    QWidget* _statsBody = nullptr;
    QGridLayout* _statsGrid = nullptr;
    QWidget* _tiles = nullptr;
    QList<QLabel*> _tileValues;
    QWidget* _panel = nullptr;
    QList<QLabel*> _panelLabels;
    bool _beside = true;
};

// The current-plan card and the statistics card: side by side (4 : 7) from 860 px, else stacked.
class MembershipSummaryGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 860;
    MembershipSummaryGrid(QWidget* current, QWidget* stats, QWidget* parent = nullptr);
    bool sideBySide() const { return width() >= kSideBySideWidth; }
    void setCurrent(QWidget* current);
    QWidget* currentCard() const { return _current; }
    QWidget* statsCard() const { return _stats; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _place();
    QWidget* _current;
    QWidget* _stats;
};

class MembershipPane final : public QWidget {
    Q_OBJECT
public:
    MembershipPane(ReceiverController& controller, std::function<void()> support, QWidget* parent = nullptr);
    ~MembershipPane() override;

    const QString& billingCycle() const { return _cycle; }
    void setBillingCycle(const QString& cycle);

    PullRefreshArea* scrollArea() const { return _scroll; }
    QWidget* errorCard() const { return _errorCard; }
    QLabel* errorLabel() const { return _errorText; }
    QPushButton* retryButton() const { return _retry; }
    MembershipSummaryGrid* summaryGrid() const { return _grid; }
    CurrentCard* currentCard() const { return _currentCard; }
    UsageStatsCard* statsCard() const { return _stats; }
    ui::BusyRing* plansBusy() const { return _plansBusy; }
    PlanCard* freeCard() const { return _freeCard; }
    QList<PlanCard*> paidCards() const { return _paidCards; }
    QWidget* closingCard() const { return _closing; }
    QPushButton* supportButton() const { return _support; }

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
