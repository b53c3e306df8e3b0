/*
 * Asks a Wayland compositor over a short-lived connection which globals it announces: a registry
 * listener appends each interface name to the result's list while one round trip runs, and a
 * failure becomes error text instead.
 */
#include "platform/linux/wayland_globals.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace tidewick {

namespace {

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    static_cast<QStringList*>(data)->append(QString::fromUtf8(interface));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

} // namespace

WaylandGlobals probeWaylandGlobals(const QString& displayName) {
    WaylandGlobals result;
    const QByteArray name = displayName.toLocal8Bit();
    wl_display* display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &result.interfaces);
    // The listener runs inside this call; when it returns without error, the compositor has
    // announced the globals it had at the time of the request, so the list is complete.
    if (wl_display_roundtrip(display) < 0) {
        result.interfaces.clear();
        result.error = QString::fromLocal8Bit(std::strerror(wl_display_get_error(display)));
    } else {
        result.connected = true;
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return result;
}

} // namespace tidewick
