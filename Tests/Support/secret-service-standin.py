#!/usr/bin/python3
"""A Secret Service (org.freedesktop.secrets) for tests, on the bus named by
its first argument: enough of the API for libsecret's lookups, stores,
updates and deletes, with the "plain" session algorithm and one unlocked
collection. It can hold back its answers, as a keyring does while its
unlock or "create keyring" prompt is open, and it says on standard output
what it was asked and when it held an answer:

    call <Method>
    held <Method>
    answered <Method>

Items to start with are read, as JSON ({"items": [{"attributes": {...},
"label": "...", "secret": "..."}]}), from the file named by the second
argument, if any. The test drives it through com.kelvrin.Test.SecretService
on the same bus: Hold(methods, seconds), Release(), Secret(attributes).
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.secrets"
BASE = "/org/freedesktop/secrets"
COLLECTION = BASE + "/collection/login"
SERVICE_IFACE = "org.freedesktop.Secret.Service"
COLLECTION_IFACE = "org.freedesktop.Secret.Collection"
ITEM_IFACE = "org.freedesktop.Secret.Item"
SESSION_IFACE = "org.freedesktop.Secret.Session"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
CONTROL_IFACE = "com.kelvrin.Test.SecretService"
NO_PROMPT = dbus.ObjectPath("/")


def say(line):
    print(line, flush=True)


class Keyring:
    """What is stored, and which answers are held back."""

    def __init__(self):
        self.items = {}  # path -> Item
        self.next_item = 1
        self.next_session = 1
        self.held_methods = set()
        self.hold_until = 0.0
        self.waiting = []  # (method, callable answering it)

    def holds(self, method):
        return method in self.held_methods and time.monotonic() < self.hold_until

    def answer(self, method, respond):
        """Answers now, or once the hold ends (Release, or its time)."""
        say("call " + method)
        if not self.holds(method):
            respond()
            say("answered " + method)
            return
        say("held " + method)
        self.waiting.append((method, respond))

    def release(self):
        self.held_methods = set()
        waiting, self.waiting = self.waiting, []
        for method, respond in waiting:
            respond()
            say("answered " + method)
        return False

    def matching(self, attributes):
        wanted = {str(k): str(v) for k, v in attributes.items()}
        return [path for path, item in sorted(self.items.items())
                if all(item.attributes.get(k) == v for k, v in wanted.items())]


def properties(values):
    return dbus.Dictionary(values, signature="sv")


class Item(dbus.service.Object):
    def __init__(self, bus, keyring, path, attributes, label, secret, content_type="text/plain"):
        super().__init__(bus, path)
        self.keyring = keyring
        self.path = path
        self.attributes = {str(k): str(v) for k, v in attributes.items()}
        self.label = str(label)
        self.secret = bytes(secret)
        self.content_type = str(content_type)
        self.created = int(time.time())

    def secret_struct(self, session):
        return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b""), dbus.ByteArray(self.secret),
                            self.content_type), signature="oayays")

    def props(self):
        return properties({
            "Locked": dbus.Boolean(False),
            "Attributes": dbus.Dictionary(self.attributes, signature="ss"),
            "Label": self.label,
            "Created": dbus.UInt64(self.created),
            "Modified": dbus.UInt64(self.created),
        })

    @dbus.service.method(ITEM_IFACE, in_signature="o", out_signature="(oayays)",
                         async_callbacks=("reply", "error"))
    def GetSecret(self, session, reply, error):
        self.keyring.answer("GetSecret", lambda: reply(self.secret_struct(session)))

    @dbus.service.method(ITEM_IFACE, in_signature="(oayays)", out_signature="",
                         async_callbacks=("reply", "error"))
    def SetSecret(self, secret, reply, error):
        def respond():
            self.secret = bytes(secret[2])
            self.content_type = str(secret[3])
            reply()
        self.keyring.answer("SetSecret", respond)

    @dbus.service.method(ITEM_IFACE, in_signature="", out_signature="o",
                         async_callbacks=("reply", "error"))
    def Delete(self, reply, error):
        def respond():
            self.keyring.items.pop(self.path, None)
            self.remove_from_connection()
            reply(NO_PROMPT)
        self.keyring.answer("Delete", respond)

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props() if interface in ("", ITEM_IFACE) else properties({})

    @dbus.service.method(PROPS_IFACE, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        if name == "Label":
            self.label = str(value)
        elif name == "Attributes":
            self.attributes = {str(k): str(v) for k, v in value.items()}


class Collection(dbus.service.Object):
    # Also reached through its alias, where libsecret stores by default.
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, bus, keyring):
        super().__init__(bus, COLLECTION)
        self.add_to_connection(bus, BASE + "/aliases/default")
        self.bus = bus
        self.keyring = keyring

    def add(self, attributes, label, secret, content_type="text/plain"):
        path = "%s/%d" % (COLLECTION, self.keyring.next_item)
        self.keyring.next_item += 1
        self.keyring.items[path] = Item(self.bus, self.keyring, path, attributes, label, secret, content_type)
        return path

    def props(self):
        return properties({
            "Items": dbus.Array([dbus.ObjectPath(p) for p in sorted(self.keyring.items)], signature="o"),
            "Label": "Login",
            "Locked": dbus.Boolean(False),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        })

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{sv}(oayays)b", out_signature="oo",
                         async_callbacks=("reply", "error"))
    def CreateItem(self, props, secret, replace, reply, error):
        def respond():
            attributes = {str(k): str(v) for k, v in props.get(ITEM_IFACE + ".Attributes", {}).items()}
            label = props.get(ITEM_IFACE + ".Label", "")
            same = [p for p, item in sorted(self.keyring.items.items()) if item.attributes == attributes]
            if replace and same:
                path = same[0]
                item = self.keyring.items[path]
                item.secret = bytes(secret[2])
                item.content_type = str(secret[3])
                item.label = str(label)
            else:
                path = self.add(attributes, label, bytes(secret[2]), str(secret[3]))
            reply(dbus.ObjectPath(path), NO_PROMPT)
        self.keyring.answer("CreateItem", respond)

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{ss}", out_signature="ao")
    def SearchItems(self, attributes):
        return dbus.Array([dbus.ObjectPath(p) for p in self.keyring.matching(attributes)], signature="o")

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props() if interface in ("", COLLECTION_IFACE) else properties({})


class Session(dbus.service.Object):
    @dbus.service.method(SESSION_IFACE, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Service(dbus.service.Object):
    def __init__(self, bus, keyring, collection):
        super().__init__(bus, BASE)
        self.bus = bus
        self.keyring = keyring
        self.collection = collection

    def props(self):
        return properties({"Collections": dbus.Array([dbus.ObjectPath(COLLECTION)], signature="o")})

    @dbus.service.method(SERVICE_IFACE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, value):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain sessions",
                                                name="org.freedesktop.DBus.Error.NotSupported")
        path = "%s/session/%d" % (BASE, self.keyring.next_session)
        self.keyring.next_session += 1
        Session(self.bus, path)
        return dbus.String("", variant_level=1), dbus.ObjectPath(path)

    @dbus.service.method(SERVICE_IFACE, in_signature="a{ss}", out_signature="aoao",
                         async_callbacks=("reply", "error"))
    def SearchItems(self, attributes, reply, error):
        self.keyring.answer("SearchItems", lambda: reply(
            dbus.Array([dbus.ObjectPath(p) for p in self.keyring.matching(attributes)], signature="o"),
            dbus.Array([], signature="o")))

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return dbus.Array(objects, signature="o"), NO_PROMPT

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Lock(self, objects):
        return dbus.Array([], signature="o"), NO_PROMPT

    @dbus.service.method(SERVICE_IFACE, in_signature="aoo", out_signature="a{o(oayays)}",
                         async_callbacks=("reply", "error"))
    def GetSecrets(self, items, session, reply, error):
        def respond():
            found = {dbus.ObjectPath(p): self.keyring.items[p].secret_struct(session)
                     for p in items if p in self.keyring.items}
            reply(dbus.Dictionary(found, signature="o(oayays)"))
        self.keyring.answer("GetSecrets", respond)

    @dbus.service.method(SERVICE_IFACE, in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        return dbus.ObjectPath(COLLECTION if name in ("default", "login") else "/")

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props() if interface in ("", SERVICE_IFACE) else properties({})


class Control(dbus.service.Object):
    def __init__(self, bus, keyring):
        super().__init__(bus, "/com/kelvrin/Test/SecretService")
        self.keyring = keyring

    @dbus.service.method(CONTROL_IFACE, in_signature="asd", out_signature="")
    def Hold(self, methods, seconds):
        self.keyring.held_methods = set(str(m) for m in methods)
        self.keyring.hold_until = time.monotonic() + float(seconds)
        GLib.timeout_add(int(float(seconds) * 1000), self.keyring.release)

    @dbus.service.method(CONTROL_IFACE, in_signature="", out_signature="")
    def Release(self):
        self.keyring.release()

    @dbus.service.method(CONTROL_IFACE, in_signature="a{ss}", out_signature="as")
    def Secrets(self, attributes):
        return dbus.Array([self.keyring.items[p].secret.decode("utf-8", "replace")
                           for p in self.keyring.matching(attributes)], signature="s")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    keyring = Keyring()
    collection = Collection(bus, keyring)
    Service(bus, keyring, collection)
    Control(bus, keyring)
    if len(sys.argv) > 2:
        with open(sys.argv[2], encoding="utf-8") as seed:
            for item in json.load(seed).get("items", []):
                collection.add(item["attributes"], item.get("label", ""), item["secret"].encode("utf-8"))
    bus.request_name(SERVICE)
    say("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
