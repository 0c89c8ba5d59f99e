# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop with a screen reader: the end-to-end session, a Speech Dispatcher that
loads the built sd_tavimar (and Debian's espeak-ng module, to compare), and Orca.

Everything is started here and stopped here, by process id, however the test ends: Orca,
Speech Dispatcher and the modules it spawned, with the rest of the session.
"""

import json
import os
import shutil
import subprocess
import time

from ServiceProcess import ServiceProcess
from TestSession import START_TIMEOUT, TestSession, waitFor

HERE = os.path.dirname(os.path.abspath(__file__))
ORCA = "/usr/bin/orca"
SYSTEM_SPEECHD = "/etc/speech-dispatcher"
# Orca's "say all" in its desktop key layout.
SAY_ALL_KEY = "KP_Add"

# Loaded by Orca from its preferences folder (orca-customizations.py): writes, unbuffered, one
# line per message Orca hands to Speech Dispatcher and per event it gets back, and "ready" once
# Orca's main loop runs. It only watches; Orca's own debug file is written in blocks.
OBSERVER = """
import json, os, time
import speechd
from gi.repository import GLib

_log = open(os.environ["TAVIMAR_ORCA_EVENTS"], "a", buffering=1, encoding="utf-8")

# Orca's debug file, line by line, so that it is whole whenever the test looks.
from orca import debug
if debug.debugFile is not None:
    debug.debugFile.flush()
    debug.debugFile = open(debug.debugFile.name, "a", buffering=1, encoding="utf-8")

def _write(kind, **fields):
    fields.update(t=time.monotonic(), kind=kind)
    _log.write(json.dumps(fields, ensure_ascii=False) + "\\n")

_speak = speechd.SSIPClient.speak

def _observedSpeak(self, text, callback=None, event_types=None):
    _write("speak", text=text, sayAll=callback is not None)
    if callback is not None:
        def observed(kind, index_mark=None, **rest):
            _write("event", event=str(kind).split(".")[-1], mark=index_mark)
            return callback(kind, index_mark=index_mark, **rest) if index_mark is not None \\
                else callback(kind, **rest)
        return _speak(self, text, callback=observed, event_types=event_types)
    return _speak(self, text, callback=callback, event_types=event_types)

speechd.SSIPClient.speak = _observedSpeak
_cancel = speechd.SSIPClient.cancel

def _observedCancel(self, *args, **kw):
    _write("cancel")
    return _cancel(self, *args, **kw)

speechd.SSIPClient.cancel = _observedCancel
GLib.idle_add(lambda: _write("ready") and False)
"""


def missingForOrca():
    """Why the Orca tests cannot run here, or None."""
    for path in (ORCA, "/usr/bin/speech-dispatcher"):
        if not os.path.exists(path):
            return path + " is not installed"
    try:
        import speechd  # noqa: F401
    except ImportError:
        return "python3-speechd is not installed"
    return None


class EditBoxError(Exception):
    pass


class OrcaSession(TestSession):
    FOLDER_PREFIX = "tavimar-orca-e2e-"

    def __init__(self, built=None):
        super().__init__(built=built)
        self.built = built or os.environ["TAVIMAR_BUILD_DIR"]
        self.orca = None
        self.orcaRuns = 0
        self.speechd = None
        self.speechdDir = self._dir("speechd")
        self.orcaPrefs = self._dir("orca")
        # Whatever ends the test, its services end with it (see SessionWatchdog.py).
        self.serviceList = os.path.join(self.root, "services")
        open(self.serviceList, "w").close()
        self.watchdog = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "SessionWatchdog.py"), str(os.getpid()), self.serviceList]
            + ([] if self.keep else [self.root]),
            cwd=HERE, stdin=subprocess.DEVNULL, start_new_session=True, close_fds=True)

    def _service(self, name, argv, **kw):
        service = super()._service(name, argv, **kw)
        self._watch(service)
        return service

    def _watch(self, service):
        with open(self.serviceList, "a") as f:
            f.write("%d\n" % service.pid)

    def launch(self, env=None):
        program = super().launch(env)
        self._watch(program.service)
        return program

    def start(self):
        super().start()
        # The recorder and the AT-SPI reader were started without _service.
        for service in self.services + ([self.reader.service] if self.reader else []):
            self._watch(service)
        return self

    def close(self):
        try:
            super().close()
        finally:
            if self.watchdog.poll() is None:
                self.watchdog.terminate()
                self.watchdog.wait(10)

    # --- Speech Dispatcher ------------------------------------------------------------------

    def startSpeechDispatcher(self):
        """A Speech Dispatcher on a socket of its own, set up as the README says: the system's
        configuration (Debian's) with tavimar-speechd-setup run on it, which adds the built
        sd_tavimar beside the built library and keeps the espeak-ng module."""
        setup = os.path.join(self.built, "tavimar-speechd-setup")
        for path in (setup, os.path.join(self.built, "sd_tavimar")):
            if not os.path.exists(path):
                raise AssertionError("%s is missing: build the target sd_tavimar" % path)
        self.socket = os.path.join(self.speechdDir, "speechd.sock")
        if os.path.isdir(SYSTEM_SPEECHD):
            shutil.copytree(SYSTEM_SPEECHD, self.speechdDir, dirs_exist_ok=True)
        conf = os.path.join(self.speechdDir, "speechd.conf")
        r = subprocess.run([setup, "--config", conf], env=self.env, capture_output=True, timeout=60)
        if r.returncode != 0:
            raise AssertionError("tavimar-speechd-setup failed: %s" % r.stderr.decode(errors="replace"))
        self.setupReport = r.stdout.decode(errors="replace")
        with open(conf, "a") as f:
            # The test's own: a private socket, the recorded sound server, a full log.
            f.write('\nCommunicationMethod "unix_socket"\nSocketPath "%s"\nAudioOutputMethod "pulse"\n'
                    'LogLevel 5\n' % self.socket)
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + self.socket
        self.speechd = self._service("speech-dispatcher", [
            "speech-dispatcher", "-s", "-C", self.speechdDir, "-S", self.socket, "-t", "0",
            "-L", self.logDir])
        waitFor("Speech Dispatcher's socket", lambda: os.path.exists(self.socket) or (
            not self.speechd.running() and self._fail("speech-dispatcher ended: "
                                                      + self.speechd.stderr())), START_TIMEOUT)

    @staticmethod
    def _fail(message):
        raise AssertionError(message)

    def modulePids(self, name="sd_tavimar"):
        """Processes of Speech Dispatcher's modules called `name`."""
        from ServiceProcess import descendantsOf
        pids = []
        for pid in descendantsOf(self.speechd.pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    argv0 = f.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if os.path.basename(argv0) == name:
                pids.append(pid)
        return pids

    # --- Orca --------------------------------------------------------------------------------

    def writeOrcaSettings(self, module="tavimar", language="zh"):
        """Orca's defaults with the synthesizer chosen in its preferences, as a user does."""
        profile = {
            "profile": ["Default", "default"],
            "speechServerFactory": "orca.speechdispatcherfactory",
            "speechServerInfo": [module, module],
            "voices": {"default": {"established": False,
                                   "family": {"lang": language, "dialect": "", "variant": None}}},
        }
        prefs = {"general": {"startingProfile": ["Default", "default"]},
                 "profiles": {"default": profile}, "pronunciations": {}, "keybindings": {}}
        with open(os.path.join(self.orcaPrefs, "user-settings.conf"), "w") as f:
            json.dump(prefs, f, indent=2)
        with open(os.path.join(self.orcaPrefs, "orca-customizations.py"), "w") as f:
            f.write(OBSERVER)

    def startOrca(self):
        """Starts Orca and waits until it listens to the desktop."""
        self.orcaRuns += 1
        self.orcaLog = os.path.join(self.logDir, "orca-%d.debug" % self.orcaRuns)
        self.orcaEvents = os.path.join(self.logDir, "orca-%d.events" % self.orcaRuns)
        env = dict(self.env, TAVIMAR_ORCA_EVENTS=self.orcaEvents)
        self.orca = ServiceProcess("orca-%d" % self.orcaRuns, [
            "/usr/bin/python3", os.path.join(HERE, "OrcaLauncher.py"), "-u", self.orcaPrefs,
            "--debug-file=" + self.orcaLog], env, self.logDir)
        self.services.append(self.orca)
        self._watch(self.orca)
        waitFor("Orca to start listening", lambda: any(e["kind"] == "ready" for e in self.orcaEventList())
                or (not self.orca.running() and self._fail("orca ended: %s %s" % (
                    self.orca.stderr(), open(self.orca.stdoutPath, errors="replace").read()))),
                START_TIMEOUT)
        return self.orca

    def orcaEventList(self):
        """What Orca said to Speech Dispatcher and heard back, in order (see OBSERVER)."""
        try:
            with open(self.orcaEvents, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return []
        out = []
        for line in lines:
            try:
                out.append(json.loads(line))
            except ValueError:
                pass  # a line being written
        return out

    def stopOrca(self):
        """Ends Orca as a user does (it closes its Speech Dispatcher connection on SIGTERM)."""
        if self.orca is None:
            return
        self.orca.popen.terminate()
        if self.orca.wait(START_TIMEOUT) is None:
            self.orca.stop()
        self.orca.stop()
        self.orca = None

    # --- the edit box ------------------------------------------------------------------------

    def editBox(self, pid, *request):
        r = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "EditBoxProbe.py"), str(pid)]
                           + [str(a) for a in request], env=self.env, capture_output=True,
                           timeout=60)
        if r.returncode != 0:
            raise EditBoxError(r.stderr.decode(errors="replace").strip())
        return json.loads(r.stdout)
