# What the GTK target windows of the desktop tests share (gtk_focus_target.py, gtk_type_target.py):
# the lines they report on stdout and the main loop that brings the window to the front, reports
# READY once its control has the keyboard focus, and ends after two minutes at the latest.
#
#   from gtk_target import Gtk, report, run
#   window = Gtk.Window(title="目标")
#   entry = Gtk.Entry()
#   window.add(entry)
#   run(window, entry)
import base64
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402,F401

# Never outlives a stuck test for long.
LIFETIME_SECONDS = 120


def report(kind, value=None):
    """One line on stdout: the kind alone, or the kind and the value as base64 of its UTF-8."""
    line = kind if value is None else kind + " " + base64.b64encode(value.encode("utf-8")).decode("ascii")
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def run(window, control):
    """Shows the window, keeps asking for the focus for the control until both have it, then reports
    READY once; returns when the window is closed or its lifetime is over."""
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()
    control.grab_focus()
    ready = False

    def poll():
        nonlocal ready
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
    GLib.timeout_add_seconds(LIFETIME_SECONDS, Gtk.main_quit)
    Gtk.main()
