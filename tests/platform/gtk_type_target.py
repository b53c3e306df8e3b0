#!/usr/bin/python3
# A GTK window with a focused multi-line text view, the target of the X11 typing tests. Reports on
# stdout, one line each:
#   READY                 the text view has the keyboard focus
#   TEXT <base64 UTF-8>   the text view's text changed
# With TIDEWICK_SCREENSHOT_DIR set it saves a screenshot of itself when its text ends with "#shot".
import os
import sys

sys.dont_write_bytecode = True  # no cache files beside the sources
from gtk_target import Gdk, GLib, Gtk, report, run  # noqa: E402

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
run(window, view)
