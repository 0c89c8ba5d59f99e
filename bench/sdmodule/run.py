#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Speech Dispatcher output modules compared: sd_tavimar against sd_espeak-ng, driven through
the same protocol client in one run, on a private sound server.

For each module and each audio path it reports
  - SPEAK -> first audio: with direct playback, the first audible sample (beyond -40 dB)
    recorded from the sound server's monitor; with Speech Dispatcher's server audio, the first
    AUDIO event;
  - STOP -> silence: the last audible sample recorded after STOP (direct playback), or the
    STOP event (server audio, where Speech Dispatcher then drops what it holds);
  - index marks reported of those sent;
  - the module's resident memory before and after a burst of SPEAK/STOP pairs and a message of
    100,000 characters.

Then the same through a private speech-dispatcher, as desktop programs use it: a client (the
python3-speechd library) speaks with each module in turn, and the first and last audible samples
recorded give message -> first audio and cancel -> silence; index marks are counted by the
client's callbacks.

(sd_espeak-ng of speech-dispatcher 0.11 always hands its audio to the server, whatever the
AUDIO block asks for, so its figures appear under "server" only.)

Usage: /usr/bin/python3 bench/sdmodule/run.py BUILD_DIR [--rounds N]
"""

import argparse
import array
import functools
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RATE = 16000
print = functools.partial(print, flush=True)  # noqa: A001 (progress shows while it runs)
ESPEAK_MODULE = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng"
ESPEAK_CONFIG = "/etc/speech-dispatcher/modules/espeak-ng.conf"
SHORT = "确定"
PARAGRAPH = ("春天来了，公园里的花都开了，红的像火，粉的像霞，白的像雪。孩子们在草地上放风筝，老人们在树下下棋，"
             "年轻人沿着湖边慢慢地跑步。小鸟在枝头唱歌，蜜蜂在花丛中忙碌，空气里满是青草和泥土的香味。"
             "我们坐在长椅上，看着湖面上的小船慢慢地划过，心里觉得非常安静。傍晚的时候，太阳落到山后，"
             "天边的云彩变成了金色和红色，大家才依依不舍地回家。")[:200]
# A sample this far from zero (-40 dB) is sound; below it lie the engine's faint edges.
AUDIBLE = 300
MARKED = '<speak>第一句。<mark name="m1"/>第二句。<mark name="m2"/>第三句。<mark name="m3"/></speak>'


class SoundServer:
    """A private PulseAudio with a null sink, a silent keep-alive stream and a recorder of the
    sink's monitor whose every read is time-stamped."""

    def __init__(self, root):
        self.dir = root
        for sub in ("run", "home"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(root, "run"), HOME=os.path.join(root, "home"),
                        PULSE_SERVER="unix:" + os.path.join(root, "pulse.sock"))
        self.env.pop("PULSE_SINK", None)
        self.log = open(os.path.join(root, "pulse.log"), "w")
        self.server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=t",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % os.path.join(root, "pulse.sock"),
             "-L", "module-always-sink"], env=self.env, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("the sound server did not start")
            time.sleep(0.1)
        self.keepAlive = subprocess.Popen(["pacat", "--latency-msec=20", "/dev/zero"], env=self.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.recorder = subprocess.Popen(
            ["parecord", "--raw", "--device=t.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
             "--latency-msec=5"], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lock = threading.Lock()
        self.chunks = []  # (arrival time, bytes)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # The monitor's first seconds lag far behind; measure after them.
        time.sleep(3.0)

    def _read(self):
        fd = self.recorder.stdout.fileno()
        while True:
            data = os.read(fd, 4096)
            if not data:
                return
            now = time.monotonic()
            with self.lock:
                self.chunks.append((now, data))

    def loudTimes(self, since):
        """Times at which audible samples were captured after `since` (each chunk's samples are
        spread back from its arrival)."""
        with self.lock:
            chunks = [c for c in self.chunks if c[0] >= since]
        times = []
        carry = b""
        for arrival, data in chunks:
            data = carry + data
            whole = len(data) - len(data) % 2
            carry = data[whole:]
            samples = array.array("h")
            samples.frombytes(data[:whole])
            n = len(samples)
            for i, v in enumerate(samples):
                if v >= AUDIBLE or v <= -AUDIBLE:
                    t = arrival - (n - i) / RATE
                    if t >= since:
                        times.append(t)
        return times

    def close(self):
        for p in (self.recorder, self.keepAlive, self.server):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        self.log.close()


class Module:
    """An output module driven over its pipes the way Speech Dispatcher drives it."""

    def __init__(self, argv, env, audio):
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.buf = b""
        self.send("INIT\n")
        self.expect(lambda l: l[3:4] == b" ", 30)
        self.send("AUDIO\n%s.\n" % "".join("%s=%s\n" % kv for kv in audio))
        self.expect(lambda l: l.startswith(b"203") or l.startswith(b"3"), 10)
        self.send("SET\nlanguage=zh\nvoice=female1\nrate=0\npitch=0\nvolume=0\npunctuation_mode=none\n.\n")
        self.expect(lambda l: l[3:4] == b" " and not l.startswith(b"203 OK RECEIVING"), 10)

    def send(self, text):
        self.proc.stdin.write(text if isinstance(text, bytes) else text.encode())
        self.proc.stdin.flush()

    def line(self, timeout):
        """The next line and when it arrived, or None."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            data = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not data:
                return None
            self.buf += data
        line, self.buf = self.buf.split(b"\n", 1)
        return line, time.monotonic()

    def expect(self, predicate, timeout):
        seen = []
        while True:
            got = self.line(timeout)
            if got is None:
                raise RuntimeError("no answer; saw %r" % seen[-5:])
            seen.append(got[0])
            if predicate(got[0]):
                return got

    def speak(self, text, ssml=False):
        body = text if ssml else "<speak>%s</speak>" % text.replace("&", "&amp;").replace("<", "&lt;")
        self.send("SPEAK\n%s\n.\n" % body)
        return time.monotonic()

    def events(self, timeout=60, until=(b"702 END", b"703 STOP", b"704 PAUSE")):
        out = []
        while True:
            got = self.line(timeout)
            if got is None:
                return out
            out.append(got)
            if got[0] in until:
                return out

    def rss(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            self.send("QUIT\n")
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def firstAudioServer(module, text):
    """The first AUDIO event; the message is stopped right after it."""
    sent = module.speak(text)
    first = None
    while True:
        got = module.line(60)
        if got is None:
            return None
        if got[0] == b"705 AUDIO" and first is None:
            first = got[1]
            module.send("STOP\n")
        if got[0] in (b"702 END", b"703 STOP"):
            return None if first is None else (first - sent) * 1000


def firstAudioDirect(module, sound, text):
    """The first non-zero sample heard; the message is stopped once it has begun."""
    sent = module.speak(text)
    time.sleep(0.6)
    module.send("STOP\n")
    module.events()
    time.sleep(0.3)
    loud = sound.loudTimes(sent)
    return None if not loud else (loud[0] - sent) * 1000


def stopDirect(module, sound):
    module.speak(PARAGRAPH)
    time.sleep(0.8)
    sent = time.monotonic()
    module.send("STOP\n")
    module.events()
    time.sleep(0.5)
    loud = sound.loudTimes(sent - 0.2)
    if not loud or loud[-1] < sent:
        return 0.0
    return (loud[-1] - sent) * 1000


def stopServer(module):
    module.speak(PARAGRAPH)
    time.sleep(0.2)
    sent = time.monotonic()
    module.send("STOP\n")
    events = module.events()
    end = next((t for l, t in events if l in (b"703 STOP", b"702 END")), None)
    return None if end is None else (end - sent) * 1000


def marks(module):
    module.speak(MARKED, ssml=True)
    return sum(1 for l, _ in module.events() if l == b"700 INDEX MARK")


def memory(module):
    """Resident memory before, after one and after two rounds of a burst of 1000 SPEAK/STOP pairs,
    a message of 100,000 characters and one of invalid UTF-8; messages ended in the last round."""
    before = module.rss()
    first, ended = burst(module)
    second, ended = burst(module)
    return before, first, second, ended


def burst(module):
    for i in range(1000):
        module.speak("第%d条消息。" % i)
        module.send("STOP\n")
    # Each message ends with one STOP or END.
    ended = 0
    deadline = time.monotonic() + 120
    while ended < 1000 and time.monotonic() < deadline:
        got = module.line(60)
        if got is None:
            break
        if got[0] in (b"702 END", b"703 STOP"):
            ended += 1
    module.speak(("长文本测试。" * 17000)[:100000])
    time.sleep(1.0)
    module.send("STOP\n")
    module.events()
    module.send(b"SPEAK\n<speak>\xff\xfe \xe4\xb8 invalid</speak>\n.\n")
    module.events()
    return module.rss(), ended


class Dispatcher:
    """A private speech-dispatcher with the given modules, and a client connected to it."""

    def __init__(self, root, env, modules):
        import speechd
        self.speechd = speechd
        conf = os.path.join(root, "speechd")
        logs = os.path.join(root, "speechd-log")
        os.makedirs(conf, exist_ok=True)
        os.makedirs(logs, exist_ok=True)
        self.socket = os.path.join(conf, "speechd.sock")
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('CommunicationMethod "unix_socket"\nSocketPath "%s"\nAudioOutputMethod "pulse"\n' % self.socket)
            for name, binary, config in modules:
                f.write('AddModule "%s" "%s" "%s"\n' % (name, binary, config))
            f.write('DefaultModule %s\n' % modules[0][0])
        self.env = dict(env, SPEECHD_ADDRESS="unix_socket:" + self.socket)
        self.server = subprocess.Popen(["speech-dispatcher", "-s", "-C", conf, "-S", self.socket, "-t", "600",
                                        "-L", logs], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise RuntimeError("speech-dispatcher did not start")
            time.sleep(0.1)
        self.client = speechd.SSIPClient("bench", address="unix_socket:" + self.socket, autospawn=False)
        self.client.set_language("zh")
        self.ended = threading.Event()
        self.finished = threading.Event()  # an END, never a late CANCEL of an earlier message
        self.marks = []

    def _callback(self, kind, index_mark=None):
        cb = self.speechd.CallbackType
        if kind == cb.INDEX_MARK:
            self.marks.append(index_mark)
        elif kind in (cb.END, cb.CANCEL):
            self.ended.set()
            if kind == cb.END:
                self.finished.set()

    def say(self, module, text, ssml=False):
        cb = self.speechd.CallbackType
        self.client.set_output_module(module)
        self.client.set_data_mode(self.speechd.DataMode.SSML if ssml else self.speechd.DataMode.TEXT)
        self.ended.clear()
        self.finished.clear()
        self.marks = []
        sent = time.monotonic()
        self.client.speak(text, callback=self._callback, event_types=(cb.INDEX_MARK, cb.END, cb.CANCEL))
        return sent

    def close(self):
        try:
            self.client.close()
        except Exception:
            pass
        self.server.terminate()
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()


def dispatcherRound(d, sound, module, results):
    for name, text in (("short", SHORT), ("paragraph", PARAGRAPH)):
        sent = d.say(module, text)
        time.sleep(0.6)
        d.client.cancel()
        if not d.ended.wait(30):
            print("  (%s: no end of message reported)" % module)
        time.sleep(0.3)
        loud = sound.loudTimes(sent)
        results[name].append((loud[0] - sent) * 1000 if loud else None)
    d.say(module, PARAGRAPH)
    time.sleep(1.0)
    stopped = time.monotonic()
    d.client.cancel()
    d.ended.wait(10)
    time.sleep(0.6)
    loud = sound.loudTimes(stopped - 0.2)
    results["stop"].append(max(0.0, (loud[-1] - stopped) * 1000) if loud else 0.0)
    time.sleep(0.5)
    d.say(module, MARKED, ssml=True)
    d.finished.wait(60)
    time.sleep(0.2)
    results["marks"].append(len(d.marks))


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "%.0f / %.0f ms" % (statistics.median(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    tavimar = os.path.join(os.path.abspath(args.build), "sd_tavimar")
    if not os.access(tavimar, os.X_OK) or not os.access(ESPEAK_MODULE, os.X_OK):
        sys.exit("needs %s and %s" % (tavimar, ESPEAK_MODULE))
    root = tempfile.mkdtemp(prefix="sdmodule-bench-")
    sound = SoundServer(root)
    try:
        direct = [("audio_output_method", "pulse"), ("audio_pulse_device", "default")]
        server = [("audio_output_method", "server")]
        pulseConf = os.path.join(root, "tavimar-pulse.conf")
        serverConf = os.path.join(root, "tavimar-server.conf")
        with open(pulseConf, "w") as f:
            f.write('TavimarAudioOutput "pulse"\n')
        with open(serverConf, "w") as f:
            f.write('TavimarAudioOutput "server"\n')
        modules = {
            ("sd_tavimar", "direct"): Module([tavimar, pulseConf], sound.env, direct),
            ("sd_tavimar", "server"): Module([tavimar, serverConf], sound.env, server),
            ("sd_espeak-ng", "server"): Module([ESPEAK_MODULE, ESPEAK_CONFIG], sound.env, server),
        }
        results = {key: {"short": [], "paragraph": [], "stop": []} for key in modules}
        # Interleaved, so both modules see the same machine load.
        for _ in range(args.rounds):
            for key, module in modules.items():
                if key[1] == "direct":
                    results[key]["short"].append(firstAudioDirect(module, sound, SHORT))
                    results[key]["paragraph"].append(firstAudioDirect(module, sound, PARAGRAPH))
                    results[key]["stop"].append(stopDirect(module, sound))
                else:
                    results[key]["short"].append(firstAudioServer(module, SHORT))
                    results[key]["paragraph"].append(firstAudioServer(module, PARAGRAPH))
                    results[key]["stop"].append(stopServer(module))
        print("%-13s %-7s %-26s %-26s %-22s %-6s %s" % ("module", "audio", "short -> first audio (med/max)",
                                                        "200 chars -> first audio", "STOP -> silence", "marks",
                                                        "RSS before/after 1/after 2 bursts, ends"))
        for key, module in modules.items():
            r = results[key]
            m = marks(module)
            before, first, second, ended = memory(module)
            print("%-13s %-7s %-26s %-26s %-22s %d/3    %d/%d/%d kB, %d/1000" % (
                key[0], key[1], summary(r["short"]), summary(r["paragraph"]), summary(r["stop"]), m, before, first,
                second, ended))
        a = statistics.median([v for v in results[("sd_tavimar", "server")]["short"] if v is not None])
        b = statistics.median([v for v in results[("sd_espeak-ng", "server")]["short"] if v is not None])
        print("first AUDIO event ratio sd_tavimar / sd_espeak-ng (short, median): %.2f" % (a / b))
        for module in modules.values():
            module.close()

        espeakConf = os.path.join(root, "espeak-ng.conf")
        shutil.copy(ESPEAK_CONFIG, espeakConf)
        d = Dispatcher(root, sound.env, [("tavimar", tavimar, pulseConf), ("tavimar-server", tavimar, serverConf),
                                         ("espeak-ng", ESPEAK_MODULE, espeakConf)])
        try:
            names = ("tavimar", "tavimar-server", "espeak-ng")
            through = {n: {"short": [], "paragraph": [], "stop": [], "marks": []} for n in names}
            for _ in range(args.rounds):
                for n in names:
                    dispatcherRound(d, sound, n, through[n])
            print()
            print("Through speech-dispatcher (client -> recorded sound):")
            print("%-15s %-26s %-26s %-22s %s" % ("module", "short -> first audio", "200 chars -> first audio",
                                                  "cancel -> silence", "marks (of 3, min)"))
            for n in names:
                r = through[n]
                print("%-15s %-26s %-26s %-22s %d" % (n, summary(r["short"]), summary(r["paragraph"]),
                                                      summary(r["stop"]), min(r["marks"])))
            for n in ("tavimar", "tavimar-server"):
                a = statistics.median([v for v in through[n]["short"] if v is not None])
                b = statistics.median([v for v in through["espeak-ng"]["short"] if v is not None])
                print("first-audio ratio %s / espeak-ng (short, median): %.2f" % (n, a / b))
        finally:
            d.close()
    finally:
        sound.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
