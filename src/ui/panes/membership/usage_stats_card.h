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

} // namespace tidewick::panes
