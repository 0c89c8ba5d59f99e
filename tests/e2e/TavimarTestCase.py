# SPDX-License-Identifier: GPL-3.0-or-later
"""Base of every end-to-end test: a private session per test, and how a user sees the window."""

import os
import shutil
import signal
import sys
import time
import unittest

from TestSession import TestSession, waitFor

STATUS_CONNECTED = "已成功连接服务器"
STATUS_NO_TEXT = "请输入要合成语音的文本"
STATUS_SYNTHESISED = "语音已合成"
STATUS_SAVED = "语音文件已合成并保存于程序目录"
CAPTION_SAVING = "保存语音文件中。。。"
CAPTION_SAVED_PREFIX = "已保存 "

BUTTON_START = "开始合成"
BUTTON_DEFAULTS = "默认值"
CHECK_SAVE = "保存语音文件"
GROUP_CAPTION = "语音设置"

# Caption of each option list and its selection at start and after "默认值".
DEFAULTS = {
    "引擎类型": "个性化语音引擎",
    "发音人": "艳萍（带语气）",
    "语速": "6",
    "音量": "8",
    "文本类型": "普通格式文本",
    "文本编码": "GB2312",
    "背景音": "0",
    "音频编码": "speex",
    "压缩等级": "7",
    "音频格式": "audio/L16;rate=16000",
}

PERSONAL_VOICES = [
    "小梅（粤语）", "小莉（台湾普通话）", "小蓉（四川话）", "小芸（东北话）", "小坤（河南话）",
    "小强（湖南话）", "小莹（陕西话）", "小芹（青年女声）", "小峰（青年男声）", "楠楠（童年女声）",
    "小佳（少年女声）", "天畅（青年女声）", "老孙（老年男声）", "Terry（青年女英文）", "艳萍（带语气）",
]

# Generous: the machine is shared and small, and a synthesis blocks the program's UI thread.
TIMEOUT = 30.0
MAX_TABS = 20
TEXT_ROLES = ("text", "entry", "paragraph", "document text", "editbar")


def _stopOnTerm(signum, frame):
    # Raised inside the running test, so its clean-ups stop every service it started.
    raise SystemExit("ended by signal %d" % signum)


signal.signal(signal.SIGTERM, _stopOnTerm)


class TavimarTestCase(unittest.TestCase):
    withLibrary = True
    soundServer = True

    def setUp(self):
        self.session = TestSession(withLibrary=self.withLibrary, soundServer=self.soundServer).start()
        self.addCleanup(self._closeSession)
        self.lastTree = None

    # --- diagnostics -----------------------------------------------------------------------

    def _failed(self):
        result = getattr(self._outcome, "result", None)
        if result is None:
            return False
        return any(test is self for test, _ in result.failures + result.errors)

    def _closeSession(self):
        session = self.session
        if self._failed():
            try:
                shot = session.screenshot("failure")
            except Exception:
                shot = None
            lines = ["--- diagnostics of %s ---" % self.id()]
            for program in session.programs:
                lines.append("tavimar pid %d stderr:\n%s" % (program.pid, program.stderr()[-4000:]))
            if self.lastTree is not None:
                lines.append("last accessible tree:\n" + "\n".join(self.lastTree.outline()))
            artifacts = os.environ.get("TAVIMAR_E2E_ARTIFACTS")
            if artifacts:
                target = os.path.join(artifacts, self.id())
                shutil.rmtree(target, ignore_errors=True)
                shutil.copytree(session.logDir, target)
                lines.append("logs%s kept in %s" % (" and screenshot" if shot else "", target))
            sys.stderr.write("\n".join(lines) + "\n")
        session.close()

    def log(self, message):
        """A measured figure, shown in the test's output."""
        sys.stderr.write("[%s] %s\n" % (self.id().split(".")[-1], message))

    # --- the program -----------------------------------------------------------------------

    def startProgram(self):
        """Launches tavimar and waits until its window is shown and readable."""
        program = self.session.launch()
        program.window = self.session.mainWindow(program)
        self.treeOf(program)
        return program

    def treeOf(self, program, light=False):
        def probe():
            if not program.running():
                raise AssertionError("tavimar ended with status %s: %s"
                                     % (program.service.popen.returncode, program.stderr()))
            tree = self.session.reader.tree(program.pid, light)
            if tree is None or tree.find(role="push button", name=BUTTON_START) is None:
                return None
            return tree
        self.lastTree = waitFor("tavimar's window to be readable through AT-SPI", probe, TIMEOUT,
                                interval=0.05)
        return self.lastTree

    def waitForTree(self, program, what, accept, timeout=TIMEOUT, interval=0.1, light=False,
                    describe=None):
        """Re-reads the window until `accept(tree)` holds; gives the tree. On failure the
        message shows `describe(tree)` of the last tree read."""
        def probe():
            tree = self.treeOf(program, light)
            return tree if accept(tree) else None
        try:
            return waitFor(what, probe, timeout, interval)
        except AssertionError as e:
            seen = describe(self.lastTree) if describe and self.lastTree is not None else None
            raise AssertionError("%s\nstatus %r, captions %r%s" % (
                e, statusText(self.lastTree), captionTexts(self.lastTree),
                "" if seen is None else "\nlast read: %r" % (seen,))) from None

    def waitForStatus(self, program, text, timeout=TIMEOUT):
        return self.waitForTree(program, "status %r" % text,
                                lambda t: statusText(t) == text, timeout, light=True)

    def press(self, program, name, role="push button", action="press"):
        node = findOne(self.treeOf(program, light=True), role, name)
        self.session.reader.doAction(program.pid, node, action)

    def focusControl(self, program, node):
        """Puts the keyboard focus on `node`: through AT-SPI where the control offers it
        (Qt's combo boxes do not), otherwise by Tab, as a keyboard user would."""
        self.session.focusWindow(program.window)
        if self.session.reader.grabFocus(program.pid, node):
            self.waitForTree(program, "focus on %r" % node,
                             lambda t: focusedPath(t) == node.path, light=True)
            return
        for _ in range(MAX_TABS):
            previous = focusedPath(self.treeOf(program, light=True))
            if previous == node.path:
                return
            self.pressKeys(program, "Tab")
            self.waitForTree(program, "Tab to move the focus from %r" % previous,
                             lambda t: focusedPath(t) not in (None, previous), light=True)
        self.fail("Tab never reached %r" % node)

    def pressKeys(self, program, *keys):
        self.session.focusWindow(program.window)
        self.session.xdotool("key", "--delay", "50", *keys)

    def closeWithEscape(self, program):
        self.pressKeys(program, "Escape")
        return program.waitForExit(TIMEOUT)

    # --- the watched file ------------------------------------------------------------------

    def writeWatchedFile(self, data):
        """Writes the watched file as another program would, in a later second than its last
        write so that its time stamp, taken to the second, changes."""
        path = self.session.watchedFile
        before = int(os.stat(path).st_mtime) if os.path.exists(path) else None
        for _ in range(5):
            if before is not None:
                waitFor("the clock to pass the second of the last write",
                        lambda: int(time.time()) > before, 5, interval=0.01)
            with open(path, "wb") as f:
                f.write(data)
            if before is None or int(os.stat(path).st_mtime) != before:
                return os.stat(path)
        self.fail("the watched file's time stamp did not change")

    def savedWavFiles(self):
        return sorted(n for n in os.listdir(self.session.programDir)
                      if n.startswith("语音") and n.endswith(".wav")
                      and os.path.isfile(os.path.join(self.session.programDir, n)))


