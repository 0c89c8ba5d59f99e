#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads applications through AT-SPI, as a screen reader does, and answers JSON requests.

Runs as a child of the test so that it connects to that test's own session bus: libatspi
keeps its bus connection for the life of the process. One request per line on stdin, one
answer per line on stdout:

  {"cmd": "apps"}                                   -> {"ok": true, "apps": [{"name", "pid"}]}
  {"cmd": "snapshot", "pid": P, "light": false}     -> {"ok": true, "tree": NODE}
  {"cmd": "action", "pid": P, "path": [..], "action": "Press"}
  {"cmd": "focus", "pid": P, "path": [..]}
  {"cmd": "events"}                                 -> {"ok": true, "events": [..]} (and clears them)

A NODE is {"path", "role", "name", "description", "states", "labelledBy", "actions",
"text", "selected", "children"}.
"""

import json
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

MAX_DEPTH = 16
MAX_CHILDREN = 300

events = []


def safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


def stateNames(acc):
    states = safe(lambda: acc.getState().getStates(), []) or []
    names = []
    for s in states:
        nick = getattr(s, "value_nick", None)
        names.append(nick if nick else str(s).lower())
    return names


def labelledBy(acc):
    names = []
    for rel in safe(acc.getRelationSet, []) or []:
        if safe(rel.getRelationType) != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(safe(rel.getNTargets, 0) or 0):
            target = safe(lambda: rel.getTarget(i))
            if target is not None:
                names.append(safe(lambda: target.name, "") or "")
    return names


def actionNames(acc):
    action = safe(acc.queryAction)
    if action is None:
        return []
    return [safe(lambda: action.getName(i), "") for i in range(safe(lambda: action.nActions, 0) or 0)]


def textOf(acc):
    text = safe(acc.queryText)
    if text is None:
        return None
    return safe(lambda: text.getText(0, -1))


def selectedNames(acc):
    sel = safe(acc.querySelection)
    if sel is None:
        return None
    out = []
    for i in range(safe(lambda: sel.nSelectedChildren, 0) or 0):
        child = safe(lambda: sel.getSelectedChild(i))
        if child is not None:
            out.append(safe(lambda: child.name, "") or "")
    return out


def describe(acc, path, depth, light=False):
    node = {
        "path": path,
        "role": safe(acc.getRoleName, "") or "",
        "name": safe(lambda: acc.name, "") or "",
        "description": safe(lambda: acc.description, "") or "",
        "states": stateNames(acc),
        "labelledBy": labelledBy(acc),
        "actions": actionNames(acc),
        "text": textOf(acc),
        "selected": selectedNames(acc),
        "children": [],
    }
    # A light read skips the items of option lists, which are most of the tree.
    if depth < MAX_DEPTH and not (light and node["role"] == "combo box"):
        count = min(safe(lambda: acc.childCount, 0) or 0, MAX_CHILDREN)
        for i in range(count):
            child = safe(lambda: acc.getChildAtIndex(i))
            if child is not None:
                node["children"].append(describe(child, path + [i], depth + 1, light))
    return node


def applications():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for i in range(safe(lambda: desktop.childCount, 0) or 0):
        app = safe(lambda: desktop.getChildAtIndex(i))
        if app is None:
            continue
        apps.append((app, safe(lambda: app.name, "") or "", safe(app.get_process_id, -1)))
    return apps


def findApp(pid):
    for app, _name, apppid in applications():
        if apppid == pid:
            return app
    return None


def resolve(pid, path):
    acc = findApp(pid)
    if acc is None:
        raise LookupError("no accessible application with process id %d" % pid)
    for i in path:
        acc = acc.getChildAtIndex(i)
        if acc is None:
            raise LookupError("path %r does not exist" % (path,))
    return acc


def handle(req):
    cmd = req.get("cmd")
    if cmd == "apps":
        return {"apps": [{"name": n, "pid": p} for _a, n, p in applications()]}
    if cmd == "snapshot":
        app = findApp(req["pid"])
        if app is None:
            return {"tree": None}
        return {"tree": describe(app, [], 0, req.get("light", False))}
    if cmd == "action":
        acc = resolve(req["pid"], req["path"])
        action = acc.queryAction()
        wanted = req["action"].lower()
        for i in range(action.nActions):
            if action.getName(i).lower() == wanted:
                return {"done": bool(action.doAction(i))}
        raise LookupError("no action %r (has %r)" % (req["action"], actionNames(acc)))
    if cmd == "focus":
        acc = resolve(req["pid"], req["path"])
        return {"done": bool(acc.queryComponent().grabFocus())}
    if cmd == "events":
        out = list(events)
        events.clear()
        return {"events": out}
    raise ValueError("unknown command %r" % cmd)


def onNameChange(event):
    source = event.source
    # The source's name is read at once: later requests see only the latest text.
    events.append({
        "type": str(event.type),
        "role": safe(source.getRoleName, "") or "",
        "name": safe(lambda: source.name, "") or "",
        "pid": safe(source.get_process_id, -1),
    })


def onInput(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    try:
        answer = handle(json.loads(line))
        answer["ok"] = True
    except Exception as e:  # reported to the test, which decides
        answer = {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}
    sys.stdout.write(json.dumps(answer, ensure_ascii=False) + "\n")
    sys.stdout.flush()
    return True


if __name__ == "__main__":
    # Method calls into a program that is busy must fail fast enough for the test to poll again.
    Atspi.set_timeout(3000, 15000)
    pyatspi.Registry.registerEventListener(onNameChange, "object:property-change:accessible-name")
    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, onInput)
    sys.stdout.write(json.dumps({"ok": True, "ready": os.getpid()}) + "\n")
    sys.stdout.flush()
    loop.run()
