#!/usr/bin/python3
"""A StatusNotifierItem host on the session bus, as a panel that draws exported menus
(KDE Plasma, the GNOME AppIndicator extension, waybar) is: it runs the watcher, takes
the items that register, reads each item's exported menu (DBusMenu) and writes its
labels, one a line, to <folder>/menu.txt; it clicks a menu item when <folder>/click
names its label (as a person choosing it in the panel's menu).

    sni_host.py <folder>
"""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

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
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, folder):
        self.bus = bus
        self.folder = folder
        self.items = []
        name = dbus.service.BusName(WATCHER, bus)
        super().__init__(name, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            path, service = service, sender
        self.items.append((service, path))
        self.StatusNotifierItemRegistered(service + path)
        GLib.timeout_add(500, self.read_menu, service, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    # Qt reads the watcher's properties through its introspection data: they are listed.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([s + p for s, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    def menu_of(self, service, path):
        item = self.bus.get_object(service, path)
        menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        with open(os.path.join(self.folder, "menu-path.txt"), "w") as out:
            out.write(str(menu_path) + "\n")
        return self.bus.get_object(service, menu_path)

    def read_menu(self, service, path):
        try:
            menu = self.menu_of(service, path)
            menu.AboutToShow(dbus.Int32(0), dbus_interface=MENU)
            _, layout = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                       dbus_interface=MENU)
            labels = []

            def walk(node, depth):
                ident, props, children = node
                if "label" in props:
                    labels.append("  " * depth + str(props["label"]) + "\t" + str(int(ident)))
                for child in children:
                    walk(child, depth + 1)

            walk(layout, -1)
            tmp = os.path.join(self.folder, "menu.tmp")
            with open(tmp, "w") as out:
                out.write("\n".join(labels) + "\n")
            os.rename(tmp, os.path.join(self.folder, "menu.txt"))
        except dbus.DBusException as error:
            with open(os.path.join(self.folder, "menu-error.txt"), "w") as out:
                out.write(str(error) + "\n")
        return False

    def click_wanted(self):
        wanted_file = os.path.join(self.folder, "click")
        if os.path.exists(wanted_file) and self.items:
            with open(wanted_file) as f:
                wanted = f.read().strip()
            os.remove(wanted_file)
            service, path = self.items[-1]
            menu = self.menu_of(service, path)
            _, layout = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                       dbus_interface=MENU)
            found = []

            def walk(node):
                ident, props, children = node
                if str(props.get("label", "")).startswith(wanted):
                    found.append(int(ident))
                for child in children:
                    walk(child)

            walk(layout)
            if found:
                menu.Event(dbus.Int32(found[0]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                           dbus_interface=MENU)
        return True


def main():
    folder = sys.argv[1]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, folder)
    GLib.timeout_add(200, watcher.click_wanted)
    open(os.path.join(folder, "host-ready"), "w").close()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
