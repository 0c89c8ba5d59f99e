# SPDX-License-Identifier: GPL-3.0-or-later
"""Everything one end-to-end test needs around the program, private to that test.

A fresh program directory holding copies of tavimar and libmsc.so; private HOME and
XDG_RUNTIME_DIR; an X server, a session bus with the accessibility bus, a sound server with a
null sink that is recorded, and a tray host. Everything started here is stopped here, by id.
The program benchmark runs the program on the same private desktop.
"""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

from ScreenReader import ScreenReader, ScreenReaderError
from ServiceProcess import ServiceProcess, SessionGuard
from SoundRecorder import SoundRecorder

START_TIMEOUT = 30.0
PROGRAM_DIR_NAME = "程序 dir"
WATCHED_FILE = "朗读文本.txt"

# Variables of the caller's desktop that must not leak into the test's private one.
DROPPED_ENV = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
               "AT_SPI_BUS_ADDRESS", "PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE",
               "XDG_RUNTIME_DIR", "HOME", "LD_LIBRARY_PATH", "LD_PRELOAD", "QT_QPA_PLATFORM",
               "QT_PLUGIN_PATH", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
               "NO_AT_BRIDGE", "SESSION_MANAGER",
               "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_SESSION_TYPE",
               "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION")


def waitFor(what, probe, timeout, interval=0.1):
    """Polls `probe` until it gives a true value and returns that value; otherwise fails with
    `what` and the last thing the probe gave or raised."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
            if value:
                return value
            last = value
        except (ScreenReaderError, OSError, subprocess.SubprocessError) as e:
            last = "%s: %s" % (type(e).__name__, e)
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for %s (last seen: %s)"
                                 % (timeout, what, last))
        time.sleep(interval)


def buildDir(path=None):
    """The folder holding the built tavimar and libmsc.so: `path`, or the one ctest names."""
    path = path or os.environ.get("TAVIMAR_BUILD_DIR")
    if not path:
        raise AssertionError("TAVIMAR_BUILD_DIR is not set: it names the folder holding the "
                             "built tavimar and libmsc.so (ctest sets it)")
    for name in ("tavimar", "libmsc.so", "tavimar-engine"):
        if not os.path.isfile(os.path.join(path, name)):
            raise AssertionError("%s is missing from %s: build the targets tavimar and msc"
                                 % (name, path))
    return path


class _X11:
    """Just enough of Xlib, through ctypes, to see who owns the system tray selection."""

    def __init__(self):
        lib = ctypes.util.find_library("X11")
        if lib is None:
            raise AssertionError("libX11 is not installed")
        self.x = ctypes.CDLL(lib)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XGetSelectionOwner.restype = ctypes.c_ulong
        self.x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def selectionOwner(self, display, selection):
        dpy = self.x.XOpenDisplay(display.encode())
        if not dpy:
            return 0
        try:
            return self.x.XGetSelectionOwner(dpy, self.x.XInternAtom(dpy, selection.encode(), 0))
        finally:
            self.x.XCloseDisplay(dpy)


class Program:
    """One run of tavimar."""

    def __init__(self, session, service):
        self.session = session
        self.service = service
        self.pid = service.pid

    def running(self):
        return self.service.running()

    def waitForExit(self, timeout):
        code = self.service.wait(timeout)
        if code is None:
            raise AssertionError("tavimar (pid %d) still runs after %.0f s" % (self.pid, timeout))
        return code

    def stderr(self):
        return self.service.stderr()

    def stop(self):
        if self.running():
            self.service.stop()


class TestSession:
    # What a user of the desktop (a benchmark, say) may choose differently.
    FOLDER_PREFIX = "tavimar-e2e-"
    PROGRAM_DIR_NAME = PROGRAM_DIR_NAME
    # Set to 1, this leaves the folder (logs, program directory, recording) behind.
    KEEP_VARIABLE = "TAVIMAR_E2E_KEEP"
    # Whether every program started here exposes its controls to AT-SPI.
    ACCESSIBLE = True

    def __init__(self, withLibrary=True, soundServer=True, built=None):
        self.services = []
        self.programs = []
        self.recorder = None
        self.reader = None
        built = buildDir(built)
        self.keep = os.environ.get(self.KEEP_VARIABLE) == "1"
        self.root = tempfile.mkdtemp(prefix=self.FOLDER_PREFIX)
        os.chmod(self.root, 0o700)
        # Whatever ends the test, its processes and (unless kept) this folder go with it.
        if not self.keep:
            SessionGuard.instance().removeAtEnd(self.root)
        self.logDir = self._dir("logs")
        self.home = self._dir("home")
        self.runtimeDir = self._dir("runtime")
        self.programDir = self._dir(self.PROGRAM_DIR_NAME)
        self.watchedFile = os.path.join(self.programDir, WATCHED_FILE)
        self.pulseSocket = os.path.join(self._dir("pulse"), "pulse.sock")
        shutil.copy2(os.path.join(built, "tavimar"), self.programDir)
        if withLibrary:
            shutil.copy2(os.path.join(built, "libmsc.so"), self.programDir)
            # The library's engine worker stands beside it.
            shutil.copy2(os.path.join(built, "tavimar-engine"), self.programDir)
        self._soundServer = soundServer
        # libpulse must never start a server of its own, in the test or the program.
        os.makedirs(os.path.join(self.home, ".config", "pulse"))
        with open(os.path.join(self.home, ".config", "pulse", "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        self.env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV}
        self.env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtimeDir,
            "PULSE_SERVER": "unix:" + self.pulseSocket,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        if self.ACCESSIBLE:
            self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def _dir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        os.chmod(path, 0o700)
        return path

    def _service(self, name, argv, **kw):
        service = ServiceProcess(name, argv, self.env, self.logDir, **kw)
        self.services.append(service)
        return service

    # --- start-up of the services ---------------------------------------------------------

    def start(self):
        try:
            self._startDesktop()
            self.reader = ScreenReader(self.env, self.logDir)
            if self.recorder is not None:
                self.recorder.waitUntilRecording(START_TIMEOUT)
        except BaseException:
            self.close()
            raise
        return self

    def _startDesktop(self):
        # A new null sink delivers nothing for its first two seconds: start it first and
        # let the rest come up meanwhile.
        if self._soundServer:
            self._startSound()
        else:
            self.env["PULSE_SERVER"] = "unix:" + os.path.join(self.root, "no-such-server.sock")
        self._startX()
        self._startBus()
        self._startAccessibility()
        self._startTray()

    def _readPipeLine(self, service, timeout, what):
        out = service.popen.stdout
        data = b""
        deadline = time.monotonic() + timeout
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                raise AssertionError("%s did not start within %.0f s: %s"
                                     % (what, timeout, service.stderr()))
            chunk = os.read(out.fileno(), 4096)
            if not chunk:
                raise AssertionError("%s ended at start: %s" % (what, service.stderr()))
            data += chunk
        return data.decode().strip()

    def _startX(self):
        # A white root window, so text painted on the screen can be told from what is behind.
        xvfb = self._service("xvfb", ["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp", "-noreset", "-wr"],
                             stdout=subprocess.PIPE)
        number = self._readPipeLine(xvfb, START_TIMEOUT, "Xvfb")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display

    def _startBus(self):
        bus = self._service("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=1"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._readPipeLine(bus, START_TIMEOUT, "dbus-daemon")

    def _nameOwned(self, name):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:" + name], env=self.env, capture_output=True, timeout=10)
        return r.returncode == 0 and b"boolean true" in r.stdout

    def _startAccessibility(self):
        self._service("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        waitFor("the accessibility bus (org.a11y.Bus)", lambda: self._nameOwned("org.a11y.Bus"),
                START_TIMEOUT)

    def _pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True,
                              timeout=10)

    def _startSoundServer(self, sinks):
        """A sound server with a null sink of each name; the first is the default."""
        nullSinks = []
        for sink in sinks:
            nullSinks += ["-L", "module-null-sink sink_name=%s" % sink]
        self._service("pulseaudio", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit",
            "--use-pid-file=no", "--log-target=stderr"] + nullSinks + [
            "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.pulseSocket,
            "-L", "module-always-sink"])
        waitFor("the sound server to answer", lambda: self._pactl("info").returncode == 0,
                START_TIMEOUT)
        if self._pactl("set-default-sink", sinks[0]).returncode != 0:
            raise AssertionError("cannot make %s the default sink" % sinks[0])
        # An idle null sink stretches timings by seconds; a silent stream keeps it running.
        for sink in sinks:
            self._service("keepalive-" + sink,
                          ["pacat", "--latency-msec=20", "--device=" + sink, "/dev/zero"])

    def _startSound(self):
        self._startSoundServer(["t"])
        self.recorder = SoundRecorder(self.env, self.logDir, os.path.join(self.root, "sink.raw"))
        self.services.append(self.recorder.process)

    # --- faults of the sound server --------------------------------------------------------

    def _soundServices(self):
        return [x for x in self.services
                if x.name == "pulseaudio" or x.name.startswith("keepalive-") or x.name == "parecord"]

    def killSoundServer(self):
        """Kills the sound server at once, as a crash would, with the recorder and keep-alive
        stream that hang on it; its socket goes too."""
        for service in self._soundServices():
            service._signal([service.pid], signal.SIGKILL)
            service.stop(grace=2.0)
            self.services.remove(service)
        if os.path.exists(self.pulseSocket):
            os.unlink(self.pulseSocket)
        self.recorder = None

    def freezeSoundServer(self, frozen):
        for service in self._soundServices():
            if service.name == "pulseaudio":
                os.kill(service.pid, signal.SIGSTOP if frozen else signal.SIGCONT)

    def startSoundServerAgain(self):
        """A new sound server on the program's socket, recording before any client can reach
        it: it listens beside the socket until the recorder runs, then moves in place."""
        aside = self.pulseSocket + ".new"
        env = dict(self.env, PULSE_SERVER="unix:" + aside)
        saved, self.env = self.env, env
        saved_socket, self.pulseSocket = self.pulseSocket, aside
        try:
            self._startSoundServer(["t"])
            self.recorder = SoundRecorder(self.env, self.logDir,
                                          os.path.join(self.root, "sink-%d.raw" % len(self.services)))
            self.services.append(self.recorder.process)
            self.recorder.waitUntilRecording(START_TIMEOUT)
        finally:
            self.env, self.pulseSocket = saved, saved_socket
        os.rename(aside, self.pulseSocket)

    def _startTray(self):
        self.tray = self._service("trayer", ["trayer", "--edge", "top", "--align", "right",
                                             "--widthtype", "pixel", "--width", "120",
                                             "--height", "24"])
        x11 = _X11()
        waitFor("trayer to own the system tray",
                lambda: x11.selectionOwner(self.display, "_NET_SYSTEM_TRAY_S0"), START_TIMEOUT)

    # --- the program -----------------------------------------------------------------------

    def launch(self, env=None, prefix=()):
        """Starts tavimar from the program directory, from an unrelated current directory;
        `prefix` is a command that runs it (setpriv, say)."""
        service = ServiceProcess("tavimar-%d" % (len(self.programs) + 1),
                                 list(prefix) + [os.path.join(self.programDir, "tavimar")],
                                 env if env is not None else self.env, self.logDir, cwd=self.home)
        program = Program(self, service)
        self.programs.append(program)
        return program

    def windowsOf(self, pid, visibleOnly=True):
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visibleOnly else []) + ["--pid", str(pid)]
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=10)
        return [int(w) for w in r.stdout.split()]

    def windowName(self, window):
        r = subprocess.run(["xdotool", "getwindowname", str(window)], env=self.env,
                           capture_output=True, timeout=10)
        return r.stdout.decode("utf-8", "replace").rstrip("\n")

    def mainWindow(self, program, timeout=START_TIMEOUT):
        def probe():
            if not program.running():
                raise AssertionError("tavimar ended (status %s) before showing its window: %s"
                                     % (program.service.popen.returncode, program.stderr()))
            for w in self.windowsOf(program.pid):
                if self.windowName(w) == "Tavimar":
                    return w
            return None
        return waitFor("the window titled Tavimar", probe, timeout)

    def windowGeometry(self, window):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], env=self.env,
                           capture_output=True, timeout=10)
        return dict(line.split("=", 1) for line in r.stdout.decode().split())

    def trayHolds(self, program):
        """Whether one of the program's windows sits inside the tray host's window tree."""
        mine = set(self.windowsOf(program.pid, visibleOnly=False))
        for host in self.windowsOf(self.tray.pid, visibleOnly=False):
            r = subprocess.run(["xwininfo", "-tree", "-id", str(host)], env=self.env,
                               capture_output=True, timeout=10)
            listed = {int(m, 16) for m in re.findall(rb"^\s+(0x[0-9a-f]+)", r.stdout, re.M)}
            if mine & listed:
                return True
        return False

    def xdotool(self, *args):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                           capture_output=True, timeout=30)
        if r.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                            r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    def focusWindow(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def screenshot(self, name):
        """Saves the screen next to the logs; for looking at a failure."""
        path = os.path.join(self.logDir, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True,
                       timeout=30)
        return path

    # --- shutting down ---------------------------------------------------------------------

    def close(self):
        for program in self.programs:
            program.stop()
        if self.reader is not None:
            self.reader.stop()
            self.reader = None
        for service in reversed(self.services):
            service.stop()
        self.services = []
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
            SessionGuard.instance().keep(self.root)
