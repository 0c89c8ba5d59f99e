#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts Debian's Orca (/usr/bin/orca, with its own arguments) for one test's private desktop.

Orca refuses to start while any other process of the same user is called orca, anywhere on the
machine; another test's (or another engineer's) Orca on another desktop is no concern of this
one. So only an Orca on this desktop (the same DISPLAY) counts; nothing else of Orca changes.
"""

import os
import runpy
import sys

ORCA = "/usr/bin/orca"


def onThisDesktop(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            env = f.read().split(b"\0")
    except OSError:
        return False
    return ("DISPLAY=" + os.environ.get("DISPLAY", "")).encode() in env


def main():
    sys.argv[0] = ORCA
    namespace = runpy.run_path(ORCA, run_name="orca_for_one_desktop")
    orcaMain = namespace["main"]
    everyOrca = orcaMain.__globals__["otherOrcas"]
    orcaMain.__globals__["otherOrcas"] = lambda: [p for p in everyOrca() if onThisDesktop(p)]
    return orcaMain()


if __name__ == "__main__":
    sys.exit(main())
