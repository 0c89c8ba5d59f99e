"""What the user sees when the machine lets the program down."""

import os
import unittest
from datetime import datetime, timedelta

from TavimarTestCase import (CAPTION_SAVED_PREFIX, CAPTION_SAVING, CHECK_SAVE, STATUS_NO_TEXT,
                             STATUS_SYNTHESISED, TIMEOUT, TavimarTestCase, captionTexts, findOne,
                             statusText)
from TestSession import waitFor

TEXT = "今天天气很好，我们一起去公园散步吧。".encode("gbk")
FATAL_LINE = "运行时出错!"
MISSING_EXPORT = "无法找到指定DLL库文件“libmsc.so”中的输出命令“QTTSInit”"


def savedFileName(moment):
    """The name a save at `moment` (local time) gets."""
    name = "语音%d年%d月%d日" % (moment.year, moment.month, moment.day)
    if moment.second:
        name += "%d时%d分%d秒" % (moment.hour, moment.minute, moment.second)
    elif moment.minute:
        name += "%d时%d分" % (moment.hour, moment.minute)
    elif moment.hour:
        name += "%d时" % moment.hour
    return name + ".wav"


class NoSoundServerTest(TavimarTestCase):
    soundServer = False

    def testSpeechIsReportedAndNothingHangs(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)
        self.writeWatchedFile(TEXT)
        self.waitForStatus(program, STATUS_SYNTHESISED)
        self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


class MissingLibraryTest(TavimarTestCase):
    withLibrary = False

    def errorBoxShown(self, program):
        for window in self.session.windowsOf(program.pid):
            if self.session.windowName(window) == "错误":
                tree = self.session.reader.tree(program.pid)
                if tree is not None and tree.find(where=lambda n: MISSING_EXPORT in n.name
                                                  or MISSING_EXPORT in (n.text or "")):
                    return True
        return False

    def testFatalErrorNamesTheMissingExport(self):
        self.assertFalse(os.path.exists(os.path.join(self.session.programDir, "libmsc.so")))
        self.assertNotIn("LD_LIBRARY_PATH", self.session.env)
        program = self.session.launch()
        shown = waitFor("the error box", lambda: self.errorBoxShown(program) or not program.running(),
                        TIMEOUT, interval=0.05)
        self.assertTrue(program.running() and shown,
                        "tavimar ended before its error box could be read: %s" % program.stderr())
        # The box closes by itself and the process ends at once.
        self.assertEqual(program.waitForExit(TIMEOUT), 255)
        stderr = program.stderr()
        fatal = stderr.find(FATAL_LINE)
        self.assertTrue(fatal >= 0 and stderr.find(MISSING_EXPORT, fatal) > fatal,
                        "stderr was: %r" % stderr)


class UnwritableSaveTest(TavimarTestCase):
    def testFailedSaveLeavesTheSavingCaption(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)
        self.press(program, CHECK_SAVE, role="check box", action="toggle")
        self.waitForTree(program, "the save box ticked",
                         lambda t: "checked" in findOne(t, "check box", CHECK_SAVE).states)

        # Directories stand at every name a save could take in the coming minutes.
        now = datetime.now().replace(microsecond=0)
        for s in range(-2, 180):
            os.makedirs(os.path.join(self.session.programDir, savedFileName(now + timedelta(seconds=s))),
                        exist_ok=True)
        mark = self.session.recorder.mark()
        self.writeWatchedFile(TEXT)
        self.session.recorder.waitForUtterance(mark, TIMEOUT)
        tree = self.waitForTree(program, "the saving caption after the synthesis",
                                lambda t: statusText(t) == STATUS_SYNTHESISED
                                and CAPTION_SAVING in captionTexts(t))
        self.assertFalse(any(c.startswith(CAPTION_SAVED_PREFIX) for c in captionTexts(tree)))
        self.assertEqual(self.savedWavFiles(), [])


if __name__ == "__main__":
    unittest.main()
