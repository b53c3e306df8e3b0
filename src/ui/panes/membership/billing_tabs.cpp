/*
 * Draws a pill split into two halves for monthly and yearly billing and reports which half was
 * clicked. The selected cycle is fixed at construction: a click just emits cycleChosen, and the
 * owner shows the new choice by building a new control. Painting and hit testing both use
 * segmentRect, so what is drawn and what reacts to the mouse stay the same area.
 */
#include "ui/panes/membership/billing_tabs.h"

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

// ---- BillingTabs ----

BillingTabs::BillingTabs(const QString& cycle, bool highlighted, QWidget* parent)
    : QWidget(parent), _cycle(cycle == u"yearly" ? u"yearly"_s : u"monthly"_s), _highlighted(highlighted) {
    // The initialiser above has reduced the cycle to two values: anything other than yearly counts
    // as monthly, so painting can rely on one segment being selected.
    setObjectName(u"billingTabs"_s);
    setCursor(Qt::PointingHandCursor);
    // The height stays at the 32 of the size hint, while the width grows with the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BillingTabs::sizeHint() const {
    return {160, 32};
}

// The second segment takes the rest of an odd width: at 161 the first covers 80 pixels and the
// second 81, without gap or overlap. An index other than 0 means the second.
QRect BillingTabs::segmentRect(int index) const {
    const int half = width() / 2;
    return index == 0 ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

// The default handler ignores a press and lets it go to the parent; accepting it here makes the
// release arrive at this widget.
void BillingTabs::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void BillingTabs::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The place of the release decides, not that of the press. Outside both segments the string
    // stays empty and nothing is emitted; a click on the segment already selected is emitted as
    // well.
    const QString chosen = segmentRect(0).contains(at)   ? u"monthly"_s
                           : segmentRect(1).contains(at) ? u"yearly"_s
                                                         : QString();
    if (!chosen.isEmpty()) {
        emit cycleChosen(chosen);
    }
}

void BillingTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TidewickTokens t = TidewickTokens::of(this);
    const QColor h = highlightFor(this);
    const int selected = _cycle == u"yearly" ? 1 : 0;
    // Inset by half a pixel so that the one pixel outline lies fully inside the widget. At 160 by
    // 32 the box is 159 by 31 and the radius 15.5, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(box, r, r);
    // Clips the square segment fills to the rounded shape.
    painter.setClipPath(outline);
    QFont font = ui::paneFont(FontSize::Small, QFont::DemiBold);
    painter.setFont(font);
    for (int i = 0; i < 2; ++i) {
        const QRectF seg = QRectF(segmentRect(i));
        const bool on = i == selected;
        QColor fill = Qt::transparent;
        QColor text = t.textPrimary;
        if (_highlighted) {
            fill = on ? h : QColor(Qt::transparent);
            text = on ? t.tones.onAccent : h;
        } else if (on) {
            fill = withOpacity(t.accent, 0.15);
            text = t.accent;
        }
        painter.fillRect(seg, fill);
        painter.setPen(text);
        QRectF label = seg;
        if (on) {
            // Moves the centred text right by 7 to make room for the check mark.
            label.adjust(14, 0, 0, 0);
        }
        painter.drawText(label, Qt::AlignCenter, i == 0 ? u"月付"_s : u"年付"_s);
        if (on) {
            const QFontMetricsF m(font);
            const double textWidth = m.horizontalAdvance(i == 0 ? u"月付"_s : u"年付"_s);
            // The 16 is the icon's 14 plus a gap of 2. In a left segment 80 wide the label centre
            // is 47; with text 24 wide the icon starts at 19, ends at 33, and the text begins at
            // 35.
            const double x = label.center().x() - textWidth / 2 - 16;
            ui::paintIcon(&painter, ui::Icon::Check, QRectF(x, seg.center().y() - 7, 14, 14), text);
        }
    }
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    const QColor line = _highlighted ? h : t.border;
    painter.setPen(QPen(line, 1));
    painter.drawLine(QPointF(width() / 2.0, 0), QPointF(width() / 2.0, height()));
    if (_highlighted) {
        // Outline H around the selected segment, H at 55 % around the other.
        painter.setPen(QPen(withOpacity(h, 0.55), 1));
        painter.drawRoundedRect(box, r, r);
        painter.setPen(QPen(h, 1));
        // The save and restore pair confines the clip to this one stroke, which goes over the
        // fainter outline on the selected half.
        painter.save();
        painter.setClipRect(segmentRect(selected));
        painter.drawRoundedRect(box, r, r);
        painter.restore();
    } else {
        painter.setPen(QPen(t.border, 1));
        painter.drawRoundedRect(box, r, r);
    }
}

} // namespace tidewick::panes
