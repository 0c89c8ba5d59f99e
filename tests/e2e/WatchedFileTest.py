"""Text handed over through the watched file is spoken once per change of its time stamp."""

import os
import time
import unittest

from TavimarTestCase import (STATUS_NO_TEXT, STATUS_SYNTHESISED, TIMEOUT, TavimarTestCase,
                             editBox, statusText)

TEXT = "今天天气很好，我们一起去公园散步吧。"
# Long enough for ticks to come and go while nothing may be spoken.
QUIET_SECONDS = 3.5


class WatchedFileTest(TavimarTestCase):
    def setUp(self):
        super().setUp()
        self.program = self.startProgram()
        # After the first tick the emptied file counts as loaded.
        self.waitForStatus(self.program, STATUS_NO_TEXT)
        self.session.reader.events()

    def speakWatchedFile(self, what):
        mark = self.session.recorder.mark()
        self.writeWatchedFile(TEXT.encode("gbk"))
        utterance = self.session.recorder.waitForUtterance(mark, TIMEOUT)
        tree = self.waitForStatus(self.program, STATUS_SYNTHESISED)
        self.assertGreater(utterance.spanSeconds, 1.0, "%s: too short to be the text" % what)
        self.log("%s: heard %r" % (what, utterance))
        return tree, utterance

    def testRewriteIsSpokenOncePerSecondOfItsTimeStamp(self):
        tree, _ = self.speakWatchedFile("first write")
        self.assertEqual(editBox(tree).text, TEXT)

        # The same text again, its time stamp kept within the same second (only the fraction
        # differs), put in place at once so that no tick sees a half-done write.
        loaded = os.stat(self.session.watchedFile)
        second = loaded.st_mtime_ns // 1_000_000_000
        fraction = loaded.st_mtime_ns % 1_000_000_000
        keep = second * 1_000_000_000 + (1 if fraction > 500_000_000 else 999_000_000)
        staging = os.path.join(self.session.programDir, ".staging")
        with open(staging, "wb") as f:
            f.write(TEXT.encode("gbk"))
        os.utime(staging, ns=(keep, keep))
        os.replace(staging, self.session.watchedFile)
        self.session.reader.events()
        mark = self.session.recorder.mark()
        deadline = time.monotonic() + QUIET_SECONDS
        while time.monotonic() < deadline:
            self.assertEqual(self.session.recorder.soundSince(mark), 0,
                             "the rewrite within the same second was spoken again")
            time.sleep(0.2)
        statuses = [e["name"] for e in self.session.reader.events()
                    if e["pid"] == self.program.pid and e["role"] in ("label", "status bar")]
        self.assertEqual(statuses, [], "a new request ran for an unchanged time stamp")
        self.assertEqual(statusText(self.treeOf(self.program)), STATUS_SYNTHESISED)

        # A later time stamp is a change again: the ticks were running all along.
        self.speakWatchedFile("write in a later second")


if __name__ == "__main__":
    unittest.main()
