#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tidewick {

// The part of the process environment that local delivery may consult, taken once when the
// controller is built. The Windows delivery never consults it.
class DesktopEnvironment {
public:
    DesktopEnvironment() = default;
    // A snapshot of this process's environment now.
    static DesktopEnvironment current();
    static DesktopEnvironment fromEnvironment(const QProcessEnvironment& environment);

    QString clipboardBackend() const { return _clipboardBackend; } // TIDEWICK_CLIPBOARD_BACKEND, trimmed
    QString ydotoolSocket() const { return _ydotoolSocket; }       // TIDEWICK_YDOTOOL_SOCKET, trimmed
    QString display() const { return _display; }                   // DISPLAY
    QString waylandDisplay() const { return _waylandDisplay; }     // WAYLAND_DISPLAY
    QString sessionType() const { return _sessionType; }           // XDG_SESSION_TYPE

    // A Wayland session: WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland".
    bool isWaylandSession() const;
    // The session type for the run log: XDG_SESSION_TYPE, else what the display variables show.
    QString sessionTypeLabel() const;

    bool operator==(const DesktopEnvironment&) const = default;

private:
    QString _clipboardBackend;
    QString _ydotoolSocket;
    QString _display;
    QString _waylandDisplay;
    QString _sessionType;
};

} // namespace tidewick
