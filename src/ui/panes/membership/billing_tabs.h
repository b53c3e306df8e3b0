#pragma once

#include "core/service_models.h"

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

} // namespace tidewick::panes
