# SPDX-License-Identifier: GPL-3.0-or-later
"""Typed text spoken by the start button, and saved as a WAV file when the box is ticked."""

import re
import unittest
from datetime import datetime

from SoundRecorder import FRAME_SECONDS, findUtterance, frameLoudness
from TavimarTestCase import (BUTTON_START, CAPTION_SAVED_PREFIX, CHECK_SAVE, STATUS_NO_TEXT,
                             STATUS_SAVED, STATUS_SYNTHESISED, TIMEOUT, TavimarTestCase, captionTexts,
                             editBox, findOne)
from WavFile import WavFile

TYPED = "ni hao, this is a test of the start button"
SAVED_NAME = re.compile(r"^语音(\d+)年(\d+)月(\d+)日(?:(\d+)时(?:(\d+)分(?:(\d+)秒)?)?)?\.wav$")


def savedTime(name):
    """The local time that a saved file's name spells out."""
    m = SAVED_NAME.match(name)
    if m is None:
        return None
    year, month, day, hour, minute, second = (int(g) if g else 0 for g in m.groups())
    return datetime(year, month, day, hour, minute, second)


class SynthesisButtonTest(TavimarTestCase):
    def testTypedTextIsSpokenAndSavedWhenTicked(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)

        box = editBox(self.treeOf(program))
        self.focusControl(program, box)
        self.session.xdotool("type", "--delay", "20", TYPED)
        self.waitForTree(program, "the typed text in the edit box",
                         lambda t: editBox(t).text == TYPED)

        mark = self.session.recorder.mark()
        self.press(program, BUTTON_START)
        spoken = self.session.recorder.waitForUtterance(mark, TIMEOUT)
        self.log("typed text: heard %r" % spoken)
        self.assertGreater(spoken.spanSeconds, 0.5)
        self.waitForStatus(program, STATUS_SYNTHESISED)
        self.assertEqual(self.savedWavFiles(), [], "saved although the box was not ticked")

        self.press(program, CHECK_SAVE, role="check box", action="toggle")
        self.waitForTree(program, "the save box ticked",
                         lambda t: "checked" in findOne(t, "check box", CHECK_SAVE).states)

        before = datetime.now().replace(microsecond=0)
        mark = self.session.recorder.mark()
        self.press(program, BUTTON_START)
        tree = self.waitForStatus(program, STATUS_SAVED)
        after = datetime.now()
        heard = self.session.recorder.waitForUtterance(mark, TIMEOUT)

        saved = self.savedWavFiles()
        self.assertEqual(len(saved), 1, "expected one saved file, found %r" % saved)
        name = saved[0]
        self.assertIn(CAPTION_SAVED_PREFIX + name, captionTexts(tree))
        when = savedTime(name)
        self.assertIsNotNone(when, "%r is not named after a date and time" % name)
        self.assertTrue(before <= when <= after, "%r is not the time of the save" % name)

        wav = WavFile(self.session.programDir + "/" + name)
        self.assertEqual(wav.fields(), {
            "chunkId": b"RIFF", "riffSize": len(wav.audio) + 36, "format": b"WAVE",
            "fmtId": b"fmt ", "fmtSize": 16, "formatTag": 1, "channels": 1,
            "sampleRate": 16000, "byteRate": 32000, "blockAlign": 2, "bitsPerSample": 16,
            "dataId": b"data", "dataSize": len(wav.audio),
        })
        # The file holds what was played: its sound lasts as long as what the sink heard.
        inFile = findUtterance(frameLoudness(wav.audio), 0, gapFrames=len(wav.audio))
        self.log("saved %s: %d audio bytes, %r; heard %r" % (name, len(wav.audio), inFile, heard))
        self.assertIsNotNone(inFile, "the saved file is silent")
        self.assertAlmostEqual(inFile.spanSeconds, heard.spanSeconds,
                               delta=max(0.3, 0.15 * inFile.spanSeconds),
                               msg="file %r, heard %r" % (inFile, heard))
        self.assertAlmostEqual(inFile.loudSeconds, heard.loudSeconds,
                               delta=max(0.3, 0.15 * inFile.loudSeconds),
                               msg="file %r, heard %r" % (inFile, heard))
        self.assertGreaterEqual(len(wav.audio) / 32000, inFile.spanSeconds - FRAME_SECONDS)


if __name__ == "__main__":
    unittest.main()
