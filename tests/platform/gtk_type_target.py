#!/usr/bin/python3
# A GTK window with a focused multi-line text view, the target of the X11 typing tests. Reports on
# stdout, one line each:
#   READY                 the text view has the keyboard focus
#   TEXT <base64 UTF-8>   the text view's text changed
# With TIDEWICK_SCREENSHOT_DIR set it saves a screenshot of itself when its text ends with "#shot".
import base64
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def report(kind, value=None):
    line = kind if value is None else kind + " " + base64.b64encode(value.encode("utf-8")).decode("ascii")
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="键入目标")
window.set_wmclass("tidewick-gtk-target", "tidewick-gtk-target")
window.set_default_size(520, 160)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()


def changed(_buffer):
    text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
    report("TEXT", text)
    folder = os.environ.get("TIDEWICK_SCREENSHOT_DIR")
    if folder and text.endswith("#shot"):
        os.makedirs(folder, exist_ok=True)
        GLib.timeout_add(200, shoot, folder)


def shoot(folder):
    gdk_window = window.get_window()
    width, height = gdk_window.get_width(), gdk_window.get_height()
    pixbuf = Gdk.pixbuf_get_from_window(gdk_window, 0, 0, width, height)
    if pixbuf:
        pixbuf.savev(os.path.join(folder, "x11_gtk_typing_target.png"), "png", [], [])
    return False


buffer.connect("changed", changed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
view.grab_focus()

ready = False


def poll():
    global ready
    if window.is_active() and view.has_focus():
        if not ready:
            ready = True
            report("READY")
        return True
    if not ready:
        window.present()
        gdk_window = window.get_window()
        if gdk_window:
            gdk_window.focus(Gdk.CURRENT_TIME)
    return True


GLib.timeout_add(20, poll)
GLib.timeout_add_seconds(120, Gtk.main_quit)  # never outlives a stuck test for long
Gtk.main()
