# SPDX-License-Identifier: GPL-3.0-or-later
"""The test's side of the AT-SPI reader: requests to ScreenReaderServer.py and a tree to search."""

import json
import os
import select
import subprocess
import time

from ServiceProcess import ServiceProcess

HERE = os.path.dirname(os.path.abspath(__file__))


class AccessibleNode:
    def __init__(self, data, parent=None):
        self.data = data
        self.parent = parent
        self.children = [AccessibleNode(c, self) for c in data.get("children", [])]

    role = property(lambda self: self.data["role"])
    name = property(lambda self: self.data["name"])
    description = property(lambda self: self.data["description"])
    states = property(lambda self: self.data["states"])
    labelledBy = property(lambda self: self.data["labelledBy"])
    actions = property(lambda self: self.data["actions"])
    text = property(lambda self: self.data["text"])
    selected = property(lambda self: self.data["selected"])
    path = property(lambda self: self.data["path"])

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def findAll(self, role=None, name=None, where=None):
        return [n for n in self.walk()
                if (role is None or n.role == role)
                and (name is None or n.name == name)
                and (where is None or where(n))]

    def find(self, role=None, name=None, where=None):
        found = self.findAll(role, name, where)
        return found[0] if found else None

    def ancestors(self):
        node = self.parent
        while node is not None:
            yield node
            node = node.parent

    def __repr__(self):
        return "<%s %r>" % (self.role, self.name)

    def outline(self, depth=0):
        """The tree as indented lines, for failure messages."""
        extra = []
        if self.description:
            extra.append("description=%r" % self.description)
        if self.labelledBy:
            extra.append("labelledBy=%r" % self.labelledBy)
        if self.text not in (None, "", self.name):
            extra.append("text=%r" % self.text[:60])
        lines = ["%s%s %r %s" % ("  " * depth, self.role, self.name, " ".join(extra))]
        for child in self.children:
            if child.role == "list item":
                continue
            lines += child.outline(depth + 1)
        return lines


class ScreenReaderError(Exception):
    pass


class ScreenReader:
    def __init__(self, env, logDir):
        self.env = env
        self.logDir = logDir
        self.service = None
        self._start()

    def _start(self):
        self.service = ServiceProcess(
            "screenreader", ["/usr/bin/python3", os.path.join(HERE, "ScreenReaderServer.py")],
            self.env, self.logDir, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self._buffer = b""
        hello = self._readLine(30)
        if hello is None or not json.loads(hello).get("ok"):
            raise ScreenReaderError("the AT-SPI reader did not start: " + self.service.stderr())

    def _readLine(self, timeout):
        out = self.service.popen.stdout
        deadline = time.monotonic() + timeout
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([out], [], [], left)
            if ready:
                chunk = os.read(out.fileno(), 65536)
                if not chunk:
                    return None
                self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode("utf-8")

    def request(self, timeout=30, **req):
        """One request; a reader that hangs (a program stuck on its UI thread) is restarted."""
        try:
            self.service.popen.stdin.write((json.dumps(req) + "\n").encode("utf-8"))
            self.service.popen.stdin.flush()
            line = self._readLine(timeout)
        except (BrokenPipeError, OSError):
            line = None
        if line is None:
            err = self.service.stderr()
            self.service.stop()
            self._start()
            raise ScreenReaderError("AT-SPI reader gave no answer to %r within %d s; %s"
                                    % (req, timeout, err[-2000:]))
        answer = json.loads(line)
        if not answer.get("ok"):
            raise ScreenReaderError(answer.get("error", "unknown error"))
        return answer

    def applications(self):
        return self.request(cmd="apps")["apps"]

    def tree(self, pid, light=False):
        """The program's accessible tree, or None while it is not registered. A light tree
        leaves out the items of option lists."""
        data = self.request(cmd="snapshot", pid=pid, light=light)["tree"]
        return AccessibleNode(data) if data is not None else None

    def doAction(self, pid, node, action):
        return self.request(cmd="action", pid=pid, path=node.path, action=action)["done"]

    def grabFocus(self, pid, node):
        return self.request(cmd="focus", pid=pid, path=node.path)["done"]

    def events(self):
        return self.request(cmd="events")["events"]

    def stop(self):
        if self.service is not None:
            try:
                self.service.popen.stdin.close()
            except OSError:
                pass
            self.service.wait(2)
            self.service.stop()
            self.service = None
