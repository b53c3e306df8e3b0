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
import sys

sys.dont_write_bytecode = True  # no cache files beside the sources
from gtk_target import Gtk, report, run  # noqa: E402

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
run(window, control)
