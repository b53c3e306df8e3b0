/*
 * Draws the icons as vector strokes, turns them into pixmaps for QIcon, and keeps buttons' icons
 * in step with the theme. A request to icon() is answered from a process-wide cache or rendered at
 * several pixel ratios; each rendering maps the target onto a 24 × 24 grid and then takes either
 * the fillable outline set or the line set. setThemedIcon leaves its ingredients on the button as
 * properties, and refreshThemedIcons reads them back to colour the icon again. The cache has no
 * lock, so all of this belongs on the GUI thread.
 */
#include "ui/kit/icons.h"

#include "ui/kit/icon_shapes.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace tidewick::ui {

// Changes the painter for good, so the caller has to save and restore it around the drawing. The
// pen width is in grid units and grows with the target: 1.9 comes out as 3.8 px in a 48 px square.
// The round cap is also what turns the drawPoint calls of the icons into round dots.
void beginIconGrid(QPainter* p, const QRectF& rect, const QColor& color, qreal width) {
    p->setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling, so the corner is taken in the caller's units and not
    // multiplied by the scale.
    p->translate(rect.topLeft());
    p->scale(rect.width() / 24.0, rect.height() / 24.0);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
}

QIcon iconAtScales(int size, const std::function<void(QPainter*, const QRectF&)>& paint,
                   qreal disabledOpacity) {
    // 1× and 2×, and the screen's own ratio where it is another (125 %, 150 % …), so that no
    // pixmap is scaled on the way to the screen.
    QList<qreal> scales{1.0, 2.0};
    // Without an application object the ratio counts as 1.0, which the list already holds. A ratio
    // of 1.0 or 2.0 adds nothing either, so no size is rendered twice.
    if (const qreal screen = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; !scales.contains(screen)) {
        scales.append(screen);
    }
    QIcon result;
    for (const qreal scale : std::as_const(scales)) {
        // The pixmap is sized in device pixels while the paint callback works in logical ones:
        // size 24 at a ratio of 1.5 makes a 36 px pixmap that is still painted as 24 × 24.
        const int side = qRound(size * scale);
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined contents, so it is cleared before strokes are laid over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRectF(0, 0, size, size));
        // Painting has to end before the pixmap is copied into the icon or read for the faded
        // version.
        painter.end();
        result.addPixmap(pixmap, QIcon::Normal);
        // With an opacity of zero or less no disabled pixmap is added, and QIcon derives one from
        // the normal pixmap when it needs it.
        if (disabledOpacity > 0) {
            // Same device size and same ratio as the source, so drawing at (0, 0) copies pixel for
            // pixel and changes nothing but the opacity.
            QPixmap faded(pixmap.size());
            faded.setDevicePixelRatio(scale);
            faded.fill(Qt::transparent);
            QPainter fade(&faded);
            fade.setOpacity(disabledOpacity);
            fade.drawPixmap(0, 0, pixmap);
            fade.end();
            result.addPixmap(faded, QIcon::Disabled);
        }
    }
    return result;
}

using namespace detail;

