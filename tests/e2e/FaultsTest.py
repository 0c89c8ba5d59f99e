# SPDX-License-Identifier: GPL-3.0-or-later
"""What the user sees when the machine lets the program down."""

import os
import shutil
import subprocess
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

    def errorBox(self, program):
        for window in self.session.windowsOf(program.pid):
            if self.session.windowName(window) == "错误":
                tree = self.session.reader.tree(program.pid)
                if tree is not None and tree.find(where=lambda n: MISSING_EXPORT in n.name
                                                  or MISSING_EXPORT in (n.text or "")):
                    return window
        return None

    def testFatalErrorNamesTheMissingExport(self):
        self.assertFalse(os.path.exists(os.path.join(self.session.programDir, "libmsc.so")))
        self.assertNotIn("LD_LIBRARY_PATH", self.session.env)
        program = self.session.launch()
        box = waitFor("the error box", lambda: self.errorBox(program) or not program.running(),
                      TIMEOUT, interval=0.05)
        self.assertTrue(program.running() and box is not True,
                        "tavimar ended before its error box could be read: %s" % program.stderr())
        # The box waits for the user: gone with its button, and the process with it.
        self.session.focusWindow(box)
        self.session.xdotool("key", "Return")
        self.assertEqual(program.waitForExit(TIMEOUT), 255)
        stderr = program.stderr()
        fatal = stderr.find(FATAL_LINE)
        self.assertTrue(fatal >= 0 and stderr.find(MISSING_EXPORT, fatal) > fatal,
                        "stderr was: %r" % stderr)


CAPTION_SAVE_FAILED = "保存语音文件失败："
# Room left on the full disk: the watched text fits, no WAV of it does.
ROOM_LEFT = 16 * 1024


class FailedSaveTest(TavimarTestCase):
    def blockTheNames(self):
        """Directories stand at every name a save could take in the coming minutes."""
        now = datetime.now().replace(microsecond=0)
        for s in range(-2, 180):
            os.makedirs(os.path.join(self.session.programDir,
                                     savedFileName(now + timedelta(seconds=s))), exist_ok=True)
        return True

    def fillTheDisk(self):
        """Moves the program directory onto a small file system and fills it."""
        mount = os.path.join(self.session.root, "full disk")
        os.makedirs(mount)
        files = [os.path.join(self.session.programDir, n) for n in ("tavimar", "libmsc.so", "tavimar-engine")]
        size = sum(os.path.getsize(f) for f in files) + 1024 * 1024
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=700" % size, "tavimar-full", mount],
                          capture_output=True).returncode != 0:
            return False
        self.addCleanup(subprocess.run, ["umount", "-l", mount], capture_output=True)
        for f in files:
            shutil.copy2(f, mount)
        filler = os.path.join(mount, "filler")
        # Unbuffered, so nothing is left to flush into the full disk when the file closes.
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
            except OSError:
                pass
        os.truncate(filler, os.path.getsize(filler) - ROOM_LEFT)
        self.session.programDir = mount
        self.session.watchedFile = os.path.join(mount, os.path.basename(self.session.watchedFile))
        return True

    def testAFailedSaveSaysWhyAndLeavesNothingBehind(self):
        cases = [
            ("a directory at the file's name", self.blockTheNames, "已有同名的文件夹"),
            ("a full disk", self.fillTheDisk, "磁盘空间不足"),
        ]
        for what, prepare, reason in cases:
            if not prepare():
                self.log("%s: skipped, no small file system can be mounted here" % what)
                continue
            program = self.startProgram()
            self.waitForStatus(program, STATUS_NO_TEXT)
            self.press(program, CHECK_SAVE, role="check box", action="toggle")
            self.waitForTree(program, "the save box ticked",
                             lambda t: "checked" in findOne(t, "check box", CHECK_SAVE).states)
            mark = self.session.recorder.mark()
            self.writeWatchedFile(TEXT)
            self.session.recorder.waitForUtterance(mark, TIMEOUT)
            tree = self.waitForTree(program, "%s: the failed save in the caption" % what,
                                    lambda t: statusText(t) == STATUS_SYNTHESISED
                                    and CAPTION_SAVE_FAILED + reason in captionTexts(t))
            self.assertFalse(any(c.startswith(CAPTION_SAVED_PREFIX) or c == CAPTION_SAVING
                                 for c in captionTexts(tree)), what)
            self.assertEqual(self.savedWavFiles(), [], what)
            self.assertEqual([n for n in os.listdir(self.session.programDir) if ".tmp-" in n], [], what)
            self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


if __name__ == "__main__":
    unittest.main()
