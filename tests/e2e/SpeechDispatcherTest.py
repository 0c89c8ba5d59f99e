# SPDX-License-Identifier: GPL-3.0-or-later
"""sd_tavimar behind a private Speech Dispatcher, driven by spd-say and the python3-speechd
client as desktop programs and screen readers drive it, heard through a private sound server.

The module is the built one, beside the built speech library, with the configuration file the
build made for it; one instance plays straight to the sound server, one through Speech
Dispatcher's own audio output.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from ServiceProcess import ServiceProcess
from SoundRecorder import SoundRecorder
from TestSession import DROPPED_ENV, START_TIMEOUT, waitFor

TIMEOUT = 60.0
SENTENCE = "今天天气很好，我们去公园散步吧。"
# A name called twelve times: read shuang1 zhuang4 it sounds about three seconds longer than as
# the front end reads it (dan1 xue3), far beyond what playback adds or takes.
NAME_CALLS = "单雪，" * 12
LONG_TEXT = ("春天来了，公园里的花都开了，红的像火，粉的像霞，白的像雪。"
             "孩子们在草地上放风筝，老人们在树下下棋，年轻人沿着湖边慢慢地跑步。") * 3


def moduleDir():
    path = os.environ.get("TAVIMAR_SDMODULE_DIR")
    if not path:
        raise AssertionError("TAVIMAR_SDMODULE_DIR is not set: it names the folder holding the built "
                             "sd_tavimar and libmsc.so (ctest sets it)")
    return path


def missingTools(built):
    for name in ("sd_tavimar", "libmsc.so"):
        if not os.path.isfile(os.path.join(built, name)):
            return name + " is not built"
    for tool in ("speech-dispatcher", "spd-say", "pulseaudio", "parecord"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    try:
        import speechd  # noqa: F401
    except ImportError:
        return "python3-speechd is not installed"
    return None


class SpeechDispatcherTest(unittest.TestCase):
    def setUp(self):
        built = moduleDir()
        reason = missingTools(built)
        if reason:
            self.skipTest(reason)
        self.root = tempfile.mkdtemp(prefix="tavimar-sd-e2e-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.services = []
        self.addCleanup(self.stopServices)
        dirs = {}
        for name in ("logs", "home", "runtime", "pulse", "speechd"):
            dirs[name] = os.path.join(self.root, name)
            os.makedirs(dirs[name], mode=0o700)
        self.logDir = dirs["logs"]
        os.makedirs(os.path.join(dirs["home"], ".config", "pulse"))
        with open(os.path.join(dirs["home"], ".config", "pulse", "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        pulseSocket = os.path.join(dirs["pulse"], "pulse.sock")
        self.env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV}
        self.env.update({"HOME": dirs["home"], "XDG_RUNTIME_DIR": dirs["runtime"],
                         "PULSE_SERVER": "unix:" + pulseSocket, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})

        self.start("pulseaudio", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--use-pid-file=no",
            "--log-target=stderr", "-L", "module-null-sink sink_name=t",
            "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % pulseSocket, "-L", "module-always-sink"])
        waitFor("the sound server to answer", lambda: subprocess.run(
            ["pactl", "info"], env=self.env, capture_output=True, timeout=10).returncode == 0, START_TIMEOUT)
        self.start("keepalive", ["pacat", "--latency-msec=20", "--device=t", "/dev/zero"])
        self.recorder = SoundRecorder(self.env, self.logDir, os.path.join(self.root, "sink.raw"))
        self.services.append(self.recorder.process)
        self.recorder.waitUntilRecording(START_TIMEOUT)

        with open(os.path.join(built, "speech-dispatcher", "tavimar.conf")) as f:
            moduleConf = f.read()
        self.module = os.path.join(built, "sd_tavimar")
        self.assertIn('AddModule "tavimar" "%s"' % self.module, moduleConf)
        direct = os.path.join(dirs["speechd"], "tavimar.conf")
        with open(direct, "w") as f:
            f.write(moduleConf)
        throughServer = os.path.join(dirs["speechd"], "tavimar-server.conf")
        with open(throughServer, "w") as f:
            f.write(moduleConf.replace('TavimarAudioOutput "pulse"', 'TavimarAudioOutput "server"'))
        self.socket = os.path.join(dirs["speechd"], "speechd.sock")
        with open(os.path.join(dirs["speechd"], "speechd.conf"), "w") as f:
            f.write('CommunicationMethod "unix_socket"\n'
                    'SocketPath "%s"\n'
                    'AudioOutputMethod "pulse"\n'
                    'SymbolsPreproc "no"\n'
                    'AddModule "tavimar" "%s" "%s"\n'
                    'AddModule "tavimar-server" "%s" "%s"\n'
                    'DefaultModule tavimar\n' % (self.socket, self.module, direct, self.module, throughServer))
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + self.socket
        server = self.start("speech-dispatcher", ["speech-dispatcher", "-s", "-C", dirs["speechd"], "-S", self.socket,
                                                  "-t", "120", "-L", self.logDir])
        waitFor("Speech Dispatcher's socket", lambda: os.path.exists(self.socket) or
                (not server.running() and self.fail("speech-dispatcher ended: " + server.stderr())),
                START_TIMEOUT)

    def start(self, name, argv):
        service = ServiceProcess(name, argv, self.env, self.logDir)
        self.services.append(service)
        return service

    def stopServices(self):
        for service in reversed(self.services):
            service.stop()

    def spdSay(self, *args, text=None, wait=True):
        argv = ["spd-say"] + (["-w"] if wait else []) + list(args)
        if text is not None:
            argv += ["--", text]
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(r.returncode, 0, "%s: %s" % (argv, r.stderr.decode(errors="replace")))
        return r.stdout.decode()

    def client(self):
        import speechd
        client = speechd.SSIPClient("tavimar-test", address="unix_socket:" + self.socket, autospawn=False)
        self.addCleanup(client.close)
        return client

    def assertHeard(self, mark, minSeconds=0.3):
        heard = self.recorder.waitForUtterance(mark, TIMEOUT)
        self.assertGreater(heard.loudSeconds, minSeconds, heard)

    def testSentencesAreHeardThroughEitherAudioPathAndEveryVoiceIsListedOnce(self):
        for module in ("tavimar", "tavimar-server"):
            with self.subTest(module=module):
                mark = self.recorder.mark()
                self.spdSay("-o", module, "-l", "zh", "-t", "female1", text=SENTENCE)
                heard = self.recorder.waitForUtterance(mark, TIMEOUT)
                self.assertGreater(heard.loudSeconds, 1.0, heard)
        listed = self.spdSay("-o", "tavimar", "-L").splitlines()
        names = [line.split()[0] for line in listed[1:] if line.strip()]
        self.assertEqual(len(names), len(set(names)), listed)
        self.assertEqual(names.count("vixm"), 1, listed)
        self.assertIn("xiaoyan", names)

    def testIndexMarksReachTheClientInOrderBeforeTheEnd(self):
        import speechd
        for module in ("tavimar", "tavimar-server"):
            with self.subTest(module=module):
                client = self.client()
                client.set_output_module(module)
                client.set_language("zh")
                client.set_data_mode(speechd.DataMode.SSML)
                events = []
                done = threading.Event()

                def callback(kind, index_mark=None):
                    events.append(index_mark if kind == speechd.CallbackType.INDEX_MARK else kind)
                    if kind in (speechd.CallbackType.END, speechd.CallbackType.CANCEL):
                        done.set()

                client.speak('<speak>第一句。<mark name="m1"/>第二句，<break time="300ms"/>'
                             '<say-as interpret-as="characters">ab</say-as><mark name="m2"/>第三句。'
                             '<mark name="m3"/></speak>', callback=callback,
                             event_types=(speechd.CallbackType.INDEX_MARK, speechd.CallbackType.END,
                                          speechd.CallbackType.CANCEL))
                self.assertTrue(done.wait(TIMEOUT), events)
                self.assertEqual(events, ["m1", "m2", "m3", speechd.CallbackType.END])

    def testCancelSilencesTheMessageAndTheModuleSpeaksOn(self):
        for module in ("tavimar", "tavimar-server"):
            with self.subTest(module=module):
                mark = self.recorder.mark()
                self.spdSay("-o", module, "-l", "zh", text=LONG_TEXT, wait=False)
                waitFor("the text to be heard", lambda: self.recorder.soundSince(mark) > 25, TIMEOUT)
                self.spdSay("-C", wait=False)
                heard = self.recorder.waitForUtterance(mark, TIMEOUT, silenceAfter=2.0)
                # The whole text lasts about twenty seconds.
                self.assertLess(heard.loudSeconds, 8.0, heard)
                mark = self.recorder.mark()
                self.spdSay("-o", module, "-l", "zh", text="好")
                self.assertHeard(mark, 0.1)

    def testHostileTextUnknownVoicesCharactersAndKeysAreSpoken(self):
        marker = os.path.join(self.root, "ran")
        cases = [
            (["-l", "zh"], "'; touch %s; ' $(touch %s) `touch %s` <b>&amp;</b>" % (marker, marker, marker)),
            (["-l", "zh", "-y", "NoSuchVoice'; touch %s; '" % marker], "好"),
            (["-l", "en", "-t", "child_male", "-r", "100", "-i", "-50", "-p", "50"], "2.5.1 and 3.5%"),
            (["-l", "zh", "-m", "all"], "你好，世界。"),
            (["-l", "zh", "-c"], "中"),
            (["-l", "en", "-k"], "control_s"),
        ]
        for options, text in cases:
            with self.subTest(options=options, text=text):
                mark = self.recorder.mark()
                self.spdSay("-o", "tavimar", *options, text=text)
                self.assertHeard(mark, 0.1)
        self.assertFalse(os.path.exists(marker), "the text ran a command")

    def testUserReadingsAndPhonemesAreHeard(self):
        folder = os.path.join(self.env["HOME"], ".config", "tavimar")
        os.makedirs(folder)
        readings = os.path.join(folder, "readings.txt")
        with open(readings, "w", encoding="utf-8") as f:
            f.write("# the counter\n单雪\tshuang1 zhuang4\n单雪 dan1 xue3\n")
        moduleLog = os.path.join(self.logDir, "tavimar.log")

        def heard(text, ssml=False):
            mark = self.recorder.mark()
            self.spdSay("-o", "tavimar", "-l", "zh", *(["-x"] if ssml else []), text=text)
            # Sound, not its span: a stall in playback only ever adds silence.
            return self.recorder.waitForUtterance(mark, TIMEOUT).loudSeconds

        def notes(part):
            with open(moduleLog, errors="replace") as f:
                return sum(1 for line in f if part in line)

        heard("你好。")  # the first message after start-up may be heard late or cut
        entry = heard(NAME_CALLS)
        explicit = heard('<speak><s>%s</s></speak>' % NAME_CALLS.replace(
            "单雪", '<phoneme alphabet="x-pinyin" ph="shuang1 zhuang4">单雪</phoneme>'), ssml=True)
        # The bad line is told once, however many messages the module speaks.
        self.assertEqual(notes("readings.txt: line 3: no tab between the word and its reading"), 1)

        # Without the file the next message has the front end's own reading: no restart.
        os.remove(readings)
        own = heard(NAME_CALLS)
        sys.stderr.write("heard: %.2f s with the entry, %.2f s with the phoneme, %.2f s without either\n"
                         % (entry, explicit, own))
        # About three seconds apart; the same speech heard twice varies by a few tenths.
        self.assertGreater(explicit - own, 1.5, "the phoneme is not the reading it gives")
        self.assertLess(abs(entry - explicit), 0.3 * (explicit - own), "the entry is not the reading it gives")

        # A phoneme that does not fit its text: read as written, and said so.
        heard('<speak><phoneme alphabet="x-pinyin" ph="shan4">单雪</phoneme>到了。</speak>', ssml=True)
        self.assertEqual(notes('<phoneme ph="shan4"> on "单雪": 1 syllables for 2 Chinese characters'), 1)


if __name__ == "__main__":
    unittest.main()
