#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the built program as a user meets it and prints one table against its goals.

It starts the end-to-end tests' private desktop (X server, session bus with the accessibility
bus, tray host) with a sound server of two null sinks: the program plays on `t`, the reference
pipeline (espeak-ng | paplay) on `ref`, and both monitors are recorded. Everything started here
is stopped here, by process id. Takes about five minutes.

    bench/program/run.py [--build-dir build-bench] [--trials 7] [--idle-seconds 60]
"""

import argparse
import array
import ctypes
import ctypes.util
import json
import os
import select
import signal
import statistics
import struct
import subprocess
import sys
import threading
import time
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from ServiceProcess import ServiceProcess  # noqa: E402
from TestSession import START_TIMEOUT, WATCHED_FILE, TestSession, waitFor  # noqa: E402

STATUS_CONNECTED = "已成功连接服务器"
SENTENCE = "今天天气很好，我们一起去公园散步吧。"
REFERENCE_VOICE = "cmn-latn-pinyin"

RATE = 16000
FRAME = RATE // 50  # 20 ms
# Silence on a null sink is exact zeros; speech starts far above this (about -54 dBFS).
ONSET_LEVEL = 64
# Bytes of audio per second of speech at the default format, 16-bit mono 16000 Hz.
AUDIO_BYTES_PER_SECOND = 32000
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# The status bar in the window's client area, and how dark its text is against the white
# screen behind a window that is not painted yet.
STATUS_BAR = (3, 448, 469, 20)
# The start button in the window's client area (its group box at 7,237 holds it at 368,24).
START_BUTTON = (375, 261, 72, 24)
TEXT_DARKNESS = 96

GOAL_LATENCY_RATIO = 1.2
GOAL_CPU_RATIO = 1.3
GOAL_IDLE_PERCENT = 0.2
GOAL_IDLE_RSS_MB = 80.0
GOAL_START_MS = 300.0


def say(message):
    sys.stderr.write("[bench] %s\n" % message)
    sys.stderr.flush()


# --- the process under test, through /proc ----------------------------------------------------

def _stat(pid):
    """(ppid, utime + stime, cutime + cstime) of a process, in clock ticks; None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rfind(b")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def cpuSeconds(pid):
    """utime + stime of the process and all its descendants: its engine workers and their
    piece processes. Live ones are read directly; those that ended count in the cutime and
    cstime of the process that waited for them."""
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = _stat(int(name))
            if st is not None:
                stats[int(name)] = st
    children = {}
    for child, (ppid, _, _) in stats.items():
        children.setdefault(ppid, []).append(child)
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        if p in stats:
            total += stats[p][1] + stats[p][2]
            todo.extend(children.get(p, []))
    return total / CLOCK_TICKS


def memoryKb(pid):
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                out[key] = int(value.split()[0])
    return out


# --- recording a sink's monitor ---------------------------------------------------------------

class MonitorRecorder:
    """Records one monitor through parecord's stdout and maps samples to the monotonic clock.

    Each chunk's arrival bounds when its last sample was captured; the least delayed chunk
    near a point gives that point's clock offset, so a stalled sink does not skew later times.
    """

    def __init__(self, name, device, env, logDir):
        self.name = name
        self.service = ServiceProcess(
            name, ["parecord", "--device=" + device, "--raw", "--format=s16le",
                   "--rate=%d" % RATE, "--channels=1", "--latency-msec=20"],
            env, logDir, stdout=subprocess.PIPE)
        self._lock = threading.Lock()
        self._data = bytearray()
        self._arrivals = []  # (monotonic seconds, samples received so far)
        self._peaks = []     # loudest sample of every whole frame
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        fd = self.service.popen.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return
            now = time.monotonic()
            if not chunk:
                return
            with self._lock:
                self._data += chunk
                self._arrivals.append((now, len(self._data) // 2))

    def samples(self):
        with self._lock:
            return len(self._data) // 2

    def _offsetNear(self, when):
        """Monotonic time of sample 0, as seen by the chunks that arrived around `when`."""
        with self._lock:
            near = [(t, n) for t, n in self._arrivals if when - 4.0 <= t <= when + 2.0]
            if not near:
                near = list(self._arrivals)
        return min(t - n / RATE for t, n in near)

    def timeOf(self, index):
        rough = self._offsetNear(time.monotonic()) + index / RATE
        return self._offsetNear(rough) + index / RATE

    def indexAt(self, when):
        return max(0, int(round((when - self._offsetNear(when)) * RATE)))

    def _refresh(self):
        with self._lock:
            start = len(self._peaks) * FRAME * 2
            whole = (len(self._data) - start) // (FRAME * 2) * FRAME * 2
            raw = bytes(self._data[start:start + whole])
        pcm = array.array("h")
        pcm.frombytes(raw)
        if sys.byteorder != "little":
            pcm.byteswap()
        for i in range(0, len(pcm), FRAME):
            frame = pcm[i:i + FRAME]
            self._peaks.append(max(max(frame), -min(frame)))

    def _pcm(self, first, last):
        with self._lock:
            raw = bytes(self._data[first * 2:last * 2])
        pcm = array.array("h")
        pcm.frombytes(raw)
        if sys.byteorder != "little":
            pcm.byteswap()
        return pcm

    def sound(self, since, gap):
        """The first sound starting after monotonic time `since`: (onset index, end index,
        finished). Finished once `gap` seconds of silence follow it. None before it starts."""
        self._refresh()
        first = self.indexAt(since)
        gapFrames = int(gap * RATE / FRAME)
        onsetFrame = None
        for k in range(first // FRAME, len(self._peaks)):
            if self._peaks[k] >= ONSET_LEVEL:
                onsetFrame = k
                break
        if onsetFrame is None:
            return None
        lo = max(first, onsetFrame * FRAME)
        pcm = self._pcm(lo, (onsetFrame + 1) * FRAME)
        onset = lo + next((i for i, s in enumerate(pcm) if abs(s) >= ONSET_LEVEL), 0)
        last = onsetFrame
        for k in range(onsetFrame, len(self._peaks)):
            if self._peaks[k] >= ONSET_LEVEL:
                last = k
            elif k - last > gapFrames:
                break
        finished = len(self._peaks) - 1 - last > gapFrames
        return onset, (last + 1) * FRAME, finished

    def isQuietSince(self, since):
        self._refresh()
        first = self.indexAt(since) // FRAME
        return all(p < ONSET_LEVEL for p in self._peaks[first:])


# --- when the program reads the watched file ---------------------------------------------------

class FileReads:
    """Times of reads of one file, from inotify: the tick that picks up a rewrite reads it."""

    IN_ACCESS = 0x1
    EVENT = struct.Struct("iIII")

    def __init__(self, directory, name):
        self.name = name.encode()
        self._libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self._libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self._libc.inotify_add_watch(self.fd, directory.encode(), self.IN_ACCESS) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self._lock = threading.Lock()
        self._times = []
        self._stop = False
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._stop:
            if not select.select([self.fd], [], [], 0.2)[0]:
                continue
            data = os.read(self.fd, 65536)
            now = time.monotonic()
            pos = 0
            while pos + self.EVENT.size <= len(data):
                _wd, mask, _cookie, length = self.EVENT.unpack_from(data, pos)
                name = data[pos + self.EVENT.size:pos + self.EVENT.size + length].rstrip(b"\0")
                pos += self.EVENT.size + length
                if mask & self.IN_ACCESS and name == self.name:
                    with self._lock:
                        self._times.append(now)

    def firstAfter(self, when):
        with self._lock:
            return next((t for t in self._times if t > when), None)

    def close(self):
        self._stop = True
        self._thread.join(1)
        os.close(self.fd)


# --- what the screen shows ----------------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Pixels of the X screen, read the way a user sees them, without asking the program."""

    ALL_PLANES = 0xFFFFFFFFFFFFFFFF
    Z_PIXMAP = 2

    def __init__(self, display):
        lib = ctypes.util.find_library("X11")
        if lib is None:
            raise RuntimeError("libX11 is not installed")
        x = self.x = ctypes.CDLL(lib)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def darkest(self, left, top, width, height):
        """The darkest of each of blue, green and red in a rectangle of the root window,
        which holds what every window shows there; 255 when nothing could be read."""
        image = self.x.XGetImage(self.dpy, self.root, left, top, width, height, self.ALL_PLANES,
                                 self.Z_PIXMAP)
        if not image:
            return 255
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError("expected 32 bits per pixel, got %d" % im.bits_per_pixel)
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        finally:
            self.x.XDestroyImage(image)
        return max(min(raw[0::4]), min(raw[1::4]), min(raw[2::4]))

    def close(self):
        self.x.XCloseDisplay(self.dpy)


# --- reading the status bar through AT-SPI, in a child on the private bus ----------------------

def statusProbe(target, timeout):
    """Child mode: reads a process id on stdin, then prints when that program's status bar
    first reads `target` (by a name-change event or by polling, whichever comes first)."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
    import pyatspi

    Atspi.set_timeout(1000, 5000)
    state = {"pid": None, "bar": None, "found": None}

    def done(how):
        if state["found"] is None:
            state["found"] = (time.monotonic(), how)
            loop.quit()

    def onName(event):
        try:
            if event.source.get_process_id() == state["pid"] and event.source.name == target:
                done("event")
        except Exception:
            pass

    def findBar(acc, depth=0):
        if acc.getRoleName() == "status bar":
            return acc
        if depth > 8 or acc.getRoleName() == "combo box":
            return None
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            found = findBar(child, depth + 1) if child is not None else None
            if found is not None:
                return found
        return None

    def barText(bar):
        if bar.name:
            return bar.name
        return "".join((bar.getChildAtIndex(i).name or "") for i in range(bar.childCount))

    def poll():
        try:
            if state["bar"] is None:
                desktop = pyatspi.Registry.getDesktop(0)
                for i in range(desktop.childCount):
                    app = desktop.getChildAtIndex(i)
                    if app is not None and app.get_process_id() == state["pid"]:
                        state["bar"] = findBar(app)
            if state["bar"] is not None and barText(state["bar"]) == target:
                done("poll")
        except Exception:
            state["bar"] = None
        return state["found"] is None

    pyatspi.Registry.registerEventListener(onName, "object:property-change:accessible-name")
    loop = GLib.MainLoop()
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    state["pid"] = int(sys.stdin.readline())
    GLib.timeout_add(5, poll)
    GLib.timeout_add(int(timeout * 1000), loop.quit)
    loop.run()
    found = state["found"]
    sys.stdout.write(json.dumps({"time": found[0], "how": found[1]} if found else {}) + "\n")
    sys.stdout.flush()


# --- the private desktop ------------------------------------------------------------------------

class Bench(TestSession):
    FOLDER_PREFIX = "tavimar-bench-"
    PROGRAM_DIR_NAME = "program"
    KEEP_VARIABLE = "TAVIMAR_BENCH_KEEP"
    # Accessibility costs time and memory: only the starts that read the status bar turn it on.
    ACCESSIBLE = False

    def __init__(self, buildDir):
        super().__init__(built=buildDir)
        self.fileReads = None
        self.program = None

    def _run(self, *argv):
        return subprocess.run(list(argv), env=self.env, capture_output=True, timeout=10)

    def _startSound(self):
        # The program plays on the default sink; the reference names its own.
        self._startSoundServer(["t", "ref"])
        self.ours = MonitorRecorder("record-t", "t.monitor", self.env, self.logDir)
        self.services.append(self.ours.service)
        self.reference = MonitorRecorder("record-ref", "ref.monitor", self.env, self.logDir)
        self.services.append(self.reference.service)

    def start(self):
        try:
            self._startDesktop()
            # A new null sink gives nothing for its first seconds.
            waitFor("both monitors to record",
                    lambda: self.ours.samples() > RATE and self.reference.samples() > RATE,
                    START_TIMEOUT, 0.1)
            self.fileReads = FileReads(self.programDir, WATCHED_FILE)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        self.stopProgram()
        if self.fileReads is not None:
            self.fileReads.close()
            self.fileReads = None
        super().close()
        if self.keep:
            say("kept %s" % self.root)

    # --- the program ---------------------------------------------------------------------------

    def launch(self, accessible=False):
        self.stopProgram()
        env = dict(self.env)
        if accessible:
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.program = super().launch(env)
        return self.program

    def stopProgram(self):
        if self.program is not None:
            self.program.stop()
            self.program = None

    def windowShown(self, pid):
        r = self._run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                      "^Tavimar$")
        return r.returncode == 0 and r.stdout.strip() != b""

    def waitForWindow(self, pid):
        def probe():
            if self.program is None or not self.program.running():
                raise RuntimeError("tavimar ended at start: %s"
                                   % (self.program.stderr() if self.program else ""))
            return self.windowShown(pid)
        waitFor("the window titled Tavimar", probe, START_TIMEOUT, 0.02)
        return time.monotonic()

    def windowOrigin(self, pid):
        r = self._run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^Tavimar$")
        window = r.stdout.split()[0].decode()
        r = self._run("xdotool", "getwindowgeometry", "--shell", window)
        geometry = dict(line.split("=", 1) for line in r.stdout.decode().split())
        return int(geometry["X"]), int(geometry["Y"])

    def writeWatchedFile(self, data):
        """Writes in a later second than the last write, so the time stamp (to the second)
        changes; gives the monotonic time the write was complete."""
        if os.path.exists(self.watchedFile):
            before = int(os.stat(self.watchedFile).st_mtime)
            waitFor("a new second", lambda: int(time.time()) > before, 3, 0.005)
        with open(self.watchedFile, "wb") as f:
            f.write(data)
        return time.monotonic()


# --- the measurements ------------------------------------------------------------------------

def espeakSeconds(text, env):
    """Length of espeak-ng's own speech for `text`, from its WAV on stdout."""
    wav = subprocess.run(["espeak-ng", "-v", REFERENCE_VOICE, "--stdout", text], env=env,
                         capture_output=True, timeout=120, check=True).stdout
    rate = struct.unpack_from("<I", wav, 24)[0]
    return (len(wav) - 44) / 2 / rate


def measureStarts(bench, count):
    """Spawn → status text painted in the status bar, and spawn → status text read through
    AT-SPI. The first start finds where the window goes and pays for cold caches."""
    painted, status, hows, cpu = [], [], [], []
    screen = Screen(bench.env["DISPLAY"])
    region = None
    try:
        for i in range(count + 1):
            probe = subprocess.Popen(["/usr/bin/python3", os.path.abspath(__file__),
                                      "--status-probe", STATUS_CONNECTED], env=bench.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                if probe.stdout.readline().strip() != b"ready":
                    raise RuntimeError("the AT-SPI probe did not start")
                time.sleep(0.3)
                if region is not None and screen.darkest(*region) < TEXT_DARKNESS:
                    raise RuntimeError("the status bar's place is not blank before the start")
                spawned = time.monotonic()
                program = bench.launch(accessible=True)
                probe.stdin.write(b"%d\n" % program.pid)
                probe.stdin.flush()
                if region is None:
                    bench.waitForWindow(program.pid)
                    x, y = bench.windowOrigin(program.pid)
                    region = (x + STATUS_BAR[0], y + STATUS_BAR[1], STATUS_BAR[2], STATUS_BAR[3])
                    shownAt = None
                else:
                    def paintedNow():
                        if not program.running():
                            raise RuntimeError("tavimar ended at start: %s" % program.stderr())
                        return screen.darkest(*region) < TEXT_DARKNESS
                    waitFor("the status text on screen", paintedNow, START_TIMEOUT, 0.005)
                    shownAt = time.monotonic()
                out, _ = probe.communicate(timeout=START_TIMEOUT + 5)
                found = json.loads(out.decode() or "{}")
                used = cpuSeconds(program.pid)
                if bench.windowOrigin(program.pid) != (region[0] - STATUS_BAR[0],
                                                        region[1] - STATUS_BAR[1]):
                    raise RuntimeError("the window moved between starts")
            finally:
                if probe.poll() is None:
                    probe.kill()
                    probe.wait()
            bench.stopProgram()
            if not found:
                raise RuntimeError("the status bar never read %r" % STATUS_CONNECTED)
            if i == 0:
                continue
            painted.append((shownAt - spawned) * 1000)
            status.append((found["time"] - spawned) * 1000)
            hows.append(found["how"])
            cpu.append(used * 1000)
            say("start %d: status painted %.0f ms, read through AT-SPI %.0f ms (%s), %.0f ms CPU"
                % (i, painted[-1], status[-1], found["how"], cpu[-1]))
    finally:
        screen.close()
    return {"paintedMs": painted, "statusMs": status, "how": hows, "cpuMs": cpu}


def startIdleProgram(bench):
    program = bench.launch()
    bench.waitForWindow(program.pid)
    # The first tick takes the emptied file as loaded; let start-up work settle.
    time.sleep(3)
    return program


def measureIdle(bench, program, seconds):
    mem = memoryKb(program.pid)
    before = cpuSeconds(program.pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    used = cpuSeconds(program.pid) - before
    elapsed = time.monotonic() - t0
    say("idle: %.3f s CPU in %.1f s, VmRSS %d kB" % (used, elapsed, mem["VmRSS"]))
    return {"cpuSeconds": used, "seconds": elapsed, "percent": used / elapsed * 100,
            "rssKb": mem["VmRSS"]}


class ReferenceSpeech:
    """espeak-ng piped into paplay on the reference sink: what our first audio is held against."""

    def __init__(self, bench):
        self.speaker = subprocess.Popen(["espeak-ng", "-v", REFERENCE_VOICE, "--stdout", SENTENCE],
                                        env=bench.env, stdout=subprocess.PIPE)
        self.player = subprocess.Popen(["paplay", "--device=ref"], env=bench.env, stdin=self.speaker.stdout)
        self.speaker.stdout.close()

    def wait(self):
        self.player.wait(10)
        self.speaker.wait(10)


def startReference(bench):
    started = time.monotonic()
    return started, ReferenceSpeech(bench)


def waitForBothSounds(bench, oursSince, referenceSince, what):
    """Our first sound after oursSince and the reference's after referenceSince."""
    def heard():
        a = bench.ours.sound(oursSince, 0.5)
        b = bench.reference.sound(referenceSince, 0.5)
        return (a, b) if a and b and a[2] and b[2] else None
    return waitFor("both sounds of " + what, heard, 30, 0.1)


def measureLatency(bench, program, trials):
    ours, oursRaw, tickWaits, reference = [], [], [], []
    data = SENTENCE.encode("gbk")
    for i in range(trials + 1):
        # Random phase against the program's tick.
        time.sleep(0.2 + (i * 0.37) % 0.8)
        written = bench.writeWatchedFile(data)
        started, refSpeech = startReference(bench)
        (ourSound, refSound) = waitForBothSounds(bench, written, started, "trial %d" % i)
        refSpeech.wait()
        tick = bench.fileReads.firstAfter(written)
        if tick is None:
            raise RuntimeError("no read of the watched file was seen after the rewrite")
        ourOnset = bench.ours.timeOf(ourSound[0])
        refOnset = bench.reference.timeOf(refSound[0])
        if i == 0:
            continue  # the first request loads the voice
        oursRaw.append((ourOnset - written) * 1000)
        tickWaits.append((tick - written) * 1000)
        ours.append((ourOnset - tick) * 1000)
        reference.append((refOnset - started) * 1000)
        say("latency %d: ours %.0f ms after the tick (tick waited %.0f ms), reference %.0f ms"
            % (i, ours[-1], tickWaits[-1], reference[-1]))
    return {"oursMs": ours, "oursRawMs": oursRaw, "tickWaitMs": tickWaits, "referenceMs": reference}


def measureKeyLatency(bench, program, trials):
    """The start button pressed from the keyboard: Space on the focused button, with the
    sentence of the rewrites in the edit box. The button takes the focus from one click first
    (that request loads nothing new but is not counted); keys go to the window under the
    pointer, which stays on the button."""
    x, y = bench.windowOrigin(program.pid)
    bx = x + START_BUTTON[0] + START_BUTTON[2] // 2
    by = y + START_BUTTON[1] + START_BUTTON[3] // 2
    ours, reference = [], []
    for i in range(trials + 1):
        time.sleep(0.2 + (i * 0.37) % 0.8)
        waitFor("quiet before key trial %d" % i, lambda: bench.ours.isQuietSince(time.monotonic() - 0.3),
                30, 0.05)
        if i == 0:
            clicked = time.monotonic()
            bench._run("xdotool", "mousemove", "--sync", str(bx), str(by), "click", "1")

            def clickHeard():
                s = bench.ours.sound(clicked, 0.5)
                return s if s and s[2] else None
            waitFor("the click's sound", clickHeard, 30, 0.1)
            continue
        pressed = time.monotonic()
        key = subprocess.Popen(["xdotool", "key", "space"], env=bench.env)
        started, refSpeech = startReference(bench)
        (ourSound, refSound) = waitForBothSounds(bench, pressed, started, "key trial %d" % i)
        key.wait(10)
        refSpeech.wait()
        ours.append((bench.ours.timeOf(ourSound[0]) - pressed) * 1000)
        reference.append((bench.reference.timeOf(refSound[0]) - started) * 1000)
        say("key %d: ours %.0f ms after the key, reference %.0f ms" % (i, ours[-1], reference[-1]))
    return {"oursMs": ours, "referenceMs": reference}


def textOfSeconds(seconds, env):
    once = espeakSeconds(SENTENCE, env)
    return SENTENCE * max(1, round(seconds / once))


def measureSpeakingCpu(bench, program, text):
    before = cpuSeconds(program.pid)
    written = bench.writeWatchedFile(text.encode("gbk"))

    atOnset = []

    def heard():
        s = bench.ours.sound(written, 1.5)
        if s and not atOnset:
            atOnset.append(cpuSeconds(program.pid))
        return s if s and s[2] else None
    onset, end, _ = waitFor("the long text to be spoken", heard, 300, 0.25)
    # The player's thread drains and ends after the last sample.
    time.sleep(0.5)
    used = cpuSeconds(program.pid) - before
    speech = (end - onset) / RATE

    runs = []
    for _ in range(3):
        r0 = os.times()
        subprocess.run(["espeak-ng", "-v", REFERENCE_VOICE, "--stdout", text], env=bench.env,
                       stdout=subprocess.DEVNULL, check=True, timeout=120)
        r1 = os.times()
        runs.append((r1.children_user - r0.children_user) + (r1.children_system - r0.children_system))
    reference = statistics.median(runs)
    say("speaking: ours %.2f s CPU for %.1f s of speech; espeak-ng %.2f s CPU (%.1f s of speech)"
        % (used, speech, reference, espeakSeconds(text, bench.env)))
    return {"cpuSeconds": used, "synthesisCpuSeconds": atOnset[0] - before,
            "speechSeconds": speech, "referenceCpuSeconds": reference,
            "referenceSpeechSeconds": espeakSeconds(text, bench.env), "chars": len(text)}


def measurePeakMemory(bench, program, chars, secondsPerChar):
    text = (SENTENCE * (chars // len(SENTENCE) + 1))[:chars]
    idle = memoryKb(program.pid)
    written = bench.writeWatchedFile(text.encode("gbk"))
    hwm = idle["VmHWM"]
    lastGrowth = time.monotonic()
    onset = None
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        time.sleep(0.25)
        mem = memoryKb(program.pid)
        if mem["VmHWM"] > hwm:
            hwm = mem["VmHWM"]
            lastGrowth = time.monotonic()
        if onset is None:
            sound = bench.ours.sound(written, 0.5)
            if sound is not None:
                onset = bench.ours.timeOf(sound[0])
        if onset is not None and time.monotonic() - max(lastGrowth, onset) >= 3:
            break
    else:
        raise RuntimeError("the 100,000-character text was not spoken within 600 s")
    # While it plays, the program holds one WAV image: a check on the estimate below.
    playingRss = memoryKb(program.pid)["VmRSS"]
    tick = bench.fileReads.firstAfter(written)
    audioBytes = chars * secondsPerChar * AUDIO_BYTES_PER_SECOND
    say("peak: VmHWM %d kB (idle VmRSS %d kB), synthesis took %.1f s, audio about %.0f MB"
        % (hwm, idle["VmRSS"], onset - (tick or written), audioBytes / 1e6))
    return {"idleRssKb": idle["VmRSS"], "hwmKb": hwm, "playingRssKb": playingRss,
            "audioBytes": audioBytes,
            "synthesisSeconds": onset - (tick or written), "chars": chars}


def shown(text):
    """Columns a terminal gives `text`: Chinese characters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


# --- the table --------------------------------------------------------------------------------

def table(r):
    lat, cpu, idle, mem, st = r["latency"], r["speaking"], r["idle"], r["memory"], r["start"]
    ours = statistics.median(lat["oursMs"])
    ref = statistics.median(lat["referenceMs"])
    latRatio = ours / ref
    cpuRatio = cpu["cpuSeconds"] / cpu["referenceCpuSeconds"]
    idleRatio = idle["percent"] / GOAL_IDLE_PERCENT
    idleMb = idle["rssKb"] / 1024
    peakMb = mem["hwmKb"] / 1024
    peakLimitMb = idle["rssKb"] / 1024 + 2 * mem["audioBytes"] / 1048576
    statusMs = statistics.median(st["statusMs"])
    paintedMs = statistics.median(st["paintedMs"])
    key = r["key"]
    keyOurs = statistics.median(key["oursMs"])
    keyRef = statistics.median(key["referenceMs"])
    keyRatio = keyOurs / keyRef
    rows = [
        ("1", "rewrite → first audio, minus tick wait", "%.0f ms" % ours,
         "pipeline %.0f ms" % ref, latRatio, "≤ %.1f× pipeline" % GOAL_LATENCY_RATIO,
         latRatio <= GOAL_LATENCY_RATIO),
        ("1k", "key press (start button) → first audio", "%.0f ms" % keyOurs,
         "pipeline %.0f ms" % keyRef, keyRatio, "≤ %.1f× pipeline" % GOAL_LATENCY_RATIO,
         keyRatio <= GOAL_LATENCY_RATIO),
        ("2", "CPU while speaking %.0f s of text" % cpu["speechSeconds"],
         "%.2f s" % cpu["cpuSeconds"], "espeak-ng %.2f s" % cpu["referenceCpuSeconds"],
         cpuRatio, "≤ %.1f× espeak-ng" % GOAL_CPU_RATIO, cpuRatio <= GOAL_CPU_RATIO),
        ("3", "CPU idle over %.0f s" % idle["seconds"], "%.3f %%" % idle["percent"],
         "limit %.1f %%" % GOAL_IDLE_PERCENT, idleRatio, "< 1.0× limit", idleRatio < 1),
        ("4a", "VmRSS idle", "%.1f MB" % idleMb, "limit %.0f MB" % GOAL_IDLE_RSS_MB,
         idleMb / GOAL_IDLE_RSS_MB, "< 1.0× limit", idleMb < GOAL_IDLE_RSS_MB),
        ("4b", "VmHWM, %d-char text" % mem["chars"], "%.0f MB" % peakMb,
         "idle+2×audio %.0f MB" % peakLimitMb, peakMb / peakLimitMb, "< 1.0× limit",
         peakMb < peakLimitMb),
        ("5a", "spawn → \"%s\" on screen" % STATUS_CONNECTED, "%.0f ms" % paintedMs,
         "limit %.0f ms" % GOAL_START_MS, paintedMs / GOAL_START_MS, "< 1.0× limit",
         paintedMs < GOAL_START_MS),
        ("5b", "spawn → the same read through AT-SPI", "%.0f ms" % statusMs,
         "limit %.0f ms" % GOAL_START_MS, statusMs / GOAL_START_MS, "< 1.0× limit",
         statusMs < GOAL_START_MS),
    ]
    head = ("#", "measure", "ours", "against", "ratio", "goal", "met")
    cells = [head] + [(a, b, c, d, "%.2f" % e, f, "yes" if g else "NO") for a, b, c, d, e, f, g in rows]
    widths = [max(shown(row[i]) for row in cells) for i in range(len(head))]
    lines = []
    for n, row in enumerate(cells):
        lines.append("| " + " | ".join(c + " " * (w - shown(c)) for c, w in zip(row, widths)) + " |")
        if n == 0:
            lines.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    lines += [
        "",
        "1. Median of %d rewrites of a %d-character sentence (GBK); the pipeline `espeak-ng -v %s"
        " --stdout TEXT | paplay` (UTF-8) is spawned right after each rewrite and plays on its own"
        " null sink. Onset = first sample ≥ %d on the recorded monitor, mapped to the clock by the"
        " least-delayed parecord chunk. The tick that picks up a rewrite is the program's read of"
        " the file, seen by inotify (IN_ACCESS); ours is onset − that read. With the tick wait"
        " included: median %.0f ms (tick waits %.0f–%.0f ms)." % (
            len(lat["oursMs"]), len(SENTENCE), REFERENCE_VOICE, ONSET_LEVEL,
            statistics.median(lat["oursRawMs"]), min(lat["tickWaitMs"]), max(lat["tickWaitMs"])),
        "1k. Median of %d presses of Space on the focused start button (xdotool key, keys go to"
        " the window under the pointer) with the same sentence in the edit box; the pipeline is"
        " spawned right after the key. Ours = onset − the moment xdotool was started." % len(key["oursMs"]),
        "2. utime+stime of the program and its engine workers (with their piece processes) from the rewrite until 0.5 s after its last sound (%.1f s"
        " of its speech; its default voice speaks at its own rate); %.2f s of it until the first"
        " sound (synthesis), the rest while playing. Against the median of 3 runs of"
        " `espeak-ng --stdout > /dev/null` on the same text (%.1f s of speech)." % (
            cpu["speechSeconds"], cpu["synthesisCpuSeconds"], cpu["referenceSpeechSeconds"]),
        "3. utime+stime of the program and its workers over the window, 3 s after the window was shown, no text (ticks run).",
        "4. VmRSS 3 s after start; VmHWM polled until 3 s after the first sound and no growth."
        " Audio size estimated from item 2's speech per character: %.1f h, %.0f MB (VmRSS while"
        " it plays, less idle: %.0f MB); synthesis took %.1f s (tick → first sound). Idle VmRSS"
        " of that run: %.1f MB." % (
            mem["audioBytes"] / AUDIO_BYTES_PER_SECOND / 3600, mem["audioBytes"] / 1048576,
            (mem["playingRssKb"] - mem["idleRssKb"]) / 1024, mem["synthesisSeconds"],
            mem["idleRssKb"] / 1024),
        "5. Median of %d warm starts with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. 5a: the screen is"
        " read every 5 ms (XGetImage of the root window, white behind unpainted windows) until"
        " dark text appears in the status bar; the window is painted only once start-up is done,"
        " so this is when the user can first see the text. 5b: an AT-SPI client polls the status"
        " bar every 5 ms and listens for name changes (%s came first); it can read the text only"
        " once the program has registered with the accessibility bus. CPU used by the program by"
        " then: median %.0f ms. Items 1–4 run without forced accessibility." % (
            len(st["statusMs"]), ", ".join(sorted(set(st["how"]))), statistics.median(st["cpuMs"])),
        "Load average (1 min) of this shared 2-core machine: %.1f at the start, %.1f at the end"
        " of the run. Program: %s." % (r["load"][0], r["load"][1], r["program"]),
    ]
    return "\n".join(lines)


def describeBuild(buildDir):
    binary = os.path.join(buildDir, "tavimar")
    built = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.stat(binary).st_mtime))
    head = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"], capture_output=True,
                          text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", REPO, "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True).stdout.strip()
    return "%s built %s; work tree at %s%s" % (binary, built, head or "?",
                                              " with local changes" if dirty else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--trials", type=int, default=7)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--speech-seconds", type=float, default=60)
    parser.add_argument("--big-chars", type=int, default=100000)
    parser.add_argument("--json", help="also write the raw figures here")
    parser.add_argument("--status-probe", metavar="TEXT", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.status_probe:
        statusProbe(args.status_probe, START_TIMEOUT)
        return 0

    signal.signal(signal.SIGTERM, lambda n, f: sys.exit("ended by signal %d" % n))
    for name in ("tavimar", "libmsc.so"):
        if not os.path.isfile(os.path.join(args.build_dir, name)):
            sys.exit("%s is missing from %s: build the targets tavimar and msc" % (name, args.build_dir))

    bench = Bench(args.build_dir)
    results = {"program": describeBuild(args.build_dir)}
    try:
        results["load"] = [os.getloadavg()[0]]
        bench.start()
        say("services up; measuring starts")
        results["start"] = measureStarts(bench, args.starts)
        program = startIdleProgram(bench)
        results["idle"] = measureIdle(bench, program, args.idle_seconds)
        results["latency"] = measureLatency(bench, program, args.trials)
        results["key"] = measureKeyLatency(bench, program, args.trials)
        text = textOfSeconds(args.speech_seconds, bench.env)
        results["speaking"] = measureSpeakingCpu(bench, program, text)
        program = startIdleProgram(bench)
        secondsPerChar = results["speaking"]["speechSeconds"] / results["speaking"]["chars"]
        results["memory"] = measurePeakMemory(bench, program, args.big_chars, secondsPerChar)
        bench.stopProgram()
        results["load"].append(os.getloadavg()[0])
    finally:
        bench.close()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    print(table(results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
