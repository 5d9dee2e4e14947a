#!/usr/bin/python3
"""Timings on the headless Wayland desktop for bench/wayland-capture-bench, one per line in ms.

  wayland-capture-timer.py press TRACE ROUNDS   a Press of the test backend's shortcut "hotkey2"
                                                until the resident's trace says "preview drawn";
                                                the dialog is closed after each round
  wayland-capture-timer.py portal ROUNDS        a bare Screenshot portal request until its
                                                Response, by this minimal client
  wayland-capture-timer.py grim FILE ROUNDS     grim writing a PNG of the desktop
"""
import os
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

BACKEND = ("org.freedesktop.impl.portal.desktop.kapturixtest", "/org/kapturix/test",
           "org.kapturix.test.GlobalShortcuts")


def wait_for(done, timeout=10.0, pause=0.001):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            sys.exit("wayland-capture-timer: timed out")
        time.sleep(pause)


def dialog_shown():
    tree = subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True).stdout
    return "*** FreeWare ***" in tree


def print_bound(backend):
    return '"preferred_trigger": "Print"' in backend.Bound()


def press(trace, rounds):
    bus = dbus.SessionBus()
    backend = dbus.Interface(bus.get_object(*BACKEND[:2]), BACKEND[2])
    wait_for(lambda: print_bound(backend))
    for _ in range(rounds):
        offset = os.path.getsize(trace)

        def drawn():
            with open(trace, "rb") as file:
                file.seek(offset)
                return b"preview drawn\n" in file.read()

        start = time.monotonic()
        backend.Press("hotkey2")
        wait_for(drawn)
        print("%.1f" % ((time.monotonic() - start) * 1000), flush=True)
        backend.Release("hotkey2")
        wait_for(dialog_shown, pause=0.01)
        subprocess.run(["swaymsg", "[title=FreeWare] kill"], capture_output=True)
        wait_for(lambda: not dialog_shown(), pause=0.01)
        # The closed dialog binds Print again; the next dialog is built ahead after that.
        wait_for(lambda: print_bound(backend), pause=0.01)
        time.sleep(1.0)


def portal(rounds):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    sender = bus.get_unique_name()[1:].replace(".", "_")
    screenshot = dbus.Interface(
        bus.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"),
        "org.freedesktop.portal.Screenshot")
    loop = GLib.MainLoop()
    answers = []
    bus.add_signal_receiver(lambda code, results: (answers.append(int(code)), loop.quit()),
                            "Response", "org.freedesktop.portal.Request")
    for round_ in range(rounds):
        token = "bench%d_%d" % (os.getpid(), round_)
        start = time.monotonic()
        screenshot.Screenshot("", {"handle_token": token, "interactive": False})
        GLib.timeout_add(10000, loop.quit)
        loop.run()
        if not answers or answers[-1] != 0:
            sys.exit("wayland-capture-timer: the portal refused or did not answer")
        print("%.1f" % ((time.monotonic() - start) * 1000), flush=True)


def grim(path, rounds):
    for _ in range(rounds):
        start = time.monotonic()
        subprocess.run(["grim", "-t", "png", path], check=True)
        print("%.1f" % ((time.monotonic() - start) * 1000), flush=True)


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "press" and len(sys.argv) == 4:
        press(sys.argv[2], int(sys.argv[3]))
    elif what == "portal" and len(sys.argv) == 3:
        portal(int(sys.argv[2]))
    elif what == "grim" and len(sys.argv) == 4:
        grim(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
