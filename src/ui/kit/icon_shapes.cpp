/*
 * Supplies the pieces that several icons have in common, in coordinates of a 24 × 24 grid that the
 * caller has already mapped onto the target. Functions that take a painter draw at once with
 * whatever pen and brush are set; the others return closed paths, so that the caller decides
 * between outlining and filling.
 */
#include "ui/kit/icon_shapes.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace tidewick::ui::detail {

void drawRing(QPainter* p) {
    p->drawEllipse(QPointF(12, 12), 9, 9);
}

// The angle is the direction the arrow points, with y growing downwards: 0 is right, 90 is down.
// Each barb runs back from the tip, 0.7 radians (about 40 degrees) off the axis; a tip at (12, 12)
// with angle 0 and size 3 has barbs ending near (9.7, 13.9) and (9.7, 10.1).
void drawArrowHead(QPainter* p, QPointF tip, double angleDeg, double size) {
    const double a = qDegreesToRadians(angleDeg);
    const QPointF back1(tip.x() - size * std::cos(a - 0.7), tip.y() - size * std::sin(a - 0.7));
    const QPointF back2(tip.x() - size * std::cos(a + 0.7), tip.y() - size * std::sin(a + 0.7));
    p->drawPolyline(QPolygonF({back1, tip, back2}));
}

void drawCalendar(QPainter* p) {
    p->drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
    p->drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
    p->drawLine(QPointF(8, 3), QPointF(8, 7));
    p->drawLine(QPointF(16, 3), QPointF(16, 7));
}

void drawTray(QPainter* p) {
    p->drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
}

void drawCircularArrows(QPainter* p, bool twoArrows) {
    const QRectF ring(4.5, 4.5, 15, 15);
    if (twoArrows) {
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. These two
        // cover 20 to 160 and 200 to 340 degrees, and each head sits where its arc begins.
        p->drawArc(ring, 20 * 16, 140 * 16);
        p->drawArc(ring, 200 * 16, 140 * 16);
        drawArrowHead(p, QPointF(19.2, 9.4), 100, 3.2);
        drawArrowHead(p, QPointF(4.8, 14.6), -80, 3.2);
    } else {
        p->drawArc(ring, 60 * 16, 300 * 16);
        drawArrowHead(p, QPointF(15.8, 5.6), -10, 3.4);
    }
}

QPainterPath houseOutline() {
    QPainterPath path;
    path.moveTo(4, 10);
    path.lineTo(12, 3.5);
    path.lineTo(20, 10);
    path.lineTo(20, 20);
    path.lineTo(4, 20);
    path.closeSubpath();
    return path;
}

QPainterPath bellPath() {
    QPainterPath path;
    path.moveTo(6, 17);
    path.lineTo(6, 11);
    path.cubicTo(6, 7.2, 8.6, 4.5, 12, 4.5);
    path.cubicTo(15.4, 4.5, 18, 7.2, 18, 11);
    path.lineTo(18, 17);
    path.lineTo(19.5, 18.5);
    path.lineTo(4.5, 18.5);
    path.closeSubpath();
    return path;
}

QPainterPath rosettePath() {
    QPainterPath path;
    const int points = 12;
    for (int i = 0; i < points * 2; ++i) {
        // The 24 corners lie 15 degrees apart, alternating between radius 9.5 and 8, and begin at
        // the top with (12, 2.5).
        const double angle = std::numbers::pi * i / points - std::numbers::pi / 2;
        const double r = i % 2 == 0 ? 9.5 : 8.0;
        const QPointF p(12 + r * std::cos(angle), 12 + r * std::sin(angle));
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath receiptPath() {
    QPainterPath path;
    path.moveTo(5, 2.5);
    path.lineTo(19, 2.5);
    path.lineTo(19, 21);
    // Torn lower edge.
    for (int i = 0; i < 4; ++i) {
        // Four teeth of 3.5 units lead from x = 19 to x = 5, so closing the path draws a straight
        // left edge.
        const double x = 19 - i * 3.5;
        path.lineTo(x - 1.75, 19.5);
        path.lineTo(x - 3.5, 21);
    }
    path.closeSubpath();
    return path;
}

QPainterPath bubblePath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 3.5, 18, 13.5), 2.5, 2.5);
    QPainterPath tail;
    tail.moveTo(6.5, 16);
    tail.lineTo(6.5, 21);
    tail.lineTo(11.5, 16);
    tail.closeSubpath();
    // Uniting the overlapping shapes removes the edges between box and tail, which an outline
    // would otherwise show.
    return path.united(tail);
}

} // namespace tidewick::ui::detail
