#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ends a test's services once the test's process has ended, however it ended.

A test stops what it started in its clean-ups; a test killed outright (ctest's time limit) runs
none, and its services, each in a session of its own, would live on. This watcher, started by
the test in a session of its own too, waits for the test's process to end (a pidfd becomes
readable: no polling) and then stops every process whose id the test wrote into the list file
(one per line), with all they spawned. A test that closes its session normally stops the
watcher first.

  SessionWatchdog.py TEST_PID LIST_FILE [FOLDER]

and then removes the test's FOLDER, when named.
"""

import os
import select
import shutil
import signal
import sys
import time

from ServiceProcess import descendantsOf, isAlive

GRACE = 5.0


def listed(path):
    try:
        with open(path) as f:
            return [int(line) for line in f.read().split() if line.isdigit()]
    except OSError:
        return []


def stopAll(roots):
    victims = []
    for pid in roots:
        if isAlive(pid):
            victims += [pid] + descendantsOf(pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in victims:
            try:
                os.kill(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        for pid in roots:
            try:
                os.killpg(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        if sig == signal.SIGTERM:
            # Each victim's end is waited for through its own pidfd.
            deadline = time.monotonic() + GRACE
            for pid in victims:
                try:
                    fd = os.pidfd_open(pid)
                except OSError:
                    continue
                try:
                    select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
                finally:
                    os.close(fd)


def main(argv):
    parent = int(argv[1])
    try:
        fd = os.pidfd_open(parent)
    except OSError:
        fd = None  # already gone
    if fd is not None:
        select.select([fd], [], [])
    stopAll(listed(argv[2]))
    if len(argv) > 3:
        shutil.rmtree(argv[3], ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    main(sys.argv)
