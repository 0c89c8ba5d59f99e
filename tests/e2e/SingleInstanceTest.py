# SPDX-License-Identifier: GPL-3.0-or-later
"""One copy per user: a second start gives way silently; Esc ends the running copy cleanly."""

import time
import unittest

from TavimarTestCase import STATUS_NO_TEXT, TIMEOUT, TavimarTestCase

HANDED_OVER = "别动这个文件。".encode("gbk")


class SingleInstanceTest(TavimarTestCase):
    def testSecondCopyGivesWayAndEscapeCloses(self):
        first = self.startProgram()
        self.waitForStatus(first, STATUS_NO_TEXT)
        # Text waiting for the running copy; the second copy must not empty the file.
        self.writeWatchedFile(HANDED_OVER)

        second = self.session.launch()
        shown = []
        deadline = time.monotonic() + TIMEOUT
        while second.running() and time.monotonic() < deadline:
            shown += self.session.windowsOf(second.pid)
            time.sleep(0.02)
        self.assertEqual(second.waitForExit(TIMEOUT), 0, second.stderr())
        self.assertEqual(shown, [], "the second copy showed a window")
        with open(self.session.watchedFile, "rb") as f:
            self.assertEqual(f.read(), HANDED_OVER, "the second copy touched the watched file")

        self.assertTrue(first.running(), "the first copy ended")
        self.assertEqual([a["pid"] for a in self.session.reader.applications()
                          if a["name"].lower() == "tavimar"], [first.pid])

        self.assertEqual(self.closeWithEscape(first), 0, first.stderr())

        # The marker is free again once its holder has ended.
        third = self.startProgram()
        self.assertEqual(self.closeWithEscape(third), 0, third.stderr())


if __name__ == "__main__":
    unittest.main()
