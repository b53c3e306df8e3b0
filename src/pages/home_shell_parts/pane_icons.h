#pragma once

// Line icons of the home, message, log and help panes, drawn in code like the shared ones
// (widgets/tw_icons.h) so they take any colour and stay sharp at any scale.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tidewick::detail {

enum class PaneIcon {
    Server,     // a rack of two units
    Desktop,    // a monitor on a stand
    Smartphone, // a phone with a speaker slot
    Fingerprint,
    MailUnread, // an envelope with a dot
    Receipt,    // a long receipt
    Bolt,       // a lightning bolt
    Premium,    // a rosette with a star
    Refresh,    // a circular arrow
    Sweep,      // a broom
    FilterOff,  // a funnel, struck through
    OpenInNew,  // a box with an arrow leaving it
    Link,       // two chain links
    Delete,     // a bin
    File,       // a sheet with a folded corner
    Error,      // an exclamation mark in a circle
    Info,       // an "i" in a circle
    Terminal,   // a prompt in a window
    Back,       // an arrow to the left
};

void paintPaneIcon(QPainter* painter, PaneIcon icon, const QRectF& rect, const QColor& color);
QIcon paneIcon(PaneIcon icon, const QColor& color, int size = 16);

} // namespace tidewick::detail
