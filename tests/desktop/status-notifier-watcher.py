#!/usr/bin/python3
"""A StatusNotifierWatcher with a host, as a panel of KDE Plasma, GNOME's AppIndicator
extension, XFCE or waybar runs it, on the session bus; with --menus also the registrar of
windows' menu bars that a global menu panel runs, with --menus-only that registrar alone (beside
a panel that is the watcher, as waybar is). Prints "ready" once it owns its names, then
"item SERVICE" for every item that registers and "window ID SERVICE PATH" for every menu bar,
one line each."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
REGISTRAR = "com.canonical.AppMenu.Registrar"
REGISTRAR_PATH = "/com/canonical/AppMenu/Registrar"

# python-dbus lists no properties when it is introspected; Qt's check for a host reads the
# property through the introspection, so it is written out.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="data" type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Some items name only their object path; their service is then the sender.
        name = sender if service.startswith("/") else service
        self.items.append(name)
        print("item", name, flush=True)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION


class Registrar(dbus.service.Object):
    """Where a program says which dbusmenu object holds a window's menu bar."""

    def __init__(self, bus):
        super().__init__(bus, REGISTRAR_PATH)
        self.menus = {}

    @dbus.service.method(REGISTRAR, in_signature="uo", sender_keyword="sender")
    def RegisterWindow(self, window, path, sender=None):
        self.menus[int(window)] = (sender, path)
        print("window", int(window), sender, path, flush=True)

    @dbus.service.method(REGISTRAR, in_signature="u")
    def UnregisterWindow(self, window):
        self.menus.pop(int(window), None)

    @dbus.service.method(REGISTRAR, in_signature="u", out_signature="so")
    def GetMenuForWindow(self, window):
        return self.menus.get(int(window), ("", "/"))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names, objects = [], []
    if "--menus-only" not in sys.argv[1:]:
        names.append(dbus.service.BusName(WATCHER, bus, do_not_queue=True))
        objects.append(Watcher(bus))
    if {"--menus", "--menus-only"} & set(sys.argv[1:]):
        names.append(dbus.service.BusName(REGISTRAR, bus, do_not_queue=True))
        objects.append(Registrar(bus))
    print("ready", flush=True)
    GLib.MainLoop().run()
    del names, objects


if __name__ == "__main__":
    main()
