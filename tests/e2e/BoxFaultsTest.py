# SPDX-License-Identifier: GPL-3.0-or-later
"""An unattended box never loses an announcement silently: the real program against a sound
server that is killed, frozen or missing at start, engine workers that die, and a watched file
that cannot be read for a moment."""

import os
import signal
import time
import unittest

from ServiceProcess import descendantsOf
from TavimarTestCase import (STATUS_NO_TEXT, STATUS_SYNTHESISED, TIMEOUT, TavimarTestCase,
                             editBox, statusText)
from TestSession import waitFor

ANNOUNCEMENTS = [
    "请一号顾客到三号窗口办理业务。",
    "请二十五号顾客到七号窗口。",
    "请三十八号顾客到一号窗口办理。",
    "请四十号顾客到二号窗口。",
]
# The player's patience with a missing sound server.
MAX_WAIT = 30.0
LOST = " not played: "


def enginesOf(pid):
    """The program's engine workers (not their piece processes)."""
    found = []
    for kid in descendantsOf(pid):
        try:
            with open("/proc/%d/stat" % kid, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(b")") + 2:].split()
        if b"(tavimar-engine)" in stat and int(fields[1]) == pid and fields[0] != b"Z":
            found.append(kid)
    return found


class BoxTestCase(TavimarTestCase):
    def announce(self, program, text):
        """Writes `text` to the watched file and waits until the window has taken it."""
        self.writeWatchedFile(text.encode("gbk"))
        self.waitForTree(program, "%r to be synthesised" % text,
                         lambda t: editBox(t).text == text and statusText(t) == STATUS_SYNTHESISED,
                         light=True)

    def hear(self, program, text, timeout=TIMEOUT):
        """Announces `text` and gives the loud seconds heard of it."""
        mark = self.session.recorder.mark()
        self.announce(program, text)
        return self.session.recorder.waitForUtterance(mark, timeout).loudSeconds

    def heardSince(self, mark, expected, timeout=60.0):
        """Waits until `expected` loud seconds were recorded since `mark` and the sink fell
        silent again; gives the loud seconds."""
        recorder = self.session.recorder
        def done():
            loud = recorder.refresh()
            quiet = len(loud) >= 75 and max(loud[-75:]) < 100.0
            return quiet and recorder.soundSince(mark) * 0.02 >= expected * 0.9
        try:
            waitFor("%.1f s of speech" % expected, done, timeout, interval=0.2)
        finally:
            heard = recorder.soundSince(mark) * 0.02
            self.log("heard %.2f s of %.2f s" % (heard, expected))
        return heard


class SoundServerFaultsTest(BoxTestCase):
    def testAnnouncementsWaitForAKilledOrFrozenServer(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)
        one = {t: self.hear(program, t) for t in ANNOUNCEMENTS[:3]}

        # Killed, and back after 10 s: both announcements made meanwhile are heard, in turn.
        self.session.killSoundServer()
        started = time.monotonic()
        for text in ANNOUNCEMENTS[:2]:
            self.announce(program, text)
        waitFor("10 s without a sound server", lambda: time.monotonic() - started >= 10, 20)
        self.session.startSoundServerAgain()
        self.heardSince(0, one[ANNOUNCEMENTS[0]] + one[ANNOUNCEMENTS[1]])

        # Frozen for 8 s.
        mark = self.session.recorder.mark()
        self.session.freezeSoundServer(True)
        try:
            started = time.monotonic()
            self.announce(program, ANNOUNCEMENTS[2])
            waitFor("8 s of a frozen server", lambda: time.monotonic() - started >= 8, 20)
        finally:
            self.session.freezeSoundServer(False)
        self.heardSince(mark, one[ANNOUNCEMENTS[2]])
        self.assertNotIn(LOST, program.stderr())
        self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


class SoundServerAbsentAtStartTest(BoxTestCase):
    soundServer = False

    def testOnlyWhatWaitedLongerThanTheBoundIsDroppedAndSaidSo(self):
        # The session's server is not there: the program's socket stays empty until started.
        self.session.pulseSocket = self.session.env["PULSE_SERVER"][len("unix:"):]
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)
        started = time.monotonic()
        self.announce(program, ANNOUNCEMENTS[0])
        waitFor("the first announcement to be %.0f s old" % MAX_WAIT,
                lambda: time.monotonic() - started > MAX_WAIT + 1, MAX_WAIT + 10)
        self.announce(program, ANNOUNCEMENTS[1])
        self.session.startSoundServerAgain()
        self.heardSince(0, 1.0)
        stderr = program.stderr()
        self.assertEqual(stderr.count(LOST), 1, stderr)
        self.assertIn("dropped after waiting 30 s for the sound server", stderr)
        self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


