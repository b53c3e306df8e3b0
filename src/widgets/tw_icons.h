#pragma once

// Small line icons drawn in code, so they take any theme colour and stay sharp at any scale.

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <functional>

namespace tidewick {

enum class TwIcon {
    Copy,      // two overlapping sheets
    Check,     // a check mark
    Inbox,     // an inbox tray (empty message lists)
    List,      // lines of text (empty log lists)
    Send,      // a paper plane (empty downlink history)
    Clock,     // a clock face (history)
    Sun,       // light theme
    Moon,      // dark theme
    Auto,      // follow the system theme
    FilterOff, // a funnel, struck through (empty filtered lists)
    Refresh,   // a circular arrow
};

QIcon twIcon(TwIcon icon, const QColor& color, int size = 16);

// Sets a painter up for a line icon drawn on a 24 × 24 grid mapped onto `rect`: antialiased, a
// round 2-unit pen in `color`, no brush. Every icon set of the program draws this way; the caller
// saves and restores the painter around it.
void beginIconGrid(class QPainter* painter, const QRectF& rect, const QColor& color);
// An icon of `size` logical pixels at 1×, 2× and the screen's ratio, each drawn by `paint` into the
// rectangle given (in logical pixels). With a `disabledOpacity` above 0 the disabled state shows
// the same drawing at that opacity.
QIcon iconAtScales(int size, const std::function<void(class QPainter*, const QRectF&)>& paint,
                   qreal disabledOpacity = 0);
// The icon sets of the program, for cachedIcon.
enum class IconSet { Tw, Pane, Kit, Shell };
// iconAtScales, drawn once per set, icon, colour and size and kept (the same few icons are set
// on every new row of a list). For the GUI thread only.
QIcon cachedIcon(IconSet set, int icon, const QColor& color, int size,
                 const std::function<void(class QPainter*, const QRectF&)>& paint, qreal disabledOpacity = 0);
// Draws the icon into `rect` with the painter's current transform.
void paintTwIcon(class QPainter* painter, TwIcon icon, const QRectF& rect, const QColor& color);

} // namespace tidewick
