# SPDX-License-Identifier: GPL-3.0-or-later
"""The user's readings file and SSML <phoneme>, heard in the window: the saved speech of a text
read with an entry is the speech of the text written with that reading."""

import os
import shutil
import unittest

from TavimarTestCase import (CAPTION_SAVED_PREFIX, CHECK_SAVE, STATUS_NO_TEXT, STATUS_SAVED, TIMEOUT,
                             TavimarTestCase, captionTexts, comboFor, comboSelection, findOne, statusText)
from TestSession import buildDir
from WavFile import WavFile

QUEUE_CALL = "请单雪到三号窗口。"
# 善 is read shan4 of itself: the same words as 单雪 read shan4 xue3.
AS_WRITTEN = "请善雪到三号窗口。"
PHONEME = '<speak>请<phoneme alphabet="x-pinyin" ph="shan4 xue3">单雪</phoneme>到三号窗口。</speak>'


class ReadingsTest(TavimarTestCase):
    def setUp(self):
        super().setUp()
        # Readings need the Chinese reading data beside the library.
        shutil.copytree(os.path.join(buildDir(), "zh"), os.path.join(self.session.programDir, "zh"))
        folder = os.path.join(self.session.home, ".config", "tavimar")
        os.makedirs(folder)
        self.readings = os.path.join(folder, "readings.txt")
        self.writeReadings("# the counter\n单雪\tshan4 xue3\n")

    def writeReadings(self, text):
        with open(self.readings, "w", encoding="utf-8") as f:
            f.write(text)

    def savedSpeech(self, program, text):
        """Hands `text` over through the watched file and gives the audio saved for it."""
        for name in self.savedWavFiles():
            os.remove(os.path.join(self.session.programDir, name))
        self.writeWatchedFile(text.encode("gbk"))

        def saved(tree):
            names = self.savedWavFiles()
            return (len(names) == 1 and statusText(tree) == STATUS_SAVED
                    and CAPTION_SAVED_PREFIX + names[0] in captionTexts(tree))
        self.waitForTree(program, "the speech of %r saved" % text, saved, timeout=TIMEOUT)
        audio = WavFile(os.path.join(self.session.programDir, self.savedWavFiles()[0])).audio
        self.assertGreater(len(audio), 32000, "%r: too short to be the text" % text)
        return audio

    def testAnEntryAndAPhonemeAreHeardAsTheReadingTheyGive(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)
        self.press(program, CHECK_SAVE, role="check box", action="toggle")
        self.waitForTree(program, "the save box ticked",
                         lambda t: "checked" in findOne(t, "check box", CHECK_SAVE).states)

        entry = self.savedSpeech(program, QUEUE_CALL)
        self.assertEqual(entry, self.savedSpeech(program, AS_WRITTEN), "the entry is not what was heard")

        # An edit is heard from the next text on, without a restart.
        self.writeReadings("单雪\tchan2 yu2\n")
        edited = self.savedSpeech(program, QUEUE_CALL)
        self.assertNotEqual(edited, entry, "the edited readings file was not read again")

        # SSML: the phoneme wins over the file's entry.
        self.focusControl(program, comboFor(self.treeOf(program), "文本类型"))
        self.pressKeys(program, "Down")
        self.waitForTree(program, "SSML chosen",
                         lambda t: comboSelection(comboFor(t, "文本类型")) == "ssml格式文本")
        phoneme = self.savedSpeech(program, PHONEME)
        self.assertEqual(phoneme, self.savedSpeech(program, "<speak>%s</speak>" % AS_WRITTEN),
                         "the phoneme is not what was heard")


if __name__ == "__main__":
    unittest.main()