namespace {

// The icons drawn as outlines that a solid form can fill (those of the navigation and the shell's
// tool buttons) take a slightly finer pen.
constexpr qreal kOutlinePen = 1.9;

// Decides which of the two painters gets the icon, so this list and the cases of paintOutline have
// to agree. An icon named here without a case there falls into the empty default and comes out
// blank.
bool isOutline(Icon icon) {
    switch (icon) {
    case Icon::Home:
    case Icon::Mail:
    case Icon::SendToMobile:
    case Icon::Receipt:
    case Icon::Feedback:
    case Icon::Help:
    case Icon::Download:
    case Icon::Premium:
    case Icon::LinkOff:
    case Icon::BellAlert:
    case Icon::Paste:
    case Icon::Keyboard:
    case Icon::BellOff:
        return true;
    default:
        return false;
    }
}

// The outline icons: the outline is a path, drawn with the pen and, when filled, filled; the inner
// details then take the cut-out pen.
void paintOutline(QPainter* p, Icon icon, const QColor& color, bool filled, const QColor& cutout) {
    // Expects the pen that beginIconGrid has set; the copy lets the cases return to it after
    // working with the cut-out pen.
    const QPen pen = p->pen();
    QPen cutPen = pen;
    cutPen.setColor(cutout);
    // Draws the main form and leaves the painter ready for the details inside it: no brush, and
    // the cut-out pen if the form was filled, since details in the icon's own colour would vanish
    // in it. A case that goes on to draw outside the form must put the plain pen back first.
    const auto shape = [&](const QPainterPath& path) {
        p->setPen(pen);
        p->setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
        p->drawPath(path);
        p->setBrush(Qt::NoBrush);
        p->setPen(filled ? cutPen : pen);
    };
    switch (icon) {
    case Icon::Home:
        shape(houseOutline());
        p->drawPolyline(QPolygonF({QPointF(10, 20), QPointF(10, 14.5), QPointF(14, 14.5), QPointF(14, 20)}));
        break;
    case Icon::Mail: {
        QPainterPath box;
        box.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        shape(box);
        p->drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 12.5), QPointF(20, 7)}));
        break;
    }
    case Icon::SendToMobile: {
        QPainterPath phone;
        phone.addRoundedRect(QRectF(11.5, 2.5, 9, 19), 2, 2);
        shape(phone);
        p->drawLine(QPointF(14.5, 18.5), QPointF(17.5, 18.5));
        // The arrow ends at x = 9, left of the phone that starts at 11.5, so it needs the icon's
        // colour even when the phone is filled.
        p->setPen(pen);
        p->drawLine(QPointF(2.5, 12), QPointF(9, 12));
        p->drawPolyline(QPolygonF({QPointF(6, 9), QPointF(9, 12), QPointF(6, 15)}));
        break;
    }
    case Icon::Receipt:
        shape(receiptPath());
        for (const double y : {7.0, 11.0, 15.0}) {
            p->drawLine(QPointF(8.5, y), QPointF(15.5, y));
        }
        break;
    case Icon::Feedback:
        shape(bubblePath());
        p->drawLine(QPointF(12, 6.8), QPointF(12, 10.6));
        p->drawPoint(QPointF(12, 13.6));
        break;
    case Icon::Help: {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 9.5, 9.5);
        shape(circle);
        QPainterPath q;
        q.moveTo(9.3, 9.4);
        q.cubicTo(9.3, 7.6, 10.6, 6.6, 12.1, 6.6);
        q.cubicTo(13.7, 6.6, 14.9, 7.7, 14.9, 9.1);
        q.cubicTo(14.9, 10.9, 12.2, 11.3, 12.2, 13.4);
        // The curve is open, and a brush would fill the area between its ends; it stays a stroke
        // because shape() has cleared the brush.
        p->drawPath(q);
        p->drawPoint(QPointF(12.2, 16.8));
        break;
    }
    case Icon::Download:
        // The plain arrow is made of strokes and has no outline to fill, so the filled look is a
        // polygon of its own and does not go through shape(). It is drawn without a pen to keep
        // its exact size, and the pen is then put back for the base line that both looks share.
        if (filled) {
            p->setPen(Qt::NoPen);
            p->setBrush(color);
            p->drawPolygon(QPolygonF({QPointF(9.5, 3), QPointF(14.5, 3), QPointF(14.5, 10), QPointF(18.5, 10),
                                      QPointF(12, 16.5), QPointF(5.5, 10), QPointF(9.5, 10)}));
            p->setBrush(Qt::NoBrush);
            p->setPen(pen);
        } else {
            p->drawLine(QPointF(12, 3.5), QPointF(12, 15));
            p->drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        }
        p->drawLine(QPointF(4.5, 20), QPointF(19.5, 20));
        break;
    case Icon::Premium:
        shape(rosettePath());
        p->drawPolyline(QPolygonF({QPointF(8.3, 12.2), QPointF(10.9, 14.8), QPointF(15.8, 9.6)}));
        break;
    case Icon::LinkOff:
        // The two half circles open towards each other: this one runs from 90 to 270 degrees, the
        // other from -90 to 90. There is no closed form here, so the filled flag changes nothing.
        p->drawArc(QRectF(2.5, 8, 8, 8), 90 * 16, 180 * 16);
        p->drawLine(QPointF(6.5, 8), QPointF(9, 8));
        p->drawLine(QPointF(6.5, 16), QPointF(9, 16));
        p->drawArc(QRectF(13.5, 8, 8, 8), -90 * 16, 180 * 16);
        p->drawLine(QPointF(17.5, 8), QPointF(15, 8));
        p->drawLine(QPointF(17.5, 16), QPointF(15, 16));
        p->drawLine(QPointF(8.5, 12), QPointF(10, 12));
        p->drawLine(QPointF(14, 12), QPointF(15.5, 12));
        p->drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    case Icon::BellAlert:
        shape(bellPath());
        // The clapper at y = 21 and the sound arcs lie outside the bell, so they take the plain
        // pen.
        p->setPen(pen);
        p->drawLine(QPointF(10.5, 21), QPointF(13.5, 21));
        // Mirror images about x = 12: 110 to 190 degrees on the left answers -10 to 70 on the
        // right.
        p->drawArc(QRectF(1.5, 4, 6, 10), 110 * 16, 80 * 16);
        p->drawArc(QRectF(16.5, 4, 6, 10), -10 * 16, 80 * 16);
        break;
    case Icon::Paste: {
        QPainterPath board;
        board.addRoundedRect(QRectF(5, 4, 14, 17.5), 2, 2);
        shape(board);
        p->drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
        p->drawLine(QPointF(8.5, 15), QPointF(13.5, 15));
        // The clip on top.
        p->setPen(pen);
        p->setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
        p->drawRoundedRect(QRectF(9, 2.5, 6, 3.5), 1, 1);
        p->setBrush(Qt::NoBrush);
        break;
    }
    case Icon::Keyboard: {
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 6, 19, 12.5), 2, 2);
        shape(body);
        for (const qreal y : {9.5, 12.5}) {
            // Steps of 3 from 6 to 18 give five keys per row; these values are exact in floating
            // point, so the last key at 18 is not lost.
            for (qreal x = 6; x <= 18; x += 3) {
                p->drawPoint(QPointF(x, y));
            }
        }
        p->drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
        break;
    }
    case Icon::BellOff:
        shape(bellPath());
        p->setPen(pen);
        p->drawLine(QPointF(10.5, 21), QPointF(13.5, 21));
        p->drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    default:
        break;
    }
}

