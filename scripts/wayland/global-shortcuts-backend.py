#!/usr/bin/env python3
# A global-shortcuts backend of the Wayland test desktop: the portal frontend hands it the
# sessions and bindings of applications; a test reads what was bound and presses shortcuts.
"""Owns org.freedesktop.impl.portal.desktop.kapturixtest on the session bus and serves

  org.freedesktop.impl.portal.GlobalShortcuts  (for the portal frontend)
  org.kapturix.test.GlobalShortcuts at /org/kapturix/test  (for tests):
    Bound() -> s            JSON: [{"session", "app_id", "id", "description",
                                    "preferred_trigger"}, ...] of every open session
    Press(id s) -> u        Activated on every session that bound `id`; the count of them
    Release(id s) -> u      Deactivated likewise
    CloseSession(session s) -> b   the desktop ends that session (Closed); false without it
"""

import asyncio
import json
import sys
import time

from dbus_next import BusType, Variant
from dbus_next.aio import MessageBus
from dbus_next.service import ServiceInterface, dbus_property, method, signal, PropertyAccess

BUS_NAME = "org.freedesktop.impl.portal.desktop.kapturixtest"
TEST_PATH = "/org/kapturix/test"


class Session(ServiceInterface):
    """The backend's side of one session object (org.freedesktop.impl.portal.Session)."""

    def __init__(self, backend, path, app_id):
        super().__init__("org.freedesktop.impl.portal.Session")
        self.backend = backend
        self.path = path
        self.app_id = app_id
        self.shortcuts = []  # (id, description, preferred_trigger)

    @method()
    def Close(self):
        self.backend.close_session(self.path)

    @signal()
    def Closed(self) -> "":
        return None

    @dbus_property(access=PropertyAccess.READ)
    def version(self) -> "u":
        return 1


def text_of(options, key):
    value = options.get(key)
    return value.value if isinstance(value, Variant) and isinstance(value.value, str) else ""


class GlobalShortcuts(ServiceInterface):
    def __init__(self, bus):
        super().__init__("org.freedesktop.impl.portal.GlobalShortcuts")
        self.bus = bus
        self.sessions = {}

    def close_session(self, path):
        session = self.sessions.pop(path, None)
        if session:
            self.bus.unexport(path, session)

    def described(self, session):
        return [[sid, {"description": Variant("s", description),
                       "trigger_description": Variant("s", trigger)}]
                for sid, description, trigger in session.shortcuts]

    @method()
    def CreateSession(self, handle: "o", session_handle: "o", app_id: "s",
                      options: "a{sv}") -> "ua{sv}":
        session = Session(self, session_handle, app_id)
        self.sessions[session_handle] = session
        self.bus.export(session_handle, session)
        return [0, {"session_handle": Variant("s", session_handle)}]

    @method()
    def BindShortcuts(self, handle: "o", session_handle: "o", shortcuts: "a(sa{sv})",
                      parent_window: "s", options: "a{sv}") -> "ua{sv}":
        session = self.sessions.get(session_handle)
        if session is None:
            return [2, {}]
        session.shortcuts = [(sid, text_of(o, "description"), text_of(o, "preferred_trigger"))
                             for sid, o in shortcuts]
        return [0, {"shortcuts": Variant("a(sa{sv})", self.described(session))}]

    @method()
    def ListShortcuts(self, handle: "o", session_handle: "o") -> "ua{sv}":
        session = self.sessions.get(session_handle)
        if session is None:
            return [2, {}]
        return [0, {"shortcuts": Variant("a(sa{sv})", self.described(session))}]

    @signal()
    def Activated(self, session_handle, shortcut_id, timestamp, options) -> "osta{sv}":
        return [session_handle, shortcut_id, timestamp, options]

    @signal()
    def Deactivated(self, session_handle, shortcut_id, timestamp, options) -> "osta{sv}":
        return [session_handle, shortcut_id, timestamp, options]

    @signal()
    def ShortcutsChanged(self, session_handle, shortcuts) -> "oa(sa{sv})":
        return [session_handle, shortcuts]

    @dbus_property(access=PropertyAccess.READ)
    def version(self) -> "u":
        return 1


class TestControl(ServiceInterface):
    def __init__(self, shortcuts):
        super().__init__("org.kapturix.test.GlobalShortcuts")
        self.shortcuts = shortcuts

    def fire(self, shortcut_id, emit):
        count = 0
        stamp = int(time.monotonic() * 1000)
        for path, session in list(self.shortcuts.sessions.items()):
            if any(sid == shortcut_id for sid, _, _ in session.shortcuts):
                emit(path, shortcut_id, stamp, {})
                count += 1
        return count

    @method()
    def Bound(self) -> "s":
        return json.dumps([{"session": path, "app_id": s.app_id, "id": sid,
                            "description": description, "preferred_trigger": trigger}
                           for path, s in self.shortcuts.sessions.items()
                           for sid, description, trigger in s.shortcuts])

    @method()
    def Press(self, shortcut_id: "s") -> "u":
        return self.fire(shortcut_id, self.shortcuts.Activated)

    @method()
    def Release(self, shortcut_id: "s") -> "u":
        return self.fire(shortcut_id, self.shortcuts.Deactivated)

    @method()
    def CloseSession(self, session_handle: "s") -> "b":
        session = self.shortcuts.sessions.get(session_handle)
        if session is None:
            return False
        session.Closed()
        self.shortcuts.close_session(session_handle)
        return True


async def main():
    bus = await MessageBus(bus_type=BusType.SESSION).connect()
    shortcuts = GlobalShortcuts(bus)
    bus.export("/org/freedesktop/portal/desktop", shortcuts)
    bus.export(TEST_PATH, TestControl(shortcuts))
    await bus.request_name(BUS_NAME)
    await bus.wait_for_disconnect()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except Exception as error:  # the bus went away: the desktop is stopping
        print(f"global-shortcuts-backend: {error}", file=sys.stderr)
        sys.exit(1)
