#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads and sets the text and the caret of a program's one editable text box through AT-SPI.

Run as a child of the test, on the test's own session bus, one request per run:

  EditBoxProbe.py PID read            -> {"text": ..., "caret": N, "length": N}
  EditBoxProbe.py PID set TEXT        -> the same, after the text is replaced
  EditBoxProbe.py PID caret OFFSET    -> the same, after the caret is moved

The answer is one JSON line on standard output; a failure is a line on standard error and
status 1.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402,F401
import pyatspi  # noqa: E402


def findApp(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    raise LookupError("no accessible application with process id %d" % pid)


def editableText(acc, depth=0):
    if acc is None or depth > 16:
        return None
    states = acc.getState()
    if states.contains(pyatspi.STATE_EDITABLE) and acc.getRoleName() in (
            "text", "entry", "paragraph", "document text", "editbar"):
        try:
            acc.queryText()
            return acc
        except NotImplementedError:
            pass
    for i in range(acc.childCount):
        found = editableText(acc.getChildAtIndex(i), depth + 1)
        if found is not None:
            return found
    return None


def describe(box):
    text = box.queryText()
    return {"text": text.getText(0, -1), "caret": text.caretOffset, "length": text.characterCount}


def main(argv):
    pid = int(argv[1])
    request = argv[2]
    box = editableText(findApp(pid))
    if box is None:
        raise LookupError("the program has no editable text box")
    if request == "set":
        if not box.queryEditableText().setTextContents(argv[3]):
            raise RuntimeError("the text box refused the text")
    elif request == "caret":
        if not box.queryText().setCaretOffset(int(argv[3])):
            raise RuntimeError("the text box refused the caret offset")
    elif request != "read":
        raise ValueError("unknown request %r" % request)
    print(json.dumps(describe(box), ensure_ascii=False))


if __name__ == "__main__":
    Atspi.set_timeout(3000, 15000)
    try:
        main(sys.argv)
    except Exception as e:  # reported to the test, which decides
        sys.stderr.write("%s: %s\n" % (type(e).__name__, e))
        sys.exit(1)
