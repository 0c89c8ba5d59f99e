# SPDX-License-Identifier: GPL-3.0-or-later
"""Settings chosen by keyboard rebuild their dependent lists; "默认值" restores every default."""

import unittest

from TavimarTestCase import (BUTTON_DEFAULTS, DEFAULTS, PERSONAL_VOICES, STATUS_NO_TEXT,
                             TavimarTestCase, comboFor, comboItems, comboSelection)

ENGLISH_VOICES = ["Catherine（英文女声）", "henry（英文男声）"]
SPEEX_LEVELS = [str(n) for n in range(11)]


def selections(tree):
    return {caption: comboSelection(comboFor(tree, caption)) for caption in DEFAULTS}


class SettingsTest(TavimarTestCase):
    def choose(self, program, caption, key):
        """Focuses the list announced with `caption` and presses `key` on it."""
        self.focusControl(program, comboFor(self.treeOf(program), caption))
        self.pressKeys(program, key)

    def testKeyboardChoicesAndRestoringDefaults(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)

        # The engine list stands at its last item; Up picks the English engine.
        self.choose(program, "引擎类型", "Up")
        tree = self.waitForTree(program, "the English engine chosen",
                                lambda t: comboSelection(comboFor(t, "引擎类型")) == "英文合成引擎")
        voices = comboFor(tree, "发音人")
        self.assertEqual(comboItems(voices), ENGLISH_VOICES)
        self.assertEqual(comboSelection(voices), ENGLISH_VOICES[0])

        # Home on the audio encoding picks "raw", which has a single level.
        self.choose(program, "音频编码", "Home")
        tree = self.waitForTree(program, "the raw encoding chosen",
                                lambda t: comboSelection(comboFor(t, "音频编码")) == "raw")
        levels = comboFor(tree, "压缩等级")
        self.assertEqual(comboItems(levels), ["无压缩"])
        self.assertEqual(comboSelection(levels), "无压缩")

        self.choose(program, "语速", "Down")
        self.waitForTree(program, "speed 7", lambda t: comboSelection(comboFor(t, "语速")) == "7")

        self.press(program, BUTTON_DEFAULTS)
        tree = self.waitForTree(program, "every default restored",
                                lambda t: selections(t) == DEFAULTS, describe=selections)
        self.assertEqual(comboItems(comboFor(tree, "发音人")), PERSONAL_VOICES)
        self.assertEqual(comboItems(comboFor(tree, "压缩等级")), SPEEX_LEVELS)


if __name__ == "__main__":
    unittest.main()
