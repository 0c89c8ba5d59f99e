# SPDX-License-Identifier: GPL-3.0-or-later
"""Text handed over through the watched file is spoken once per change of its time stamp."""

import os
import time
import unittest

from TavimarTestCase import (STATUS_NO_TEXT, STATUS_SYNTHESISED, TIMEOUT, TavimarTestCase,
                             editBox, statusText)

TEXT = "今天天气很好，我们一起去公园散步吧。"
SECOND_TEXT = "下午三点在会议室开会。"
# Long enough for ticks to come and go while nothing may be spoken.
QUIET_SECONDS = 3.5


class WatchedFileTest(TavimarTestCase):
    def setUp(self):
        super().setUp()
        self.program = self.startProgram()
        # After the first tick the emptied file counts as loaded.
        self.waitForStatus(self.program, STATUS_NO_TEXT)
        self.session.reader.events()

    def speakWatchedFile(self, what, data=None):
        mark = self.session.recorder.mark()
        self.writeWatchedFile(TEXT.encode("gbk") if data is None else data)
        utterance = self.session.recorder.waitForUtterance(mark, TIMEOUT)
        tree = self.waitForStatus(self.program, STATUS_SYNTHESISED)
        self.assertGreater(utterance.spanSeconds, 1.0, "%s: too short to be the text" % what)
        self.log("%s: heard %r" % (what, utterance))
        return tree, utterance

    def putInPlace(self, data, mtimeNs):
        """Replaces the watched file in one step with `data` stamped `mtimeNs`, so that no tick
        sees a half-done write."""
        staging = os.path.join(self.session.programDir, ".staging")
        with open(staging, "wb") as f:
            f.write(data)
        os.utime(staging, ns=(mtimeNs, mtimeNs))
        os.replace(staging, self.session.watchedFile)

    def testEveryNewTimeStampIsSpokenEvenWithinOneSecond(self):
        tree, _ = self.speakWatchedFile("first write")
        self.assertEqual(editBox(tree).text, TEXT)
        loaded = os.stat(self.session.watchedFile).st_mtime_ns
        second = loaded // 1_000_000_000 * 1_000_000_000
        fraction = loaded % 1_000_000_000
        other = second + (1 if fraction > 500_000_000 else 999_000_000)

        # The same second, another fraction of it: a new text to speak.
        mark = self.session.recorder.mark()
        self.putInPlace(SECOND_TEXT.encode("gbk"), other)
        utterance = self.session.recorder.waitForUtterance(mark, TIMEOUT)
        self.waitForTree(self.program, "the rewrite within the same second in the edit box",
                         lambda t: editBox(t).text == SECOND_TEXT and statusText(t) == STATUS_SYNTHESISED)
        self.log("rewrite within the same second: heard %r" % (utterance,))

        # Given back exactly the time stamp it was loaded with: not a change.
        self.putInPlace(TEXT.encode("gbk"), other)
        self.session.reader.events()
        mark = self.session.recorder.mark()
        deadline = time.monotonic() + QUIET_SECONDS
        while time.monotonic() < deadline:
            self.assertEqual(self.session.recorder.soundSince(mark), 0,
                             "a file with the time stamp already loaded was spoken again")
            time.sleep(0.2)
        statuses = [e["name"] for e in self.session.reader.events()
                    if e["pid"] == self.program.pid and e["role"] in ("label", "status bar")]
        self.assertEqual(statuses, [], "a new request ran for an unchanged time stamp")
        self.assertEqual(editBox(self.treeOf(self.program)).text, SECOND_TEXT)


    def testAUtf8FileIsShownAndSpokenAsTheSameTextInGbk(self):
        # What Linux programs write, with the default text encoding (GB2312) left as it is.
        tree, fromUtf8 = self.speakWatchedFile("UTF-8 file", TEXT.encode("utf-8"))
        self.assertEqual(editBox(tree).text, TEXT)
        tree, fromGbk = self.speakWatchedFile("GBK file", TEXT.encode("gbk"))
        self.assertEqual(editBox(tree).text, TEXT)
        # The same text gives the same speech, give or take the engine's few hundred samples;
        # the text misread as GBK would be another string of characters altogether.
        self.assertAlmostEqual(fromUtf8.spanSeconds, fromGbk.spanSeconds, delta=0.1 * fromGbk.spanSeconds)
        self.assertAlmostEqual(fromUtf8.loudSeconds, fromGbk.loudSeconds, delta=0.1 * fromGbk.loudSeconds)


class OpenWriterTest(TavimarTestCase):
    def testAWriterHoldingTheFileOpenAtStartIsHeard(self):
        path = self.session.watchedFile
        with open(path, "wb") as f:
            f.write("上次留下的文本".encode("gbk"))
        os.chmod(path, 0o600)
        before = os.stat(path)
        with open(path, "ab", buffering=0) as writer:
            program = self.startProgram()
            self.waitForStatus(program, STATUS_NO_TEXT)
            after = os.stat(path)
            self.assertEqual((after.st_ino, after.st_mode, after.st_uid, after.st_size),
                             (before.st_ino, before.st_mode, before.st_uid, 0),
                             "start-up did not empty the watched file where it stands")
            # What the writer writes afterwards, through the file it held all along, is spoken.
            mark = self.session.recorder.mark()
            writer.write(TEXT.encode("gbk"))
            self.session.recorder.waitForUtterance(mark, TIMEOUT)
            tree = self.waitForStatus(program, STATUS_SYNTHESISED)
            self.assertEqual(editBox(tree).text, TEXT)
        self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


if __name__ == "__main__":
    unittest.main()