// The line icons.
void paintLines(QPainter* p, Icon icon, const QColor& color, bool filled, const QColor& cutout) {
    // Cases start with the pen from beginIconGrid and no brush. Many leave a brush or pen behind
    // after their last shape, which is harmless because paintIcon restores the painter; within a
    // case the order still counts.
    QPen pen = p->pen();
    switch (icon) {
    case Icon::Copy:
        p->drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p->drawPolyline(QPolygonF({QPointF(16, 5), QPointF(16, 4.5), QPointF(15, 3), QPointF(5.5, 3),
                                   QPointF(4, 4.5), QPointF(4, 15), QPointF(5, 16), QPointF(5.5, 16)}));
        break;
    case Icon::Check:
        p->drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case Icon::Refresh:
        drawCircularArrows(p, false);
        break;
    case Icon::Update:
        drawCircularArrows(p, true);
        p->setBrush(color);
        // The dot needs the brush because the arrows before it are strokes only.
        p->drawEllipse(QPointF(12, 12), 1.4, 1.4);
        break;
    case Icon::Send:
        p->drawPolygon(QPolygonF({QPointF(21, 3), QPointF(3, 10.5), QPointF(10.5, 13.5), QPointF(13.5, 21)}));
        p->drawLine(QPointF(21, 3), QPointF(10.5, 13.5));
        break;
    case Icon::Upload:
        drawTray(p);
        p->drawLine(QPointF(12, 15), QPointF(12, 4));
        p->drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
        break;
    case Icon::OpenInNew:
        p->drawPolyline(QPolygonF({QPointF(11, 4), QPointF(5.5, 4), QPointF(4, 5.5), QPointF(4, 18.5),
                                   QPointF(5.5, 20), QPointF(18.5, 20), QPointF(20, 18.5), QPointF(20, 13)}));
        p->drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
        p->drawLine(QPointF(20, 4), QPointF(11, 13));
        break;
    case Icon::Link:
        p->save();
        // The chain is laid out flat around the origin, one link from -10 to 0 and one from 0 to
        // 10, with a bar from -4 to 4 joining them. Moving the origin to the centre and turning by
        // -45 degrees makes it run from lower left to upper right.
        p->translate(12, 12);
        p->rotate(-45);
        p->drawRoundedRect(QRectF(-10, -3.5, 10, 7), 3.5, 3.5);
        p->drawRoundedRect(QRectF(0, -3.5, 10, 7), 3.5, 3.5);
        p->drawLine(QPointF(-4, 0), QPointF(4, 0));
        p->restore();
        break;
    case Icon::Delete:
        p->drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p->drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6.5)}));
        p->drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p->drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        p->drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case Icon::Sweep:
        p->drawLine(QPointF(19.5, 3), QPointF(12.5, 11));
        p->drawPolygon(QPolygonF({QPointF(10, 9.5), QPointF(15, 14), QPointF(11, 21), QPointF(3, 14)}));
        p->drawLine(QPointF(7, 17.5), QPointF(9.5, 15));
        p->drawLine(QPointF(5, 15.5), QPointF(7.5, 13));
        break;
    case Icon::Back:
        p->drawLine(QPointF(20, 12), QPointF(4.5, 12));
        p->drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
        break;
    case Icon::ChevronLeft:
        p->drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case Icon::ChevronRight:
        p->drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case Icon::Cross:
        p->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case Icon::MailUnread:
        p->drawRoundedRect(QRectF(3, 6, 15, 13), 2, 2);
        p->drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(10.5, 13), QPointF(17.5, 7.5)}));
        p->setBrush(color);
        // Centred just outside the envelope's top right corner, so the filled dot overlaps that
        // corner.
        p->drawEllipse(QPointF(19, 5.5), 2.4, 2.4);
        break;
    case Icon::Inbox: {
        QPainterPath path;
        path.moveTo(3, 13);
        path.lineTo(6, 5);
        path.lineTo(18, 5);
        path.lineTo(21, 13);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        p->drawPath(path);
        // Begins and ends at (3, 13) and (21, 13), the points where the sloping sides meet the
        // lower box, so the lip joins the outline without a gap.
        p->drawPolyline(QPolygonF({QPointF(3, 13), QPointF(8, 13), QPointF(9.5, 15.5), QPointF(14.5, 15.5),
                                   QPointF(16, 13), QPointF(21, 13)}));
        break;
    }
    case Icon::List:
        for (const int y : {6, 12, 18}) {
            p->drawPoint(QPointF(4.5, y));
            p->drawLine(QPointF(8.5, y), QPointF(20, y));
        }
        break;
    case Icon::File: {
        QPainterPath sheet;
        sheet.moveTo(14, 3);
        sheet.lineTo(6.5, 3);
        sheet.quadTo(5, 3, 5, 4.5);
        sheet.lineTo(5, 19.5);
        sheet.quadTo(5, 21, 6.5, 21);
        sheet.lineTo(17.5, 21);
        sheet.quadTo(19, 21, 19, 19.5);
        sheet.lineTo(19, 8);
        // Closing runs from (19, 8) straight to (14, 3), which cuts off the top right corner; the
        // polyline that follows adds the folded flap along that cut.
        sheet.closeSubpath();
        p->drawPath(sheet);
        p->drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        break;
    }
    case Icon::TextDoc:
        p->drawRoundedRect(QRectF(4.5, 3, 15, 18), 2, 2);
        p->drawLine(QPointF(8, 8), QPointF(16, 8));
        p->drawLine(QPointF(8, 12), QPointF(16, 12));
        p->drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    case Icon::Server:
        p->drawRoundedRect(QRectF(3.5, 4, 17, 7), 2, 2);
        p->drawRoundedRect(QRectF(3.5, 13, 17, 7), 2, 2);
        p->drawPoint(QPointF(7.5, 7.5));
        p->drawPoint(QPointF(7.5, 16.5));
        p->drawLine(QPointF(11, 7.5), QPointF(16.5, 7.5));
        p->drawLine(QPointF(11, 16.5), QPointF(16.5, 16.5));
        break;
    case Icon::Desktop:
        p->drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        p->drawLine(QPointF(12, 16), QPointF(12, 20));
        p->drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    case Icon::Smartphone:
        p->drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        p->drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case Icon::Terminal:
        p->drawRoundedRect(QRectF(2.5, 4, 19, 16), 2.5, 2.5);
        p->drawPolyline(QPolygonF({QPointF(6.5, 9), QPointF(9.5, 12), QPointF(6.5, 15)}));
        p->drawLine(QPointF(12, 15.5), QPointF(17, 15.5));
        break;
    case Icon::Fingerprint:
        pen.setWidthF(1.7);
        p->setPen(pen);
        for (const double r : {3.0, 6.0, 9.0}) {
            // Three arcs around (12, 13), drawn clockwise over the top because the span is
            // negative. They get shorter as they widen: radius 3 starts at 197 degrees and spans
            // 202, radius 6 starts at 194 and spans 184, radius 9 starts at 191 and spans 166.
            p->drawArc(QRectF(12 - r, 13 - r, 2 * r, 2 * r), 200 * 16 - int(r) * 16,
                       -(220 - int(r) * 6) * 16);
        }
        p->drawLine(QPointF(12, 12), QPointF(12, 17));
        break;
    case Icon::Bolt:
        p->drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(5, 13.5), QPointF(11.5, 13.5),
                                  QPointF(10.5, 21.5), QPointF(19, 10.5), QPointF(12.5, 10.5)}));
        break;
    case Icon::Support:
        // Runs clockwise from 200 to -20 degrees, over the top, so its ends come down at the two
        // ear pieces.
        p->drawArc(QRectF(4.5, 4, 15, 15), 200 * 16, -220 * 16);
        p->drawRoundedRect(QRectF(3.5, 11, 3.5, 6), 1.5, 1.5);
        p->drawRoundedRect(QRectF(17, 11, 3.5, 6), 1.5, 1.5);
        p->drawPolyline(
            QPolygonF({QPointF(18.8, 17), QPointF(18.8, 19), QPointF(16, 20.5), QPointF(13, 20.5)}));
        p->drawEllipse(QPointF(12, 11.5), 3, 3.2);
        break;
    case Icon::Clock:
        drawRing(p);
        p->drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case Icon::History:
        // Goes clockwise from 160 degrees and stops 40 degrees short of a full turn, which leaves
        // a gap on the left. The arrow head near the start of the arc points down into that gap.
        p->drawArc(QRectF(3.5, 3.5, 17, 17), 160 * 16, -320 * 16);
        drawArrowHead(p, QPointF(3.7, 10), 80, 3.2);
        p->drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
        break;
    case Icon::Calendar:
        drawCalendar(p);
        break;
    case Icon::Today:
        drawCalendar(p);
        p->setBrush(color);
        p->drawRect(QRectF(13, 13.5, 3.5, 3.5));
        break;
    case Icon::Sun:
        p->drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // Eight rays 45 degrees apart, each from radius 7 to 9.5, clear of the disc of radius
            // 4; the first runs from (19, 12) to (21.5, 12).
            const double a = i * std::numbers::pi / 4.0;
            p->drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                        QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
        }
        break;
    case Icon::Moon: {
        QPainterPath path;
        path.moveTo(20, 14.5);
        // Sweeps 250 degrees clockwise, from the lower right through the bottom and the left to
        // the top at (12, 3). The curve after it bends back to the starting point and forms the
        // inner edge of the crescent.
        path.arcTo(QRectF(3, 3, 18, 18), -20, -250);
        path.cubicTo(QPointF(6, 11), QPointF(13, 19), QPointF(20, 14.5));
        p->drawPath(path);
        break;
    }
    case Icon::Auto: {
        drawRing(p);
        QPainterPath half;
        half.moveTo(12, 3);
        // Sweeps clockwise from the top to the bottom, so the half that gets filled is the right
        // one, closed by a straight line down the middle.
        half.arcTo(QRectF(3, 3, 18, 18), 90, -180);
        half.closeSubpath();
        p->setBrush(color);
        p->drawPath(half);
        break;
    }
    case Icon::FilterOff:
        p->drawPolyline(QPolygonF({QPointF(8, 4), QPointF(20, 4), QPointF(14.5, 11.5), QPointF(14.5, 16)}));
        p->drawPolyline(QPolygonF({QPointF(4, 4), QPointF(9.5, 11.5), QPointF(9.5, 20), QPointF(14.5, 17)}));
        p->drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case Icon::Info:
        drawRing(p);
        p->drawLine(QPointF(12, 11), QPointF(12, 17));
        p->drawPoint(QPointF(12, 7.3));
        break;
    case Icon::Error:
        // The one icon of this group that heeds the filled flag. The brush serves the disc alone,
        // and the pen then changes to the cut-out colour so that the exclamation mark stands out
        // from it.
        if (filled) {
            p->setBrush(color);
            drawRing(p);
            p->setBrush(Qt::NoBrush);
            pen.setColor(cutout);
            p->setPen(pen);
        } else {
            drawRing(p);
        }
        p->drawLine(QPointF(12, 7), QPointF(12, 13));
        p->drawPoint(QPointF(12, 16.8));
        break;
    case Icon::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21, 19.5);
        triangle.lineTo(3, 19.5);
        triangle.closeSubpath();
        p->drawPath(triangle);
        p->drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        p->drawPoint(QPointF(12, 16.8));
        break;
    }
    case Icon::CheckCircle:
        drawRing(p);
        p->drawPolyline(QPolygonF({QPointF(8, 12.3), QPointF(10.8, 15), QPointF(16.2, 9.3)}));
        break;
    case Icon::Dot:
        // Without a pen the dot is exactly 7 units across; a stroke would widen it.
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawEllipse(QPointF(12, 12), 3.5, 3.5);
        break;
    default:
        break;
    }
}

} // namespace

