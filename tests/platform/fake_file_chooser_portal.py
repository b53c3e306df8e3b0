#!/usr/bin/python3
# A desktop portal of the test's own on the session bus (org.freedesktop.portal.Desktop) with only
# the file chooser: its version property and OpenFile, answered as the portal does, through the
# Request object's Response signal a moment after the call returned the request's path.
#
#   fake_file_chooser_portal.py <record file> <answer URI> [mute]
#
# Every call is appended to the record file as one JSON line: {"method", "parent_window", "title",
# "options"} for OpenFile, {"method": "Get", "interface", "property"} for the property. "mute" takes
# every call and never answers it, as a hung portal does. Reports READY on stdout once the name is
# owned; ends after two minutes at the latest.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
FILE_CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"
PROPERTIES = "org.freedesktop.DBus.Properties"

record_path, answer_uri = sys.argv[1], sys.argv[2]
mute = len(sys.argv) > 3 and sys.argv[3] == "mute"


def plain(value):
    """A D-Bus value as JSON: byte arrays (the portal's paths) as text without their final NUL."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "replace")
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return str(value)


def record(entry):
    with open(record_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.requests = 0

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        record({"method": "Get", "interface": str(interface), "property": str(name)})
        if mute:
            return
        if interface == FILE_CHOOSER and name == "version":
            reply(dbus.UInt32(3, variant_level=1))
        else:
            error(dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs"))

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(3)} if interface == FILE_CHOOSER else {}

    @dbus.service.method(FILE_CHOOSER, in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def OpenFile(self, parent_window, title, options, sender, reply, error):
        record({"method": "OpenFile", "parent_window": str(parent_window), "title": str(title),
                "options": plain(options)})
        if mute:
            return
        self.requests += 1
        token = str(options.get("handle_token", "t%d" % self.requests))
        caller = sender.lstrip(":").replace(".", "_")
        path = "%s/request/%s/%s" % (PORTAL_PATH, caller, token)
        request = Request(self.bus, path)
        reply(dbus.ObjectPath(path))

        # The person picks the file a moment later.
        def answer():
            request.Response(dbus.UInt32(0), {"uris": dbus.Array([answer_uri], signature="s")})
            return False

        GLib.timeout_add(300, answer)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus)
name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
print("READY", flush=True)
loop = GLib.MainLoop()
GLib.timeout_add_seconds(120, loop.quit)
loop.run()
