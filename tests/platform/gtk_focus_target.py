#!/usr/bin/python3
# A GTK window whose focused control is the one named by the first argument, published on the
# accessibility bus as GTK does for every window:
#   entry      a text entry (takes text)
#   readonly   a text entry that cannot be edited
#   button     only a button
#   many       a text entry below 300 buttons (a larger tree to search)
# Reports on stdout, one line each:
#   READY                 the control has the keyboard focus in the active window
#   TEXT <base64 UTF-8>   the entry's text changed
import base64
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def report(kind, value=None):
    line = kind if value is None else kind + " " + base64.b64encode(value.encode("utf-8")).decode("ascii")
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


mode = sys.argv[1] if len(sys.argv) > 1 else "entry"
window = Gtk.Window(title="焦点目标")
window.set_wmclass("tidewick-focus-target", "tidewick-focus-target")
window.set_default_size(420, 120)
if mode == "button":
    control = Gtk.Button(label="确定")
else:
    control = Gtk.Entry()
    control.set_editable(mode != "readonly")
    control.connect("changed", lambda entry: report("TEXT", entry.get_text()))
if mode == "many":
    grid = Gtk.Grid()
    for i in range(300):
        grid.attach(Gtk.Button(label=str(i)), i % 20, i // 20, 1, 1)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.pack_start(grid, False, False, 0)
    box.pack_start(control, False, False, 0)
    window.add(box)
else:
    window.add(control)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
control.grab_focus()

ready = False


def poll():
    global ready
    if window.is_active() and control.has_focus():
        if not ready:
            ready = True
            report("READY")
        return True
    if not ready:
        window.present()
        gdk_window = window.get_window()
        if gdk_window:
            gdk_window.focus(Gdk.CURRENT_TIME)
        control.grab_focus()
    return True


GLib.timeout_add(20, poll)
GLib.timeout_add_seconds(120, Gtk.main_quit)  # never outlives a stuck test for long
Gtk.main()
