# SPDX-License-Identifier: GPL-3.0-or-later
"""A background process that the test owns and stops by its process id.

Other engineers run the same services on this machine, so nothing here looks a process up by
its name: every process is started in a session of its own and stopped through its own group
and the descendants it spawned.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time


def childrenOf(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields follow the last ')'.
        fields = stat[stat.rfind(b")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def descendantsOf(pid):
    found = []
    todo = [pid]
    while todo:
        for kid in childrenOf(todo.pop()):
            if kid not in found:
                found.append(kid)
                todo.append(kid)
    return found


def isAlive(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return False
    state = stat[stat.rfind(b")") + 2:].split()[0]
    return state not in (b"Z", b"X")


def startTime(pid):
    """The process's start time in clock ticks since boot, or None: with the pid, it names one
    process for good (a pid alone may be reused)."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rfind(b")") + 2:].split()[19])


# The guard: a small process of its own that outlives the test however the test ends. The test
# tells it, through a pipe only the test holds, each process it starts and each folder it makes;
# when the pipe closes (the test finished, or was killed, or ended by ctest's time limit) it
# kills whatever of those is still there, with everything they started, and removes the folders.
_GUARD = r"""
import os, shutil, signal, sys, time

def stat(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            data = f.read()
    except OSError:
        return None
    return data[data.rfind(b")") + 2:].split()

def everyone():
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat(int(entry))
            if fields is not None:
                yield int(entry), fields

processes = {}
folders = []
for line in sys.stdin:
    parts = line.split(" ", 1)
    if len(parts) != 2:
        continue
    what, arg = parts[0], parts[1].rstrip("\n")
    if what == "+":
        pid, started = arg.split()
        processes[int(pid)] = started
    elif what == "-":
        processes.pop(int(arg), None)
    elif what == "dir":
        folders.append(arg)
    elif what == "-dir" and arg in folders:
        folders.remove(arg)

# The test is gone. Its processes, those they started (children, and the rest of their
# sessions, which holds what was started and left behind), several rounds for late forks.
for _ in range(5):
    roots = set()
    for pid, started in processes.items():
        fields = stat(pid)
        if fields is not None and fields[19].decode() == started:
            roots.add(pid)
    victims = set(roots)
    table = list(everyone())
    grew = True
    while grew:
        grew = False
        for pid, fields in table:
            if pid in victims or pid == os.getpid():
                continue
            if int(fields[1]) in victims or int(fields[3]) in roots:
                victims.add(pid)
                grew = True
    if not victims:
        break
    for pid in victims:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    time.sleep(0.2)
for folder in folders:
    shutil.rmtree(folder, ignore_errors=True)
"""


class SessionGuard:
    """One guard per test process, started at first use."""

    _guard = None

    @classmethod
    def instance(cls):
        if cls._guard is None:
            cls._guard = cls()
        return cls._guard

    def __init__(self):
        read, self._write = os.pipe()
        # Only the test holds the write end: it closes when the test process ends, however.
        self.process = subprocess.Popen([sys.executable, "-c", _GUARD], stdin=read,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True, close_fds=True)
        os.close(read)

    def _say(self, line):
        try:
            os.write(self._write, (line + "\n").encode())
        except OSError:
            pass

    def watch(self, pid):
        started = startTime(pid)
        if started is not None:
            self._say("+ %d %d" % (pid, started))

    def forget(self, pid):
        self._say("- %d" % pid)

    def removeAtEnd(self, folder):
        self._say("dir " + folder)

    def keep(self, folder):
        self._say("-dir " + folder)


_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def _dieWithTheTest():
    # In the child, before exec: killed the moment the test process goes.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


class ServiceProcess:
    """Starts a command in a new session, logs its output to files, stops it by id."""

    def __init__(self, name, argv, env, logDir, cwd=None, stdin=subprocess.DEVNULL, stdout=None):
        self.name = name
        self.argv = argv
        self.stdoutPath = os.path.join(logDir, name + ".out")
        self.stderrPath = os.path.join(logDir, name + ".err")
        out = stdout if stdout is not None else open(self.stdoutPath, "wb")
        err = open(self.stderrPath, "wb")
        try:
            self.popen = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=out,
                                          stderr=err, start_new_session=True, close_fds=True,
                                          preexec_fn=_dieWithTheTest)
        finally:
            if stdout is None:
                out.close()
            err.close()
        self.pid = self.popen.pid
        self.extraPids = []
        SessionGuard.instance().watch(self.pid)

    def adopt(self, pid):
        """A process this service forked off and detached (a daemon's real pid)."""
        self.extraPids.append(pid)
        SessionGuard.instance().watch(pid)

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        try:
            with open(self.stderrPath, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self, grace=5.0):
        roots = [self.pid] + self.extraPids
        victims = []
        for pid in roots:
            victims += [pid] + descendantsOf(pid)
        self._signal(victims, signal.SIGTERM)
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            self.popen.poll()
            if not any(isAlive(p) for p in victims):
                break
            time.sleep(0.05)
        self._signal([p for p in victims if isAlive(p)], signal.SIGKILL)
        try:
            self.popen.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
        for pid in roots:
            SessionGuard.instance().forget(pid)
        for pipe in (self.popen.stdin, self.popen.stdout):
            if pipe is not None:
                try:
                    pipe.close()
                except OSError:
                    pass

    def _signal(self, pids, sig):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        # The group of a process we started holds whatever it spawned without detaching.
        for pid in [self.pid] + self.extraPids:
            try:
                os.killpg(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