void paintIcon(QPainter* p, Icon icon, const QRectF& rect, const QColor& color, bool filled,
               const QColor& cutout) {
    // Both branches move, scale and restyle the painter, and the restore hands it back to the
    // caller as it was, so several icons can be painted in a row.
    p->save();
    if (isOutline(icon)) {
        beginIconGrid(p, rect, color, kOutlinePen);
        paintOutline(p, icon, color, filled, cutout);
    } else {
        beginIconGrid(p, rect, color);
        paintLines(p, icon, color, filled, cutout);
    }
    p->restore();
}

namespace {

// Holds what icon() lets vary in the rendered pixmaps. The screen ratio is part of it because
// iconAtScales renders an extra pixmap for that ratio, so an icon cached under another ratio would
// lack it. A new parameter that affects the drawing has to be added here, or callers would get an
// icon drawn for other settings.
struct IconKey {
    Icon icon;
    QRgb color;
    int size;
    qreal screen;
    qreal disabledOpacity;
    bool operator==(const IconKey&) const = default;
};

// Sits in the same namespace as IconKey so that QHash finds it. It uses the fields that the
// comparison uses, so equal keys hash alike.
size_t qHash(const IconKey& k, size_t seed = 0) {
    return qHashMulti(seed, int(k.icon), k.color, k.size, k.screen, k.disabledOpacity);
}

} // namespace

