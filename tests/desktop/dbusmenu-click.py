#!/usr/bin/python3
"""Clicks an item of a menu that a program exports over com.canonical.dbusmenu, as a panel does,
or prints the item's check state. Usage:

  dbusmenu-click.py SERVICE PATH click|state LABEL [LABEL ...]

PATH is the menu's object path, or "item" for the menu of the StatusNotifierItem of SERVICE.
The labels lead from the menu's top through its submenus to the item; they are compared
without mnemonic marks and with runs of blanks as one. "#N" instead of a label is the Nth item
from 0, "#-1" the last. "click" prints nothing and ends with 0 once the
program has taken the click; "state" prints 1 when the item is checked, else 0. Ends with 2
when an item is not found."""
import sys

import dbus

MENU = "com.canonical.dbusmenu"


def plain(label):
    return " ".join(str(label).replace("_", "").replace("&", "").split())


def find(layout, labels):
    item = layout
    path = []
    for label in labels:
        children = [dbus.Struct(c) for c in item[2]]
        if label.startswith("#"):
            # By place, for an item whose label changes: separators are not counted.
            entries = [c for c in children if c[1].get("type", "standard") != "separator"]
            matches = entries[int(label[1:]):][:1]
        else:
            matches = [c for c in children if plain(c[1].get("label", "")) == plain(label)]
        if not matches:
            shown = [str(c[1].get("label", "")) for c in children]
            print("dbusmenu-click: no item %r among %r" % (label, shown), file=sys.stderr)
            sys.exit(2)
        item = matches[0]
        path.append(item)
    return path


def main():
    if len(sys.argv) < 5 or sys.argv[3] not in ("click", "state"):
        sys.exit(__doc__)
    service, path, what, labels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    bus = dbus.SessionBus()
    if path == "item":
        path = bus.get_object(service, "/StatusNotifierItem").Get(
            "org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(bus.get_object(service, path), MENU)
    # A panel says that a menu is about to open before it lists it, so the program can fill it.
    menu.AboutToShow(dbus.Int32(0))
    items = find(menu.GetLayout(0, -1, dbus.Array([], signature="s"))[1], labels[:1])
    for depth in range(1, len(labels)):
        menu.AboutToShow(dbus.Int32(items[-1][0]))
        layout = menu.GetLayout(items[-1][0], -1, dbus.Array([], signature="s"))[1]
        items.append(find(layout, labels[depth:depth + 1])[0])
    target = items[-1]
    if what == "state":
        print(int(target[1].get("toggle-state", 0)))
        return
    menu.Event(dbus.Int32(target[0]), "clicked", dbus.Int32(0), dbus.UInt32(0))


if __name__ == "__main__":
    main()
