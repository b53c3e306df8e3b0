#pragma once

// Small line icons drawn in code, so they take any theme colour and stay sharp at any scale.

#include <QColor>
#include <QIcon>

namespace tidewick {

enum class TwIcon {
    Copy,  // two overlapping sheets
    Check, // a check mark
    Inbox, // an inbox tray (empty message lists)
    List,  // lines of text (empty log lists)
    Send,  // a paper plane (empty downlink history)
    Clock, // a clock face (history)
    Sun,   // light theme
    Moon,  // dark theme
    Auto,  // follow the system theme
    FilterOff, // a funnel, struck through (empty filtered lists)
};

QIcon twIcon(TwIcon icon, const QColor& color, int size = 16);
// Draws the icon into `rect` with the painter's current transform.
void paintTwIcon(class QPainter* painter, TwIcon icon, const QRectF& rect, const QColor& color);

} // namespace tidewick
