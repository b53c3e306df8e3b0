/*
 * Draws line icons from shapes on a 24-unit grid and turns them into icons holding one pixmap per
 * screen ratio. twIcon goes through cachedIcon, which calls iconAtScales only when its key is not
 * in the cache yet; that in turn calls the paint function once per scale. paintTwIcon also works
 * directly on a caller's painter, since it saves and restores the painter's state.
 */
#include "widgets/tw_icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace tidewick {

void beginIconGrid(QPainter* p, const QRectF& rect, const QColor& color) {
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    // The pen is scaled with the grid: in a 16-pixel rectangle its 2 units come out as 2 × 16 /
    // 24, about 1.33 pixels. A rectangle that is not square stretches the drawing.
    p->scale(rect.width() / 24.0, rect.height() / 24.0);
    p->setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
}

QIcon iconAtScales(int size, const std::function<void(QPainter*, const QRectF&)>& paint,
                   qreal disabledOpacity) {
    // 1× and 2×, and the screen's own ratio where it is another (125 %, 150 % …), so that no
    // pixmap is scaled on the way to the screen.
    QList<qreal> scales{1.0, 2.0};
    // Without an application object the ratio counts as 1.0, which the list already holds.
    if (const qreal screen = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; !scales.contains(screen)) {
        scales.append(screen);
    }
    QIcon result;
    for (const qreal scale : std::as_const(scales)) {
        // Size 16 at ratio 1.5 gives a 24-pixel pixmap. The paint function still gets a 16 × 16
        // rectangle, because the pixmap's device pixel ratio scales the painter.
        const int side = qRound(size * scale);
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRectF(0, 0, size, size));
        // Painting has to end before the pixmap is copied into the icon and used as a source
        // below.
        painter.end();
        result.addPixmap(pixmap, QIcon::Normal);
        if (disabledOpacity > 0) {
            QPixmap faded(pixmap.size());
            faded.setDevicePixelRatio(scale);
            faded.fill(Qt::transparent);
            QPainter fade(&faded);
            // Fades the finished drawing as a whole, so that crossing strokes do not add up to
            // darker spots.
            fade.setOpacity(disabledOpacity);
            fade.drawPixmap(0, 0, pixmap);
            fade.end();
            result.addPixmap(faded, QIcon::Disabled);
        }
    }
    return result;
}

