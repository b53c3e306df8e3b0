/*
 * Draws each PaneIcon with plain QPainter strokes in coordinates of a 24 by 24 grid, and wraps the
 * same drawing as a QIcon. paintPaneIcon has beginIconGrid prepare the painter for the target
 * rectangle and colour, then one switch case lays down the shape. paneIcon hands that function to
 * cachedIcon as the painting step, so an icon painted directly and one on a button come from the
 * same strokes. Painter state is saved before the grid is set up and restored after the switch.
 */
#include "pages/home_shell_parts/pane_icons.h"

#include "widgets/tw_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tidewick::detail {

namespace {

// The circle shared by Error and Info reaches from 3 to 21 on both axes and uses whatever pen and
// brush are current.
void drawRing(QPainter* p) {
    p->drawEllipse(QPointF(12, 12), 9, 9);
}

} // namespace

// Each case must leave by break, not return, or the final restore is skipped and the caller's
// painter keeps the grid, pen and brush. There is no default, so an enumerator added without a
// case draws nothing.
void paintPaneIcon(QPainter* p, PaneIcon icon, const QRectF& rect, const QColor& color) {
    p->save();
    beginIconGrid(p, rect, color);
    // This is a copy, taken after the grid is set up so that it has the icon's colour; changing it
    // has no effect until setPen is called again.
    QPen pen = p->pen();
    switch (icon) {
    case PaneIcon::Server:
        p->drawRoundedRect(QRectF(3.5, 4, 17, 7), 2, 2);
        p->drawRoundedRect(QRectF(3.5, 13, 17, 7), 2, 2);
        p->drawPoint(QPointF(7.5, 7.5));
        p->drawPoint(QPointF(7.5, 16.5));
        p->drawLine(QPointF(11, 7.5), QPointF(16.5, 7.5));
        p->drawLine(QPointF(11, 16.5), QPointF(16.5, 16.5));
        break;
    case PaneIcon::Desktop:
        p->drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        p->drawLine(QPointF(12, 16), QPointF(12, 20));
        p->drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    case PaneIcon::Smartphone:
        p->drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        p->drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case PaneIcon::Fingerprint: {
        pen.setWidthF(1.7);
        p->setPen(pen);
        // Three arcs around (12, 13), with angles in sixteenths of a degree and a negative span
        // running clockwise over the top. Larger rings start a little earlier and sweep less: r =
        // 3 starts at 197 degrees and spans 202, r = 9 starts at 191 and spans 166.
        for (const double r : {3.0, 6.0, 9.0}) {
            p->drawArc(QRectF(12 - r, 13 - r, 2 * r, 2 * r), 200 * 16 - int(r) * 16,
                       -(220 - int(r) * 6) * 16);
        }
        p->drawLine(QPointF(12, 12), QPointF(12, 17));
        break;
    }
    case PaneIcon::MailUnread:
        p->drawRoundedRect(QRectF(3, 6, 15, 13), 2, 2);
        p->drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(10.5, 13), QPointF(17.5, 7.5)}));
        // Set after the envelope is drawn, so that this fill goes to the dot and not to the
        // envelope.
        p->setBrush(color);
        p->drawEllipse(QPointF(19, 5.5), 2.4, 2.4);
        break;
    case PaneIcon::Receipt: {
        QPainterPath path;
        path.moveTo(6, 2.5);
        path.lineTo(18, 2.5);
        path.lineTo(18, 21.5);
        // The bottom edge zigzags between y 21.5 and 20 in steps of 2; closeSubpath later adds the
        // left edge.
        path.lineTo(16, 20);
        path.lineTo(14, 21.5);
        path.lineTo(12, 20);
        path.lineTo(10, 21.5);
        path.lineTo(8, 20);
        path.lineTo(6, 21.5);
        path.closeSubpath();
        p->drawPath(path);
        for (const double y : {7.5, 11.5, 15.5}) {
            p->drawLine(QPointF(9, y), QPointF(15, y));
        }
        break;
    }
    case PaneIcon::Bolt:
        p->drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(5, 13.5), QPointF(11.5, 13.5),
                                  QPointF(10.5, 21.5), QPointF(19, 10.5), QPointF(12.5, 10.5)}));
        break;
    case PaneIcon::Premium: {
        p->drawEllipse(QPointF(12, 9.5), 6.5, 6.5);
        p->drawPolyline(QPolygonF(
            {QPointF(8.5, 15), QPointF(7, 21.5), QPointF(12, 19), QPointF(17, 21.5), QPointF(15.5, 15)}));
        QPolygonF star;
        // Ten corners 36 degrees apart alternate between radius 3.6 and 1.5 to give five points.
        // The start at -90 degrees is the top because y grows downwards: i = 0 gives (12, 6.1).
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double r = i % 2 == 0 ? 3.6 : 1.5;
            star << QPointF(12 + r * std::cos(a), 9.7 + r * std::sin(a));
        }
        pen.setWidthF(1.2);
        p->setPen(pen);
        p->setBrush(color);
        p->drawPolygon(star);
        break;
    }
    case PaneIcon::Refresh:
        // The painter is already in grid coordinates, so the shared icon gets the whole grid as
        // its rectangle; passing rect would apply the placement twice.
        paintTwIcon(p, TwIcon::Refresh, QRectF(0, 0, 24, 24), color);
        break;
    case PaneIcon::Sweep:
        p->drawLine(QPointF(19.5, 3), QPointF(12.5, 11));
        p->drawPolygon(QPolygonF({QPointF(10, 9.5), QPointF(15, 14), QPointF(11, 21), QPointF(3, 14)}));
        p->drawLine(QPointF(7, 17.5), QPointF(9.5, 15));
        p->drawLine(QPointF(5, 15.5), QPointF(7.5, 13));
        break;
    case PaneIcon::FilterOff:
        // The funnel is two open lines, which leaves its rim open from x 4 to 8, near the start of
        // the slash.
        p->drawPolyline(QPolygonF({QPointF(8, 4), QPointF(20, 4), QPointF(14.5, 11.5), QPointF(14.5, 16)}));
        p->drawPolyline(QPolygonF({QPointF(4, 4), QPointF(9.5, 11.5), QPointF(9.5, 20), QPointF(14.5, 17)}));
        p->drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case PaneIcon::OpenInNew:
        // The frame stays open between (11, 4) and (20, 13) to make room for the arrow.
        p->drawPolyline(QPolygonF({QPointF(11, 4), QPointF(5.5, 4), QPointF(4, 5.5), QPointF(4, 18.5),
                                   QPointF(5.5, 20), QPointF(18.5, 20), QPointF(20, 18.5), QPointF(20, 13)}));
        p->drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
        p->drawLine(QPointF(20, 4), QPointF(11, 13));
        break;
    case PaneIcon::Link:
        p->save();
        // With the origin at the centre and the axes turned 45 degrees anticlockwise, both links
        // can be drawn as level shapes that meet at x = 0. The inner save and restore keep this
        // turn within the case.
        p->translate(12, 12);
        p->rotate(-45);
        p->drawRoundedRect(QRectF(-10, -3.5, 10, 7), 3.5, 3.5);
        p->drawRoundedRect(QRectF(0, -3.5, 10, 7), 3.5, 3.5);
        p->drawLine(QPointF(-4, 0), QPointF(4, 0));
        p->restore();
        break;
    case PaneIcon::Delete:
        p->drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p->drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6.5)}));
        p->drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p->drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        p->drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case PaneIcon::File:
        p->drawPolygon(QPolygonF(
            {QPointF(5, 2.5), QPointF(14, 2.5), QPointF(19, 7.5), QPointF(19, 21.5), QPointF(5, 21.5)}));
        p->drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
        p->drawLine(QPointF(8.5, 13), QPointF(15.5, 13));
        p->drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
        break;
    case PaneIcon::Error:
        drawRing(p);
        p->drawLine(QPointF(12, 7), QPointF(12, 13));
        p->drawPoint(QPointF(12, 16.8));
        break;
    case PaneIcon::Info:
        drawRing(p);
        p->drawLine(QPointF(12, 11), QPointF(12, 17));
        p->drawPoint(QPointF(12, 7.3));
        break;
    case PaneIcon::Terminal:
        p->drawRoundedRect(QRectF(2.5, 4, 19, 16), 2.5, 2.5);
        p->drawPolyline(QPolygonF({QPointF(6.5, 9), QPointF(9.5, 12), QPointF(6.5, 15)}));
        p->drawLine(QPointF(12, 15.5), QPointF(17, 15.5));
        break;
    case PaneIcon::Back:
        p->drawLine(QPointF(20, 12), QPointF(4.5, 12));
        p->drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
        break;
    }
    p->restore();
}

// The icon set is passed along with the number, since the bare int of a PaneIcon does not tell
// which enum it came from.
QIcon paneIcon(PaneIcon icon, const QColor& color, int size) {
    return cachedIcon(IconSet::Pane, int(icon), color, size,
                      [&](QPainter* p, const QRectF& r) { paintPaneIcon(p, icon, r, color); });
}

} // namespace tidewick::detail