class DeadWorkerTest(BoxTestCase):
    def testAWorkerKilledIdleOrSpeakingCostsNoAnnouncement(self):
        program = self.startProgram()
        self.waitForStatus(program, STATUS_NO_TEXT)
        long = "".join(ANNOUNCEMENTS) * 3
        whole = self.hear(program, long, 90)
        # Idle: each worker in turn, then every worker at once; the next announcements speak.
        workers = waitFor("the engine workers", lambda: enginesOf(program.pid), TIMEOUT)
        for victims in ([workers[0]], workers):
            for pid in victims:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    self.log("worker %d had already been replaced" % pid)
            started = time.monotonic()
            waitFor("the killed workers reaped and replaced",
                    lambda: not set(victims) & set(descendantsOf(program.pid))
                    and len(enginesOf(program.pid)) == len(workers), TIMEOUT, interval=0.01)
            self.log("%d idle worker(s) killed: replaced after %.0f ms"
                     % (len(victims), 1000 * (time.monotonic() - started)))
            for text in ANNOUNCEMENTS[:3]:
                self.assertGreater(self.hear(program, text), 0.5, text)
            workers = enginesOf(program.pid)
        # Speaking: the workers die while the long text is synthesised; all of it is heard.
        mark = self.session.recorder.mark()
        self.writeWatchedFile(long.encode("gbk"))
        # The text shown is the moment its synthesis starts; on a quick machine it may be over
        # before a look at the window sees it under way, so the shown text is the signal.
        self.waitForTree(program, "the long text to be taken up",
                         lambda t: editBox(t).text == long, light=True, interval=0.02)
        for pid in enginesOf(program.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        heard = self.session.recorder.waitForUtterance(mark, 90).loudSeconds
        self.log("long text: %.2f s heard undisturbed, %.2f s with its workers killed" % (whole, heard))
        self.assertAlmostEqual(heard, whole, delta=0.1 * whole)
        self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


class UnreadableWatchedFileTest(BoxTestCase):
    def testAFileThatCannotBeReadForAMomentIsSpokenOnceItCanBe(self):
        # Root reads any file: the program runs without that privilege, as a user's would.
        program = self.session.launch(prefix=["setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                              "--inh-caps=-dac_override,-dac_read_search", "--"])
        program.window = self.session.mainWindow(program)
        self.treeOf(program)
        self.waitForStatus(program, STATUS_NO_TEXT)
        text = ANNOUNCEMENTS[3]
        # A writer that replaces the file, leaving it unreadable for a moment.
        staging = self.session.watchedFile + ".new"
        with open(staging, "wb") as f:
            f.write(text.encode("gbk"))
        os.chmod(staging, 0)
        before = os.stat(self.session.watchedFile).st_mtime
        waitFor("a new second", lambda: time.time() >= int(before) + 1, 5, interval=0.01)
        mark = self.session.recorder.mark()
        os.rename(staging, self.session.watchedFile)
        waitFor("the reason on standard error",
                lambda: "cannot read the watched file" in program.stderr(), TIMEOUT)
        time.sleep(2.5)
        tree = self.treeOf(program, light=True)
        self.assertEqual(statusText(tree), STATUS_NO_TEXT)
        stamp = os.stat(self.session.watchedFile).st_mtime_ns
        os.chmod(self.session.watchedFile, 0o644)
        self.assertEqual(os.stat(self.session.watchedFile).st_mtime_ns, stamp)
        self.waitForTree(program, "the text once readable",
                         lambda t: editBox(t).text == text and statusText(t) == STATUS_SYNTHESISED,
                         light=True)
        self.session.recorder.waitForUtterance(mark, TIMEOUT)
        self.assertEqual(program.stderr().count("cannot read the watched file"), 1, program.stderr())
        self.assertEqual(self.closeWithEscape(program), 0, program.stderr())


if __name__ == "__main__":
    unittest.main()
