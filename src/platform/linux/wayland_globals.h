#pragma once

#include <QString>
#include <QStringList>

namespace tidewick {

// What a Wayland compositor offers: the interface names of its globals, or why it could not be asked.
struct WaylandGlobals {
    bool connected = false;
    QString error;          // set when not connected
    QStringList interfaces; // e.g. "wl_seat", "zwp_virtual_keyboard_manager_v1"

    bool has(const QString& interface) const { return interfaces.contains(interface); }
};

// Connects to the compositor named by displayName (a socket name under XDG_RUNTIME_DIR or an absolute
// path; "" for the default), lists its globals after one round trip, and disconnects.
WaylandGlobals probeWaylandGlobals(const QString& displayName);

} // namespace tidewick
