#pragma once

#include "core/service_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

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

} // namespace tidewick::panes
