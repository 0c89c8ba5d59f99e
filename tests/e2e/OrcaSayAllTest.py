# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca reads Tavimar's edit box to the end through sd_tavimar, every time, also after Orca
quits and starts again on the same running Speech Dispatcher.

Everything is real: the built window, Speech Dispatcher (Debian's) loading the built module
beside the built library, Orca (Debian's) with its defaults and tavimar chosen as its
synthesizer, a private desktop with AT-SPI and a recorded sound server. Orca's "say all" reads
a sentence at a time and asks for the next one only when Speech Dispatcher tells it that the
last one has ended; once the last one has, Orca puts the caret at the end of the text, which is
how the test knows that it was read to the end. Orca's messages and the events it got back
are logged (OrcaSession.OBSERVER) for a failure's message.
"""

import os
import time
import unittest

from OrcaSession import SAY_ALL_KEY, OrcaSession, missingForOrca
from TavimarTestCase import STATUS_NO_TEXT, TavimarTestCase
from TestSession import START_TIMEOUT, waitFor

# About 170 characters in three paragraphs, with numbers, a time, money and a telephone number,
# and the empty lines between paragraphs that Orca also hands over.
TEXT = ("春天来了，公园里的花都开了。孩子们在草地上放风筝，老人们在树下下棋。\n\n"
        "第3章 2024年5月1日 价格¥12.5. 会议在下午 3:45 pm 开始，请准时到场。"
        "电话010-12345678，折扣3.5%。\n\n"
        "年轻人沿着湖边慢慢地跑步，有的人还带着自己的小狗。天气预报说明天会下雨，出门别忘了带伞。"
        "晚上大家一起吃饭，聊了很多有趣的事。")
RUNS = int(os.environ.get("TAVIMAR_ORCA_RUNS", "3"))
# Reading the text takes about 45 s; a say-all that stops never gets there.
SAY_ALL_TIMEOUT = 180.0
# Orca's first words after it starts again (the bug it guards against was 70 s of silence).
HEARD_AGAIN_TIMEOUT = 15.0


class OrcaSayAllTest(TavimarTestCase):
    def setUp(self):
        reason = missingForOrca()
        if reason:
            self.skipTest(reason)
        self.session = OrcaSession().start()
        self.addCleanup(self._closeSession)
        self.lastTree = None
        self.session.startSpeechDispatcher()
        self.program = self.startProgram()
        # The program has emptied its watched file and shown it: the box keeps what is set now.
        self.waitForStatus(self.program, STATUS_NO_TEXT)
        box = self.session.editBox(self.program.pid, "set", TEXT)
        self.assertEqual(box["text"], TEXT)
        self.session.writeOrcaSettings(module="tavimar", language="zh")
        self.session.startOrca()

    def _closeSession(self):
        if self._failed():
            self.log("Orca's messages and events:\n" + "\n".join(
                str(e) for e in self.session.orcaEventList()[-40:]))
        super()._closeSession()

    def sayAllEvents(self, since):
        return [e for e in self.session.orcaEventList()[since:] if e["kind"] in ("speak", "event")]

    def caret(self):
        return self.session.editBox(self.program.pid, "read")["caret"]

    def startSayAll(self):
        """Puts the caret at the start and presses Orca's say-all key; gives the position in
        Orca's log where the say-all began."""
        self.session.focusWindow(self.program.window)
        self.session.xdotool("key", "ctrl+Home")
        waitFor("the caret at the start of the text", lambda: self.caret() == 0, START_TIMEOUT)
        since = len(self.session.orcaEventList())
        self.session.xdotool("key", SAY_ALL_KEY)
        waitFor("Orca to begin reading", lambda: any(
            e["kind"] == "speak" and e.get("sayAll") for e in self.sayAllEvents(since)), START_TIMEOUT)
        return since

    def sayAllToTheEnd(self):
        """One say-all from the start; gives how long it took to reach the end."""
        started = time.monotonic()
        since = self.startSayAll()
        try:
            waitFor("Orca to read to the end (caret at %d)" % len(TEXT),
                    lambda: self.caret() >= len(TEXT), SAY_ALL_TIMEOUT, interval=0.25)
        except AssertionError as e:
            events = self.sayAllEvents(since)
            last = events[-3:] if events else []
            raise AssertionError("%s\nsay-all stopped at caret %d after: %r"
                                 % (e, self.caret(), last)) from None
        sentences = sum(1 for e in self.sayAllEvents(since) if e["kind"] == "speak" and e.get("sayAll"))
        ends = sum(1 for e in self.sayAllEvents(since) if e.get("event") == "end")
        self.assertEqual(ends, sentences, "every sentence Orca handed over ended once")
        return time.monotonic() - started

    def testSayAllReachesTheEndEveryTime(self):
        durations = []
        for run in range(RUNS):
            with self.subTest(run=run):
                durations.append(self.sayAllToTheEnd())
        self.log("say-all to the end %d of %d times, %s s each"
                 % (len(durations), RUNS, ", ".join("%.1f" % d for d in durations)))

    def testSayAllAfterOrcaRestartsOnTheSameSpeechDispatcher(self):
        # Orca quits in the middle of reading, as a user does, with Speech Dispatcher left
        # running; it starts again and is heard at once, and reads to the end.
        since = self.startSayAll()
        waitFor("Orca to reach the second sentence", lambda: sum(
            1 for e in self.sayAllEvents(since) if e["kind"] == "speak" and e.get("sayAll")) >= 2,
            SAY_ALL_TIMEOUT, interval=0.25)
        self.session.stopOrca()
        recorder = self.session.recorder
        quiet = waitFor("the module to fall silent", lambda: self._silentSince(recorder), START_TIMEOUT)
        started = time.monotonic()
        self.session.startOrca()
        waitFor("Orca's first words after it started again", lambda: recorder.soundSince(quiet) > 5,
                HEARD_AGAIN_TIMEOUT)
        heard = time.monotonic() - started
        durations = [self.sayAllToTheEnd() for _ in range(2)]
        self.log("after a restart: heard in %.1f s; say-all to the end in %s s"
                 % (heard, ", ".join("%.1f" % d for d in durations)))

    @staticmethod
    def _silentSince(recorder):
        """A position in the recording after which half a second has been silent, or None."""
        loudness = recorder.refresh()
        quietFrames = 25
        tail = loudness[-quietFrames:]
        if len(tail) == quietFrames and all(v < 100.0 for v in tail):
            return len(loudness)
        return None


if __name__ == "__main__":
    unittest.main()
