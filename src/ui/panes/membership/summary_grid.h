/*
 * Declares a container that owns its two cards as children and has no layout object, so it reports
 * its own size hints and height for a given width.
 */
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

// The current-plan card and the statistics card: side by side (4 : 7) from 860 px, else stacked.
class MembershipSummaryGrid final : public QWidget {
    Q_OBJECT
public:
    // The bound is inclusive and measured on the grid's own width, not the window's: 859 stacks,
    // 860 puts the cards side by side.
    static constexpr int kSideBySideWidth = 860;
    MembershipSummaryGrid(QWidget* current, QWidget* stats, QWidget* parent = nullptr);
    bool sideBySide() const { return width() >= kSideBySideWidth; }
    // The previous card is hidden and scheduled for deletion, so pointers to it must be dropped.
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
    // Neither pointer may be null; sizing and placing use them unchecked.
    QWidget* _current;
    QWidget* _stats;
};

} // namespace tidewick::panes
