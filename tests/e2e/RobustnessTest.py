# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile things at the watched file's name, and a storm of rewrites and clicks: the program
keeps answering, keeps speaking, and closes cleanly."""

import ctypes
import os
import random
import shutil
import socket
import stat
import time
import unittest

from TavimarTestCase import (BUTTON_START, STATUS_NO_TEXT, STATUS_SYNTHESISED, TIMEOUT,
                             TavimarTestCase, editBox, findOne, statusText)
from TestSession import WATCHED_FILE, waitFor

STATUS_SENT = "成功发送转换文本，等待返回结果中......"
STATUS_SYNTHESISING = "正在合成语音，请稍候..."
# Everything a finished request can show; a hostile text may end in any of them.
REQUEST_OUTCOMES = (STATUS_NO_TEXT, STATUS_SYNTHESISED, "语音合成失败", "发送转换文本失败",
                    "启动会话失败，请检查appid是否可用")

BIG_TEXT_BYTES = 5 * 1024 * 1024
# Small: whatever it turns into is played to the end before the next marker can be heard.
BINARY_BYTES = 64
# A spoken marker between the hostile cases shows that the program still speaks.
MARKER = "第%d段：程序仍然正常朗读。"
SILENCE_SECONDS = 1.0
# Status must hold this long before the storm counts as settled.
SETTLED_SECONDS = 2.5

# The storm's size; the defaults are what CTest runs.
REWRITES = int(os.environ.get("TAVIMAR_ROBUST_REWRITES", "200"))
MIN_INTERVAL = float(os.environ.get("TAVIMAR_ROBUST_MIN_INTERVAL", "0.1"))
MAX_INTERVAL = float(os.environ.get("TAVIMAR_ROBUST_MAX_INTERVAL", "1.5"))
SEED = os.environ.get("TAVIMAR_ROBUST_SEED")

# Takeovers: long texts (each about 30 MB of audio, seconds of synthesis) rewritten faster than
# the tick, so that each is replaced while it collects.
TAKEOVER_TEXT_BYTES = 8000
TAKEOVERS = 20
TAKEOVER_INTERVAL = 0.4
# What may come on top of one request's peak: the allocator's slack.
TAKEOVER_SLACK_KB = 16 * 1024

AT_FDCWD = -100
RENAME_EXCHANGE = 2
_libc = ctypes.CDLL(None, use_errno=True)

CHINESE = ["今天天气很好", "我们一起去公园散步吧", "请注意安全", "会议将在下午三点开始",
           "这是一段很长的测试文本", "列车即将进站", "欢迎使用朗读工具", "数据已经保存"]
ENGLISH = ["hello", "world", "the quick brown fox", "jumps over", "the lazy dog", "2024",
           "version 1.5", "OK"]


def bigText(rng, size):
    """GBK Chinese and ASCII mixed, in lines, at least `size` bytes."""
    lines = []
    total = 0
    while total < size:
        words = [rng.choice(CHINESE) if rng.random() < 0.5 else rng.choice(ENGLISH)
                 for _ in range(rng.randint(3, 8))]
        line = "，".join(words) + "。"
        lines.append(line)
        total += len(line.encode("gbk")) + 1
    return "\n".join(lines) + "\n"


def randomBinary(withZeros):
    data = bytearray(os.urandom(BINARY_BYTES).replace(b"\x00", b"\xFE"))
    if withZeros:
        # The text ends at the first zero; what follows must be ignored, zeros and all.
        for i in range(BINARY_BYTES // 2, BINARY_BYTES, 5):
            data[i] = 0
    return bytes(data)


def isRealDirectory(path):
    return os.path.isdir(path) and not os.path.islink(path)


def removeAny(path):
    if isRealDirectory(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


def putInPlace(staging, path):
    """Moves `staging` to `path` in one step, so that no tick sees the name missing or half
    made; a directory on either side needs an exchange, which rename cannot do."""
    if not (isRealDirectory(staging) or isRealDirectory(path)) or not os.path.lexists(path):
        os.rename(staging, path)
        return
    if _libc.renameat2(AT_FDCWD, os.fsencode(staging), AT_FDCWD, os.fsencode(path),
                       RENAME_EXCHANGE) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "renameat2(RENAME_EXCHANGE) of %s: %s" % (path, os.strerror(err)))
    removeAny(staging)


def writeFile(data):
    def make(path):
        with open(path, "wb") as f:
            f.write(data)
    return make


def makeDirectory(path):
    os.mkdir(path)
    with open(os.path.join(path, "inside.txt"), "wb") as f:
        f.write("目录里的文件".encode("gbk"))


def symlinkToFreshDirectory(path):
    target = path + ".target"
    removeAny(target)
    makeDirectory(target)
    os.symlink(os.path.basename(target), path)


def makeFifo(path):
    os.mkfifo(path)


def makeSocket(path):
    # Opening a socket's name fails for everyone, root included.
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.bind(path)
    finally:
        s.close()


def selfLoop(path):
    # Resolves to itself once it stands at the watched name: no open can follow it.
    os.symlink(WATCHED_FILE, path)


class RobustnessTest(TavimarTestCase):
    def setUp(self):
        super().setUp()
        seed = int(SEED) if SEED else random.randrange(1 << 32)
        self.log("seed %d (TAVIMAR_ROBUST_SEED repeats a run)" % seed)
        self.rng = random.Random(seed)
        self.staging = os.path.join(self.session.programDir, ".staging")
        self.nextSecond = 0
        self.program = self.startProgram()
        self.waitForStatus(self.program, STATUS_NO_TEXT)

    # --- the watched name ------------------------------------------------------------------

    def plant(self, make):
        """Puts what `make` builds at the watched name, in a later second than whatever stood
        there before, so that its time stamp counts as a change."""
        waitFor("the clock to pass the second of the last change",
                lambda: time.time() >= self.nextSecond, 5, interval=0.01)
        removeAny(self.staging)
        make(self.staging)
        putInPlace(self.staging, self.session.watchedFile)
        self.nextSecond = int(time.time()) + 1

    # --- reading the window ----------------------------------------------------------------

    def readNow(self, light=True):
        """One read of the window that must answer: no retry hides a program that hangs."""
        self.assertTrue(self.program.running(), "tavimar ended with status %s: %s"
                        % (self.program.service.popen.returncode, self.program.stderr()))
        tree = self.session.reader.tree(self.program.pid, light)
        self.assertIsNotNone(tree, "tavimar is no longer known to AT-SPI")
        self.assertIsNotNone(statusText(tree), "no status bar in the window")
        self.lastTree = tree
        return tree

    def waitForSilence(self):
        frames = int(SILENCE_SECONDS * 50)

        def quiet():
            loud = self.session.recorder.refresh()
            return len(loud) >= frames and max(loud[-frames:]) < 100.0
        waitFor("the sink to fall silent", quiet, 120, interval=0.2)

    def speakMarker(self, number):
        """Hands over a short text and hears it: the program still does its job."""
        text = MARKER % number
        self.waitForSilence()
        mark = self.session.recorder.mark()
        self.plant(writeFile(text.encode("gbk")))
        self.waitForTree(self.program, "the marker %r to be spoken" % text,
                         lambda t: statusText(t) == STATUS_SYNTHESISED and editBox(t).text == text,
                         light=True, describe=lambda t: editBox(t).text[:80])
        heard = self.session.recorder.waitForUtterance(mark, TIMEOUT, silenceAfter=SILENCE_SECONDS)
        self.assertGreater(heard.spanSeconds, 0.5, "the marker %r was not heard whole" % text)
        return text

    # --- the tests -------------------------------------------------------------------------

    def testHostileWatchedFilesDoNoHarm(self):
        big = bigText(self.rng, BIG_TEXT_BYTES)
        emptied = lambda t: (editBox(t).text or "") == ""
        cases = [
            # what stands at the name, how it is made, when tavimar has taken it, what it shows
            ("5 MB of text", writeFile(big.encode("gbk")), lambda t: editBox(t).text == big,
             # Far too long to wait for: the next marker has to take over from it.
             (STATUS_SENT, STATUS_SYNTHESISING)),
            ("random bytes with zeros", writeFile(randomBinary(True)), None, REQUEST_OUTCOMES),
            ("random bytes without zeros", writeFile(randomBinary(False)), None, REQUEST_OUTCOMES),
            ("a directory", makeDirectory, emptied, (STATUS_NO_TEXT,)),
            ("a symbolic link to a directory", symlinkToFreshDirectory, emptied, (STATUS_NO_TEXT,)),
            ("a FIFO", makeFifo, emptied, (STATUS_NO_TEXT,)),
            ("a socket", makeSocket, emptied, (STATUS_NO_TEXT,)),
            ("a symbolic link to itself", selfLoop, emptied, (STATUS_NO_TEXT,)),
        ]
        for number, (what, make, taken, shows) in enumerate(cases, 1):
            # Each case follows a spoken marker, so the edit box shows when it has been taken.
            marker = self.speakMarker(number)
            if taken is None:
                taken = lambda t: editBox(t).text != marker
            self.plant(make)
            planted = describeName(self.session.watchedFile)
            tree = self.waitForTree(self.program, "tavimar to take %s" % what,
                                    lambda t: taken(t) and statusText(t) in shows, light=True,
                                    describe=lambda t: (editBox(t).text or "")[:80])
            self.log("%s: status %r" % (what, statusText(tree)))
            self.readNow()
            self.assertEqual(describeName(self.session.watchedFile), planted,
                             "tavimar changed %s at the watched name" % what)
        # Ordinary text is spoken again after the last case.
        self.speakMarker(len(cases) + 1)
        self.log("peak memory of tavimar: %s" % peakMemory(self.program.pid))
        self.assertEqual(self.closeWithEscape(self.program), 0, self.program.stderr())

    def testStormOfRewritesAndClicks(self):
        button = findOne(self.readNow(), "push button", BUTTON_START)
        presses = 0
        slowestRead = 0.0
        last = None
        mark = None
        for number in range(1, REWRITES + 1):
            interval = self.rng.uniform(MIN_INTERVAL, MAX_INTERVAL)
            pressAfter = self.rng.uniform(0, interval) if self.rng.random() < 0.5 else None
            started = time.monotonic()
            if number == REWRITES:
                # The last text must not share its second with the one before it, or its
                # time stamp would not count as a change.
                mark = self.session.recorder.mark()
                waitFor("the clock to pass the second of the last rewrite",
                        lambda: time.time() >= self.nextSecond, 5, interval=0.01)
            last = "第%d次改写：请%d号到%d号窗口办理。" % (
                number, self.rng.randint(1, 99), self.rng.randint(1, 99))
            with open(self.staging, "wb") as f:
                f.write(last.encode("gbk"))
            os.rename(self.staging, self.session.watchedFile)
            self.nextSecond = int(time.time()) + 1

            before = time.monotonic()
            self.readNow()
            slowestRead = max(slowestRead, time.monotonic() - before)
            if pressAfter is not None:
                sleepUntil(started + pressAfter)
                self.session.reader.doAction(self.program.pid, button, "press")
                presses += 1
            sleepUntil(started + interval)
        self.log("%d rewrites, %d presses, slowest read %.2f s" % (REWRITES, presses, slowestRead))

        # The last rewrite is the last request: its text stays in the edit box and was spoken.
        self.waitForSettled(lambda t: editBox(t).text == last
                            and statusText(t) == STATUS_SYNTHESISED)
        self.assertGreater(self.session.recorder.soundSince(mark), 0,
                           "nothing was heard after the last rewrite")
        self.assertEqual(self.closeWithEscape(self.program), 0, self.program.stderr())

    def waitForSettled(self, accept, timeout=60):
        """Reads the window until `accept` has held for SETTLED_SECONDS on end."""
        deadline = time.monotonic() + timeout
        since = None
        while True:
            tree = self.readNow()
            now = time.monotonic()
            if accept(tree):
                since = since if since is not None else now
                if now - since >= SETTLED_SECONDS:
                    return tree
            else:
                since = None
            if now >= deadline:
                self.fail("the window did not settle: status %r, edit box %r"
                          % (statusText(tree), (editBox(tree).text or "")[:80]))
            time.sleep(0.1)


class TakeoverTest(RobustnessTest):
    # Without a sound server nothing plays, so no sound holds memory while it is heard: what
    # remains is the requests' own.
    soundServer = False

    def testFastTakeoversStayWithinOneRequestsMemory(self):
        # One long text synthesised whole shows what one request costs at its peak.
        long = bigText(self.rng, TAKEOVER_TEXT_BYTES)
        self.plant(writeFile(long.encode("gbk")))
        self.waitForTree(self.program, "the long text synthesised whole",
                         lambda t: statusText(t) == STATUS_SYNTHESISED and editBox(t).text == long,
                         timeout=120, light=True, describe=lambda t: statusText(t))
        oneRequest = memoryKb(self.program.pid, "VmHWM")

        # Rewrites faster than the tick, of texts that take longer than a tick to collect:
        # every request is replaced by the next while it collects.
        for number in range(TAKEOVERS):
            text = "第%d次：" % number + bigText(self.rng, TAKEOVER_TEXT_BYTES)
            with open(self.staging, "wb") as f:
                f.write(text.encode("gbk"))
            os.rename(self.staging, self.session.watchedFile)
            time.sleep(TAKEOVER_INTERVAL)
            self.readNow()
        last = MARKER % TAKEOVERS
        self.plant(writeFile(last.encode("gbk")))
        self.waitForSettled(lambda t: editBox(t).text == last and statusText(t) == STATUS_SYNTHESISED)

        peak = memoryKb(self.program.pid, "VmHWM")
        self.log("peak after one request %d kB, after %d takeovers %d kB" % (oneRequest, TAKEOVERS, peak))
        self.assertLessEqual(peak, oneRequest + TAKEOVER_SLACK_KB,
                             "memory grew with the takeovers instead of staying with one request")
        self.assertEqual(self.closeWithEscape(self.program), 0, self.program.stderr())



def sleepUntil(moment):
    left = moment - time.monotonic()
    if left > 0:
        time.sleep(left)


def describeName(path):
    """The kind of thing at `path` and, for a file, its bytes."""
    st = os.lstat(path)
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return ("file", f.read())
    return (stat.S_IFMT(st.st_mode), sorted(os.listdir(path)) if isRealDirectory(path) else None)


def memoryKb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for pid %d" % (field, pid))


def peakMemory(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


if __name__ == "__main__":
    unittest.main()
