"""Tavimar's voices behind a private Speech Dispatcher, driven by spd-say as desktop programs do.

The module configuration is the one the build made for its own tavimar-say, with the tool
wrapped by a recorder that keeps the arguments and the text it was handed.
"""

import os
import shutil
import subprocess
import unittest

from ServiceProcess import ServiceProcess, isAlive
from TestSession import START_TIMEOUT, TestSession, buildDir, waitFor
from WavFile import WavFile

TIMEOUT = 60.0
SENTENCE = "今天天气很好，我们去公园散步吧。"
LONG_TEXT = ("春天来了，公园里的花都开了，红的像火，粉的像霞，白的像雪。"
             "孩子们在草地上放风筝，老人们在树下下棋，年轻人沿着湖边慢慢地跑步。") * 3
SD_MODULES = "/usr/lib/speech-dispatcher-modules/sd_generic"


def missingTools(built):
    say = os.path.join(built, "tavimar-say")
    if not os.access(say, os.X_OK):
        return "tavimar-say is not built"
    for tool in ("speech-dispatcher", "spd-say"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    if not os.access(SD_MODULES, os.X_OK):
        return "Speech Dispatcher's generic module is not installed"
    return None


class SpeechDispatcherTest(unittest.TestCase):
    def setUp(self):
        built = buildDir()
        reason = missingTools(built)
        if reason:
            self.skipTest(reason)
        self.say = os.path.join(built, "tavimar-say")
        self.session = TestSession()
        self.addCleanup(self.session.close)
        # Only the sound server: no window is involved.
        self.session._startSound()
        self.recorder = self.session.recorder
        self.recorder.waitUntilRecording(START_TIMEOUT)

        root = self.session.root
        self.calls = self.session._dir("calls")
        wrapper = os.path.join(root, "tavimar-say")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\n'
                    'd=%s/$$\n'
                    'mkdir "$d" && printf "%%s\\n" "$@" > "$d/args" && cat > "$d/text"\n'
                    'exec %s "$@" < "$d/text"\n' % (self.calls, self.say))
        os.chmod(wrapper, 0o755)
        with open(os.path.join(built, "speech-dispatcher", "tavimar.conf")) as f:
            module = f.read()
        self.assertIn(self.say, module)
        configDir = self.session._dir("speechd")
        moduleConf = os.path.join(configDir, "tavimar.conf")
        with open(moduleConf, "w") as f:
            f.write(module.replace(self.say, wrapper))
        socket = os.path.join(configDir, "speechd.sock")
        with open(os.path.join(configDir, "speechd.conf"), "w") as f:
            f.write('CommunicationMethod "unix_socket"\n'
                    'SocketPath "%s"\n'
                    'AudioOutputMethod "pulse"\n'
                    'AddModule "tavimar" "sd_generic" "%s"\n'
                    'DefaultModule tavimar\n' % (socket, moduleConf))
        self.env = dict(self.session.env, SPEECHD_ADDRESS="unix_socket:" + socket)
        server = ServiceProcess("speech-dispatcher",
                                ["speech-dispatcher", "-s", "-C", configDir, "-S", socket,
                                 "-t", "120", "-L", self.session.logDir],
                                self.env, self.session.logDir)
        self.session.services.append(server)
        waitFor("Speech Dispatcher's socket", lambda: os.path.exists(socket) or
                (not server.running() and self.fail("speech-dispatcher ended: " + server.stderr())),
                START_TIMEOUT)

    def spdSay(self, *args, text=None, wait=True):
        argv = ["spd-say"] + (["-w"] if wait else []) + list(args)
        if text is not None:
            argv += ["--", text]
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(r.returncode, 0, "%s: %s" % (argv, r.stderr.decode(errors="replace")))

    def runs(self):
        """The runs of tavimar-say so far, oldest first: (pid, arguments, text)."""
        found = []
        for name in os.listdir(self.calls):
            d = os.path.join(self.calls, name)
            with open(os.path.join(d, "args")) as f:
                args = f.read().splitlines()
            with open(os.path.join(d, "text"), "rb") as f:
                text = f.read()
            found.append((os.stat(d).st_mtime_ns, int(name), args, text))
        return [run[1:] for run in sorted(found)]

    def lastCall(self):
        runs = self.runs()
        self.assertTrue(runs, "tavimar-say was never run")
        pid, args, text = runs[-1]
        return pid, args, text.decode()

    def option(self, args, name):
        self.assertIn(name, args)
        return args[args.index(name) + 1]

    def testEveryVoiceOfTheModuleIsOneOfTheTools(self):
        with open(os.path.join(buildDir(), "speech-dispatcher", "tavimar.conf")) as f:
            named = {line.split('"')[5] for line in f if line.startswith("AddVoice")}
        named.add("xiaoyan")  # DefaultVoice
        r = subprocess.run([self.say, "--list-voices"], env=self.env, capture_output=True,
                           timeout=TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        known = {line.split()[0] for line in r.stdout.decode().splitlines() if line.strip()}
        self.assertEqual(named - known, set())

    def testSpokenSentenceReachesTheSoundServer(self):
        mark = self.recorder.mark()
        self.spdSay("-o", "tavimar", "-l", "zh", "-t", "female1", text=SENTENCE)
        heard = self.recorder.waitForUtterance(mark, TIMEOUT)
        _, args, text = self.lastCall()
        self.assertEqual(text, SENTENCE.replace("，", ","))
        self.assertEqual(self.option(args, "--voice"), "xiaoyan")
        self.assertGreater(heard.loudSeconds, 1.0, heard)

    def testLanguagesVoiceTypesRateAndVolumeChooseTheToolsOptions(self):
        cases = [
            (["-l", "zh"], {"--voice": "xiaoyu", "--speed": "5", "--volume": "5"}),
            (["-l", "zh-CN", "-t", "female1"], {"--voice": "xiaoyan"}),
            (["-l", "zh", "-t", "child_female"], {"--voice": "vinn"}),
            (["-l", "en", "-t", "male1"], {"--voice": "henry"}),
            (["-l", "en", "-t", "female1"], {"--voice": "Catherine"}),
            (["-l", "yue"], {"--voice": "vixm"}),
            (["-l", "zh", "-r", "100", "-i", "-100"], {"--speed": "10", "--volume": "0"}),
            (["-l", "zh", "-r", "-100", "-i", "50"], {"--speed": "0", "--volume": "7"}),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                self.spdSay("-o", "tavimar", *options, text="好")
                _, args, _ = self.lastCall()
                for name, value in expected.items():
                    self.assertEqual(self.option(args, name), value, args)

    def testHostileTextIsSpokenAndRunsNothing(self):
        marker = os.path.join(self.session.root, "ran")
        texts = [
            "'; touch %s; ' $(touch %s) `touch %s`" % (marker, marker, marker),
            "\"; touch %s; \"" % marker,
            "x\\'; touch %s; echo \\' -w /tmp/out.wav --voice henry" % marker,
            # (Speech Dispatcher itself garbles a message that ends in a backslash.)
            "a\nb; touch %s\n$HOME ${PATH} %%s %%%% !! \\ end" % marker,
        ]
        for text in texts:
            with self.subTest(text=text):
                before = len(self.runs())
                self.spdSay("-o", "tavimar", "-l", "zh", text=text)
                # A message may be spoken in pieces, cut after each '.'.
                runs = self.runs()[before:]
                received = b"".join(run[2] for run in runs).decode()
                if "\n" in text:
                    # Speech Dispatcher 0.11 now and then splits a message of several lines and
                    # pads the second piece with bytes of its own protocol: all lines must arrive.
                    for line in text.split("\n"):
                        self.assertIn(line, received)
                else:
                    self.assertEqual(received, text)
                self.assertTrue(all(run[1][-1] == "-" for run in runs), runs)
                self.assertFalse(os.path.exists(marker), "the text ran a command")
        # A voice name is the client's to choose too; only the module's own names reach the tool.
        before = len(self.runs())
        self.spdSay("-o", "tavimar", "-l", "zh", "-y", "xiaoyan'; touch %s; '" % marker, text="好")
        for _, args, _ in self.runs()[before:]:
            self.assertIn(self.option(args, "--voice"), ("xiaoyan", "xiaoyu"))
        self.assertFalse(os.path.exists(marker), "the voice name ran a command")

    def testStopEndsTheSoundMidSentence(self):
        whole = os.path.join(self.session.root, "whole.wav")
        r = subprocess.run([self.say, "-w", whole, LONG_TEXT], env=self.env, capture_output=True,
                           timeout=TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        wav = WavFile(whole)
        wholeSeconds = len(wav.audio) / (2.0 * wav.sampleRate)

        mark = self.recorder.mark()
        self.spdSay("-o", "tavimar", "-l", "zh", text=LONG_TEXT, wait=False)
        waitFor("the text to be heard", lambda: self.recorder.soundSince(mark) > 25, TIMEOUT)
        pid, _, _ = self.lastCall()
        self.spdSay("-S", wait=False)
        heard = self.recorder.waitForUtterance(mark, TIMEOUT, silenceAfter=3.0)
        waitFor("tavimar-say to end", lambda: not isAlive(pid), TIMEOUT)
        self.assertLess(heard.loudSeconds, wholeSeconds / 2, heard)


if __name__ == "__main__":
    unittest.main()
