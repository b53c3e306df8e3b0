#pragma once

// The shapes the icons share, on their 24 × 24 grid: rings, arrow heads and the outlines of the
// house, bell, rosette, receipt and speech bubble.

#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace tidewick::ui::detail {

void drawRing(QPainter* p);
void drawArrowHead(QPainter* p, QPointF tip, double angleDeg, double size);
void drawCalendar(QPainter* p);
void drawTray(QPainter* p);
void drawCircularArrows(QPainter* p, bool twoArrows);
QPainterPath houseOutline();
QPainterPath bellPath();
QPainterPath rosettePath();
QPainterPath receiptPath();
QPainterPath bubblePath();

} // namespace tidewick::ui::detail