// Returns a shared copy of the cached icon and draws only on a miss. The cache is allocated once
// and not freed, so its pixmaps are not destroyed during static destruction, after the application
// object has gone.
QIcon icon(Icon icon, const QColor& color, int size, qreal disabledOpacity) {
    // A few dozen icons in two themes; a screen change may add another ratio's worth.
    static auto* cache = new QHash<IconKey, QIcon>;
    constexpr qsizetype kMaxIcons = 512;
    const IconKey key{icon, color.rgba(), size, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0, disabledOpacity};
    if (const auto found = cache->constFind(key); found != cache->cend()) {
        return *found;
    }
    if (cache->size() >= kMaxIcons) {
        // Empties the whole cache instead of picking entries to drop: with 512 icons stored, the
        // next new one starts it afresh. Icons already set on buttons stay intact, since each
        // QIcon shares ownership of its data.
        cache->clear();
    }
    const QIcon drawn = iconAtScales(
        size, [&](QPainter* p, const QRectF& r) { paintIcon(p, icon, r, color); }, disabledOpacity);
    cache->insert(key, drawn);
    return drawn;
}

// Takes the tone and not a finished colour, because the tone can be resolved again for the button
// after a theme change. The three properties are what refreshThemedIcons needs, and a second call
// on the same button replaces them.
void setThemedIcon(QAbstractButton* button, Icon icon, ToneColor color, int size) {
    button->setProperty("twPaneIcon", static_cast<int>(icon));
    button->setProperty("twPaneIconSize", size);
    button->setProperty("twPaneIconColor", QVariant::fromValue(color));
    // The parameter hides the function of the same name, hence the qualified call.
    button->setIcon(ui::icon(icon, color.resolve(button), size));
}

void refreshThemedIcons(QWidget* root) {
    // Searches all levels below root but not root itself, so a button passed as root keeps its
    // icon.
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        const QVariant stored = button->property("twPaneIcon");
        // Buttons that never went through setThemedIcon have no such property and are left alone.
        if (stored.isValid()) {
            const auto color = button->property("twPaneIconColor").value<ToneColor>();
            // Goes through the cache as well, so returning to an earlier theme can reuse the icons
            // drawn for it.
            button->setIcon(ui::icon(static_cast<Icon>(stored.toInt()), color.resolve(button),
                                     button->property("twPaneIconSize").toInt()));
        }
    }
}

} // namespace tidewick::ui
