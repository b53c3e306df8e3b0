#pragma once

// The program's line icons, drawn in code on a 24 × 24 grid so that they take any colour and stay
// sharp at any scale. Every icon is drawn once here; the screens pick them by name.

#include "ui/kit/tone_color.h"

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <functional>

class QAbstractButton;
class QPainter;
class QWidget;

namespace tidewick::ui {

enum class Icon {
    // Actions
    Copy,         // two overlapping sheets
    Check,        // a check mark
    Refresh,      // a circular arrow
    Update,       // two arrows in a circle with a dot
    Send,         // a paper plane
    SendToMobile, // a phone with an arrow into it (solid form)
    Upload,       // an arrow up out of a tray
    Download,     // an arrow down onto a line (solid form)
    OpenInNew,    // a box with an arrow leaving it
    Link,         // two chain links
    LinkOff,      // two chain halves pulled apart, struck through
    Delete,       // a bin
    Sweep,        // a broom
    Paste,        // a clipboard with lines (solid form)
    Back,         // an arrow to the left
    ChevronLeft,
    ChevronRight,
    Cross, // an x
    // Things
    Home,        // a house (solid form)
    Mail,        // an envelope (solid form)
    MailUnread,  // an envelope with a dot
    Inbox,       // an inbox tray
    List,        // lines of text
    Receipt,     // a long receipt with a torn edge (solid form)
    Feedback,    // a speech bubble with an exclamation mark (solid form)
    File,        // a sheet with a folded corner
    TextDoc,     // lines of text on a sheet
    Server,      // a rack of two units
    Desktop,     // a monitor on a stand
    Smartphone,  // a phone with a speaker slot
    Terminal,    // a prompt in a window
    Keyboard,    // a keyboard (solid form)
    Fingerprint, // arcs of a fingerprint
    Bolt,        // a lightning bolt
    Premium,     // a rosette badge with a check (solid form)
    Support,     // a head with a headset
    Clock,       // a clock face
    History,     // a clock with a turning arrow
    Calendar,    // a calendar sheet
    Today,       // a calendar sheet with a marked day
    Sun,         // light theme
    Moon,        // dark theme
    Auto,        // follow the system theme
    FilterOff,   // a funnel, struck through
    BellAlert,   // a bell ringing (solid form)
    BellOff,     // a bell, struck through (solid form)
    // Signs
    Help,        // a question mark in a circle (solid form)
    Info,        // an "i" in a circle
    Error,       // an exclamation mark in a circle (solid form)
    Warning,     // an exclamation mark in a triangle
    CheckCircle, // a check mark in a circle
    Dot,         // a small filled dot
};

// Draws the icon into `rect` with the painter's current transform. An icon marked "solid form"
// above draws, when `filled`, as a solid shape in `color` with its inner details cut out in
// `cutout` (the navigation's selected item); the others draw their lines either way.
void paintIcon(QPainter* painter, Icon icon, const QRectF& rect, const QColor& color, bool filled = false,
               const QColor& cutout = Qt::transparent);

// Opacities of the disabled state for icon(): the panes' buttons fade their icons, the shell's
// tool buttons fade theirs further. With 0, Qt's own disabled look applies.
inline constexpr qreal kPaneIconDisabledOpacity = 0.45;
inline constexpr qreal kToolIconDisabledOpacity = 0.38;

// The icon of `size` logical pixels in `color`, drawn once per icon, colour, size and screen and
// kept (the same few icons are set on every new row of a list). With a `disabledOpacity` above 0
// the disabled state shows the same drawing at that opacity. For the GUI thread only.
QIcon icon(Icon icon, const QColor& color, int size, qreal disabledOpacity = 0);

// Gives a button an icon in a theme colour. refreshThemedIcons paints every such icon under `root`
// again in the current theme (call it on a palette or style change).
void setThemedIcon(QAbstractButton* button, Icon icon, ToneColor color, int size);
void refreshThemedIcons(QWidget* root);

// Sets a painter up for a line icon drawn on a 24 × 24 grid mapped onto `rect`: antialiased, a
// round pen of `width` grid units in `color`, no brush. The caller saves and restores the painter
// around it.
void beginIconGrid(QPainter* painter, const QRectF& rect, const QColor& color, qreal width = 2.0);
// An icon of `size` logical pixels at 1×, 2× and the screen's ratio, each drawn by `paint` into the
// rectangle given (in logical pixels). With a `disabledOpacity` above 0 the disabled state shows
// the same drawing at that opacity.
QIcon iconAtScales(int size, const std::function<void(QPainter*, const QRectF&)>& paint,
                   qreal disabledOpacity = 0);

} // namespace tidewick::ui
