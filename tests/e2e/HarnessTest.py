# SPDX-License-Identifier: GPL-3.0-or-later
"""A test's session ends with the test, however the test ends: a test process stopped by a
signal (ctest's time limit sends one) or killed outright leaves no X server, sound server,
program or engine worker behind, and no folder."""

import json
import os
import select
import signal
import subprocess
import sys
import time
import unittest

from ServiceProcess import descendantsOf, isAlive
from TestSession import waitFor

HERE = os.path.dirname(os.path.abspath(__file__))

# A stand-in for a test: a whole session with the program and its workers, then it waits.
CHILD = r"""
import json, os, sys, time
sys.path.insert(0, %r)
import TavimarTestCase  # a test's handling of SIGTERM
from ServiceProcess import descendantsOf
from TestSession import TestSession, waitFor

session = TestSession().start()
try:
    program = session.launch()
    session.mainWindow(program)
    def workers():
        return [p for p in descendantsOf(program.pid) if b"tavimar-engine" in open("/proc/%%d/stat" %% p, "rb").read()]
    waitFor("engine workers", workers, 30)
    pids = []
    for service in session.services + [p.service for p in session.programs]:
        pids += [service.pid] + descendantsOf(service.pid)
    print(json.dumps({"root": session.root, "pids": pids}), flush=True)
    time.sleep(3600)
finally:
    session.close()
""" % HERE


class HarnessTest(unittest.TestCase):
    def testASessionEndsWithItsTestHoweverTheTestEnds(self):
        for how in (signal.SIGTERM, signal.SIGKILL):
            child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                ready = select.select([child.stdout], [], [], 120)[0]
                self.assertTrue(ready, "the session did not come up")
                line = child.stdout.readline()
                self.assertTrue(line, "the session did not come up")
                session = json.loads(line)
                alive = [p for p in session["pids"] if isAlive(p)]
                self.assertGreaterEqual(len(alive), 6, session)
                os.kill(child.pid, how)
                started = time.monotonic()
                waitFor("every process of the session to end (%s)" % signal.Signals(how).name,
                        lambda: not [p for p in session["pids"] if isAlive(p)], 30, interval=0.05)
                waitFor("the session's folder to go", lambda: not os.path.exists(session["root"]), 30)
                sys.stderr.write("[harness] %s: %d processes gone after %.1f s\n"
                                 % (signal.Signals(how).name, len(alive), time.monotonic() - started))
            finally:
                if child.poll() is None:
                    child.kill()
                child.wait(30)
                child.stdout.close()


if __name__ == "__main__":
    unittest.main()