# --- reading the tree ----------------------------------------------------------------------

def focusedNode(tree):
    """The control holding the keyboard focus, or None."""
    focused = tree.findAll(where=lambda n: "focused" in n.states
                           and n.role not in ("list item", "list", "menu item"))
    # A focused edit box reports its viewport as focused too: the control is the outermost.
    focused = [n for n in focused if not any("focused" in a.states for a in n.ancestors())]
    return focused[0] if len(focused) == 1 else None


def focusedPath(tree):
    node = focusedNode(tree)
    return node.path if node is not None else None


def findOne(tree, role, name):
    node = tree.find(role=role, name=name)
    if node is None:
        raise AssertionError("no %s named %r in the window:\n%s"
                             % (role, name, "\n".join(tree.outline())))
    return node


def statusBar(tree):
    return tree.find(role="status bar")


def statusText(tree):
    """What a screen reader reads in the status bar: its name, or the texts inside it."""
    if tree is None:
        return None
    bar = statusBar(tree)
    if bar is None:
        return None
    if bar.name:
        return bar.name
    texts = [n.name or n.text or "" for n in bar.walk() if n is not bar]
    return "".join(t for t in texts if t)


def captionTexts(tree):
    """Texts of the labels outside the settings group and the status bar: the transparent
    label's caption is one of them."""
    if tree is None:
        return None
    out = []
    for node in tree.findAll(role="label"):
        outer = [a.role for a in node.ancestors()]
        if "status bar" in outer or any(a.name == GROUP_CAPTION for a in node.ancestors()):
            continue
        out.append(node.name)
    return out


def comboFor(tree, caption):
    """The option list that a screen reader announces with `caption`."""
    combos = tree.findAll(role="combo box", where=lambda n: caption in n.labelledBy)
    if len(combos) != 1:
        raise AssertionError("expected one option list labelled %r, found %r in:\n%s"
                             % (caption, combos, "\n".join(tree.outline())))
    return combos[0]


def comboItems(combo):
    return [n.name for n in combo.walk() if n.role in ("list item", "menu item")]


def comboSelection(combo):
    return combo.name


def editBox(tree):
    boxes = tree.findAll(where=lambda n: n.role in TEXT_ROLES and "editable" in n.states)
    if len(boxes) != 1:
        raise AssertionError("expected one editable text box, found %r" % boxes)
    return boxes[0]
