# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up: the window, the tray icon, the default settings, the watched file and the marker."""

import os
import unittest

from TavimarTestCase import (DEFAULTS, STATUS_CONNECTED, STATUS_NO_TEXT, TIMEOUT, TavimarTestCase,
                             comboFor, comboSelection, editBox, statusText)
from TestSession import waitFor

LEFTOVER_TEXT = "上次留下的文本，不应朗读。".encode("gbk")


class StartUpTest(TavimarTestCase):
    def testStartsWithDefaultsAndEmptiesTheWatchedFile(self):
        # A text left from the last run must be thrown away, not spoken at the first tick.
        with open(self.session.watchedFile, "wb") as f:
            f.write(LEFTOVER_TEXT)
        mark = self.session.recorder.mark()

        program = self.session.launch()
        # Read as early as possible: the first tick replaces the start-up outcome.
        statuses = []

        def firstStatus():
            tree = self.session.reader.tree(program.pid, light=True)
            text = statusText(tree) if tree is not None else None
            if text:
                statuses.append(text)
            return text
        waitFor("a status text", firstStatus, TIMEOUT, interval=0.02)
        program.window = self.session.mainWindow(program)

        self.assertEqual(self.session.windowName(program.window), "Tavimar")
        # A screen reader lists the program under the name of its process.
        self.assertIn({"name": "tavimar", "pid": program.pid}, self.session.reader.applications())
        geometry = self.session.windowGeometry(program.window)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), ("480", "470"))
        # Centred on the 1024 x 768 screen.
        self.assertEqual((geometry["X"], geometry["Y"]), ("272", "149"))

        tree = self.waitForStatus(program, STATUS_NO_TEXT)
        seen = statuses + [e["name"] for e in self.session.reader.events()
                           if e["pid"] == program.pid]
        self.assertIn(STATUS_CONNECTED, seen, "the speech library's start-up was not reported "
                      "as connected before the first tick")

        for caption, expected in DEFAULTS.items():
            with self.subTest(list=caption):
                self.assertEqual(comboSelection(comboFor(tree, caption)), expected)
        self.assertEqual(editBox(tree).text, "")

        self.assertTrue(waitFor("the tray icon to dock in trayer",
                                lambda: self.session.trayHolds(program), TIMEOUT))

        with open(self.session.watchedFile, "rb") as f:
            self.assertEqual(f.read(), b"")
        marker = os.path.join(self.session.runtimeDir, "LDWB")
        self.assertTrue(os.path.isfile(marker), "no marker LDWB in XDG_RUNTIME_DIR")
        with open(marker, "rb") as f:
            self.assertEqual(f.read(), b"\x00")
        self.assertEqual(self.session.recorder.soundSince(mark), 0,
                         "something was heard although the watched file was emptied")


if __name__ == "__main__":
    unittest.main()
