#!/usr/bin/env python3
# A native Wayland window for the desktop tests (GTK with GDK_BACKEND=wayland): maximized (or of
# the size given: --size=WIDTHxHEIGHT, placed by the compositor), in one colour, without a title bar, that says on standard output each pointer enter ("enter X Y") and
# leave ("leave"), button press ("press BUTTON X Y") and wheel step ("scroll up" or "scroll down")
# it receives, one line each, at once.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


def scrolled(_widget, event):
    if event.direction == Gdk.ScrollDirection.SMOOTH:
        _, _, dy = event.get_scroll_deltas()
        if dy != 0:
            say("scroll", "down" if dy > 0 else "up")
    elif event.direction in (Gdk.ScrollDirection.UP, Gdk.ScrollDirection.DOWN):
        say("scroll", "up" if event.direction == Gdk.ScrollDirection.UP else "down")
    return True


# The tests' colour of the window below the island.
style = Gtk.CssProvider()
style.load_from_data(b"window { background-color: #2f7fd0; }")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window = Gtk.Window(title="below")
window.set_decorated(False)
area = Gtk.DrawingArea()
area.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.SCROLL_MASK | Gdk.EventMask.ENTER_NOTIFY_MASK
                | Gdk.EventMask.LEAVE_NOTIFY_MASK)
area.connect("enter-notify-event", lambda _w, e: say("enter", int(e.x_root), int(e.y_root)) or False)
area.connect("leave-notify-event", lambda _w, e: say("leave") or False)
area.connect("button-press-event", lambda _w, e: say("press", e.button, int(e.x_root), int(e.y_root)) or True)
area.connect("scroll-event", scrolled)
window.add(area)
window.connect("destroy", Gtk.main_quit)
size = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--size=")]
if size:
    width, height = (int(n) for n in size[0].split("x"))
    window.set_default_size(width, height)
else:
    window.maximize()
window.show_all()
say("shown")
Gtk.main()
sys.exit(0)
