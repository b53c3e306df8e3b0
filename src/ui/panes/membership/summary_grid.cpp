/*
 * Positions two cards by hand, next to each other when the grid is wide enough and one above the
 * other otherwise. Height calculation and placement apply the same width threshold, split and gap,
 * so a change to one must be made in the other, or cards get cut off or leave empty space.
 * Placement runs again on a resize, on a child's layout request and when the first card is
 * replaced.
 */
#include "ui/panes/membership/summary_grid.h"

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
#include "ui/kit/tone_color.h"
#include "ui/kit/wrapped_text.h"
#include "ui/panes/membership/membership_looks.h"
#include "ui/panes/membership/membership_texts.h"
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

// ---- MembershipSummaryGrid ----

namespace {
constexpr int kGridGap = 12;

// The gap is taken off first and the rounding remainder goes to the right part, so the parts and
// the gap add up to the full width. For 860 the room is 848, giving 308 and 540. Widths below the
// gap give two zeros.
std::pair<int, int> splitWidths(int width) {
    const int room = std::max(0, width - kGridGap);
    const int left = room * 4 / 11;
    return {left, room - left};
}
} // namespace

MembershipSummaryGrid::MembershipSummaryGrid(QWidget* current, QWidget* stats, QWidget* parent)
    : QWidget(parent), _current(current), _stats(stats) {
    setObjectName(u"membershipSummaryGrid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The parent layout asks for a height matching the width only if the size policy carries this
    // flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _current->setParent(this);
    _stats->setParent(this);
    // setParent hides a widget, so each card has to be shown again.
    _current->show();
    _stats->show();
}

// The new card must not be null. The grid takes it over as a child and disposes of the old one.
void MembershipSummaryGrid::setCurrent(QWidget* current) {
    if (_current) {
        // deleteLater waits for the event loop, so the old card is hidden now to keep it from
        // showing together with its successor.
        _current->hide();
        _current->deleteLater();
    }
    _current = current;
    _current->setParent(this);
    _current->show();
    updateGeometry();
    _place();
}

int MembershipSummaryGrid::heightForWidth(int width) const {
    if (width >= kSideBySideWidth) {
        const auto [left, right] = splitWidths(width);
        // Side by side, the taller card decides. A card without a height-for-width rule returns
        // -1, and its size hint is used instead.
        return std::max(_current->heightForWidth(left) > 0 ? _current->heightForWidth(left)
                                                           : _current->sizeHint().height(),
                        _stats->heightForWidth(right) > 0 ? _stats->heightForWidth(right)
                                                          : _stats->sizeHint().height());
    }
    const int a =
        _current->heightForWidth(width) > 0 ? _current->heightForWidth(width) : _current->sizeHint().height();
    const int b =
        _stats->heightForWidth(width) > 0 ? _stats->heightForWidth(width) : _stats->sizeHint().height();
    // Stacked cards of 200 and 300 px need 200 + 12 + 300 = 512 px.
    return a + kGridGap + b;
}

QSize MembershipSummaryGrid::sizeHint() const {
    return {900, heightForWidth(900)};
}

QSize MembershipSummaryGrid::minimumSizeHint() const {
    // The height is worked out for the actual width, so a wide grid does not demand the larger
    // height that stacking at 300 px would need.
    return {300, heightForWidth(std::max(300, width()))};
}

bool MembershipSummaryGrid::event(QEvent* event) {
    // The cards are placed by hand: a change of their size hints lays them out again.
    if (event->type() == QEvent::LayoutRequest) {
        // The parent must learn of the new height as well; if it then resizes the grid,
        // resizeEvent places the cards once more.
        updateGeometry();
        _place();
        return true;
    }
    return QWidget::event(event);
}

void MembershipSummaryGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void MembershipSummaryGrid::_place() {
    const int w = width();
    if (w >= kSideBySideWidth) {
        const auto [left, right] = splitWidths(w);
        const int h = height();
        // Both cards get the grid's full height, so their lower edges line up even when one needs
        // less.
        _current->setGeometry(0, 0, left, h);
        _stats->setGeometry(left + kGridGap, 0, right, h);
    } else {
        const int a =
            _current->heightForWidth(w) > 0 ? _current->heightForWidth(w) : _current->sizeHint().height();
        const int b = _stats->heightForWidth(w) > 0 ? _stats->heightForWidth(w) : _stats->sizeHint().height();
        _current->setGeometry(0, 0, w, a);
        _stats->setGeometry(0, a + kGridGap, w, b);
    }
}

} // namespace tidewick::panes
