# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop session, a service manager or a terminal asking the program to end: it closes as
if its window were closed, even in the middle of saving, and leaves no half-written file."""

import fcntl
import os
import signal
import time
import unittest

from TavimarTestCase import (CHECK_SAVE, STATUS_NO_TEXT, TIMEOUT, TavimarTestCase, findOne)
from WavFile import HEADER_SIZE, WavFile

# Long enough that writing its WAV (about 12 MB) takes a moment to catch.
LONG_TEXT = ("今天天气很好，我们一起去公园散步吧。" * 90).encode("gbk")


class StopSignalTest(TavimarTestCase):
    def markerHeld(self):
        try:
            fd = os.open(os.path.join(self.session.runtimeDir, "LDWB"), os.O_RDWR | os.O_NOFOLLOW)
        except OSError:
            return False
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
        except OSError:
            return True
        finally:
            os.close(fd)

    def temporaryFiles(self):
        return [n for n in os.listdir(self.session.programDir) if ".tmp-" in n]

    def testEachSignalDuringASaveEndsCleanlyWithTheFileWhole(self):
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            name = signal.Signals(signum).name
            program = self.startProgram()
            self.waitForStatus(program, STATUS_NO_TEXT)
            self.press(program, CHECK_SAVE, role="check box", action="toggle")
            self.waitForTree(program, "the save box ticked",
                             lambda t: "checked" in findOne(t, "check box", CHECK_SAVE).states)
            before = set(self.savedWavFiles())
            self.writeWatchedFile(LONG_TEXT)

            # Sent the moment the save's temporary file appears, or once the save is done if
            # it was too quick to be caught.
            caught = False
            deadline = time.monotonic() + TIMEOUT * 2
            while time.monotonic() < deadline:
                if self.temporaryFiles():
                    caught = True
                    break
                if set(self.savedWavFiles()) - before:
                    break
                time.sleep(0.001)
            os.kill(program.pid, signum)
            self.log("%s: sent %s" % (name, "while the save was being written" if caught
                                      else "after the save"))

            self.assertEqual(program.waitForExit(TIMEOUT), 0, "%s: %s" % (name, program.stderr()))
            self.assertFalse(self.markerHeld(), name)
            self.assertEqual(self.temporaryFiles(), [], name)
            # The save under way was finished before the program closed.
            saved = sorted(set(self.savedWavFiles()) - before)
            self.assertEqual(len(saved), 1, "%s: saved %r" % (name, saved))
            wav = WavFile(os.path.join(self.session.programDir, saved[0]))
            self.assertEqual(wav.riffSize + 8, len(wav.image), name)
            self.assertEqual(wav.dataSize, len(wav.image) - HEADER_SIZE, name)
            self.assertGreater(wav.dataSize, 0, name)


if __name__ == "__main__":
    unittest.main()
