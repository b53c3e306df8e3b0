#pragma once

#include "core/service_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/panes/membership/billing_tabs.h"
#include "ui/panes/membership/feature_row.h"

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

} // namespace tidewick::panes
