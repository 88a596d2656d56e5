#!/usr/bin/env python3
"""A GTK 3 text field for the Wayland typing tests: each Enter (the field's
"activate") appends the field's text and a newline to OUTPUT and empties it.
With KEYS, every paste key (Insert) pressed goes there, a line each: only
those, and through a file kept open, so that the field reads its keys as fast
as without the log (a field that falls behind is cut off by the compositor).
    gtk3-field.py TITLE OUTPUT [KEYS]"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, output = sys.argv[1:3]
keys = sys.argv[3] if len(sys.argv) > 3 else None


def on_activate(entry):
    with open(output, "ab") as f:
        f.write(entry.get_text().encode() + b"\n")
    entry.set_text("")


window = Gtk.Window(title=title)
window.set_default_size(500, 60)
entry = Gtk.Entry()
entry.connect("activate", on_activate)
if keys is not None:
    key_log = open(keys, "a", buffering=1)

    def on_key(widget, event):
        if event.keyval == Gdk.KEY_Insert:
            key_log.write("Insert\n")
        return False

    window.connect("key-press-event", on_key)
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