void paintTwIcon(QPainter* p, TwIcon icon, const QRectF& rect, const QColor& color) {
    p->save();
    beginIconGrid(p, rect, color);
    switch (icon) {
    case TwIcon::Copy:
        p->drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
        p->drawPolyline(QPolygonF({QPointF(16, 5), QPointF(16, 4.5), QPointF(15, 3), QPointF(5.5, 3),
                                   QPointF(4, 4.5), QPointF(4, 15), QPointF(5, 16), QPointF(5.5, 16)}));
        break;
    case TwIcon::Check:
        p->drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case TwIcon::Inbox: {
        QPainterPath path;
        path.moveTo(3, 13);
        path.lineTo(6, 5);
        path.lineTo(18, 5);
        path.lineTo(21, 13);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        p->drawPath(path);
        p->drawPolyline(QPolygonF({QPointF(3, 13), QPointF(8, 13), QPointF(9.5, 15.5), QPointF(14.5, 15.5),
                                   QPointF(16, 13), QPointF(21, 13)}));
        break;
    }
    case TwIcon::List:
        for (const int y : {6, 12, 18}) {
            // A point drawn with the round pen is a dot 2 units across.
            p->drawPoint(QPointF(4.5, y));
            p->drawLine(QPointF(8.5, y), QPointF(20, y));
        }
        break;
    case TwIcon::Send:
        p->drawPolygon(QPolygonF({QPointF(21, 3), QPointF(3, 10.5), QPointF(10.5, 13.5), QPointF(13.5, 21)}));
        p->drawLine(QPointF(21, 3), QPointF(10.5, 13.5));
        break;
    case TwIcon::Clock:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case TwIcon::Sun:
        p->drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            // Eight rays, 45 degrees apart, from radius 7 to 9.5, clear of the disc of radius 4.
            const double a = i * M_PI / 4.0;
            p->drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                        QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
        }
        break;
    case TwIcon::Moon: {
        QPainterPath path;
        path.moveTo(20, 14.5);
        // Starts 20 degrees below the three o'clock point and sweeps 250 degrees clockwise, as
        // negative angles do here. It ends at -270 degrees, the top point (12, 3), from where the
        // curve leads back to the start.
        path.arcTo(QRectF(3, 3, 18, 18), -20, -250);
        path.cubicTo(QPointF(6, 11), QPointF(13, 19), QPointF(20, 14.5));
        p->drawPath(path);
        break;
    }
    case TwIcon::Auto: {
        p->drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath half;
        half.moveTo(12, 3);
        // Runs clockwise from the top to the bottom, so closing the path encloses the right half
        // of the face.
        half.arcTo(QRectF(3, 3, 18, 18), 90, -180);
        half.closeSubpath();
        p->setBrush(color);
        p->drawPath(half);
        break;
    }
    case TwIcon::Refresh:
        // drawArc counts in sixteenths of a degree. The arc runs counter-clockwise from 60 to 350
        // degrees and leaves a 70-degree gap at the right, where the arrowhead's corner lies.
        p->drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        p->drawPolyline(QPolygonF({QPointF(19.5, 3.5), QPointF(19.5, 8.5), QPointF(14.5, 8.5)}));
        break;
    case TwIcon::FilterOff:
        p->drawPolyline(QPolygonF({QPointF(8, 4), QPointF(20, 4), QPointF(14.5, 11.5), QPointF(14.5, 16)}));
        p->drawPolyline(QPolygonF({QPointF(4, 4), QPointF(9.5, 11.5), QPointF(9.5, 20), QPointF(14.5, 17)}));
        p->drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    p->restore();
}

namespace {

// Identifies one cached icon. The paint function is not part of the key, so a given set and icon
// number must always stand for the same drawing, and anything else that changes the pixels needs a
// field here.
struct IconKey {
    IconSet set;
    int icon;
    QRgb color;
    int size;
    // Part of the key so that a changed screen ratio leads to a fresh drawing with a pixmap for
    // that ratio.
    qreal screen;
    qreal disabledOpacity;
    bool operator==(const IconKey&) const = default;
};

size_t qHash(const IconKey& k, size_t seed = 0) {
    return qHashMulti(seed, int(k.set), k.icon, k.color, k.size, k.screen, k.disabledOpacity);
}

} // namespace

QIcon cachedIcon(IconSet set, int icon, const QColor& color, int size,
                 const std::function<void(QPainter*, const QRectF&)>& paint, qreal disabledOpacity) {
    // A few dozen icons in two themes; a screen change may add another ratio's worth.
    static auto* cache = new QHash<IconKey, QIcon>;
    constexpr qsizetype kMaxIcons = 512;
    const IconKey key{
        set, icon, color.rgba(), size, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0, disabledOpacity};
    if (const auto found = cache->constFind(key); found != cache->cend()) {
        return *found;
    }
    // A full cache is emptied as a whole instead of tracking which entries are old. Icons already
    // handed out stay valid, since each QIcon shares ownership of its data.
    if (cache->size() >= kMaxIcons) {
        cache->clear();
    }
    const QIcon drawn = iconAtScales(size, paint, disabledOpacity);
    cache->insert(key, drawn);
    return drawn;
}

QIcon twIcon(TwIcon icon, const QColor& color, int size) {
    // Capturing by reference works because the function is called, if at all, before cachedIcon
    // returns; the cache keeps only the finished icon.
    return cachedIcon(IconSet::Tw, int(icon), color, size,
                      [&](QPainter* p, const QRectF& r) { paintTwIcon(p, icon, r, color); });
}

} // namespace tidewick
