# SPDX-License-Identifier: GPL-3.0-or-later
"""Every control can be found and understood by a screen reader, and Tab walks them in order."""

import unittest

from TavimarTestCase import (BUTTON_DEFAULTS, BUTTON_START, CHECK_SAVE, DEFAULTS, GROUP_CAPTION,
                             STATUS_NO_TEXT, TEXT_ROLES, TavimarTestCase, comboFor, editBox,
                             findOne, focusedNode, statusBar, statusText)

EDIT = "edit box"
TAB_ORDER = [EDIT, "引擎类型", "语速", "音量", "发音人", "文本类型", "文本编码", "背景音", "音频编码",
             "音频格式", BUTTON_DEFAULTS, "压缩等级", CHECK_SAVE, BUTTON_START]


def focusedControl(tree):
    """What has the keyboard focus, named as a screen reader would announce it."""
    node = focusedNode(tree)
    if node is None:
        return None
    if node.role in TEXT_ROLES:
        return EDIT
    if node.role == "combo box":
        captions = [c for c in node.labelledBy if c != GROUP_CAPTION]
        return captions[0] if captions else node.name
    return node.name


class AccessibilityTest(TavimarTestCase):
    def setUp(self):
        super().setUp()
        self.program = self.startProgram()
        self.tree = self.waitForStatus(self.program, STATUS_NO_TEXT)

    def testEveryControlIsAnnounced(self):
        tree = self.tree
        self.assertEqual(len(tree.findAll(role="combo box")), len(DEFAULTS))
        for caption, selection in DEFAULTS.items():
            with self.subTest(list=caption):
                combo = comboFor(tree, caption)
                self.assertEqual(combo.name, selection)
                findOne(tree, "label", caption)

        box = editBox(tree)
        self.assertTrue(box.name or box.description, "the edit box has neither name nor description")

        findOne(tree, "panel", GROUP_CAPTION)
        for role, name in (("push button", BUTTON_START), ("push button", BUTTON_DEFAULTS),
                           ("check box", CHECK_SAVE)):
            with self.subTest(control=name):
                self.assertTrue(findOne(tree, role, name).actions, "%s offers no action" % name)

        self.assertIsNotNone(statusBar(tree), "no status bar in the window")
        self.assertEqual(statusText(tree), STATUS_NO_TEXT)

    def testTabWalksTheControlsInFormOrder(self):
        self.session.focusWindow(self.program.window)
        self.waitForTree(self.program, "the focus on the edit box",
                         lambda t: focusedControl(t) == EDIT, light=True)
        walked = [EDIT]
        for _ in range(len(TAB_ORDER)):
            previous = walked[-1]
            self.pressKeys(self.program, "Tab")
            tree = self.waitForTree(self.program, "the focus to leave %r" % previous,
                                    lambda t: focusedControl(t) not in (None, previous),
                                    light=True)
            walked.append(focusedControl(tree))
        self.assertEqual(walked, TAB_ORDER + [EDIT])

        self.pressKeys(self.program, "shift+Tab")
        self.waitForTree(self.program, "Shift+Tab to wrap back to the start button",
                         lambda t: focusedControl(t) == BUTTON_START, light=True)
        self.assertEqual(editBox(self.treeOf(self.program)).text, "", "Tab was typed into the edit box")


if __name__ == "__main__":
    unittest.main()
