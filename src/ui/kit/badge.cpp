#include "ui/kit/badge.h"

#include "ui/theme/tidewick_theme.h"

#include <QPainter>

namespace tidewick::ui {

Badge::Badge(Icon icon, ToneColor color, int side, int iconSize, double radius, double tint, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color), _iconSize(iconSize), _radius(radius), _tint(tint) {
    setFixedSize(side, side);
}

void Badge::setIcon(Icon icon, ToneColor color) {
    _icon = icon;
    _color = color;
    update();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = _color.resolve(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, _tint));
    if (2 * _radius >= width()) {
        painter.drawEllipse(rect());
    } else {
        painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }
    const double offset = (width() - _iconSize) / 2.0;
    paintIcon(&painter, _icon, QRectF(offset, offset, _iconSize, _iconSize), color);
}

} // namespace tidewick::ui
