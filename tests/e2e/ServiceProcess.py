# SPDX-License-Identifier: GPL-3.0-or-later
"""A background process that the test owns and stops by its process id.

Other engineers run the same services on this machine, so nothing here looks a process up by
its name: every process is started in a session of its own and stopped through its own group
and the descendants it spawned.
"""

import os
import signal
import subprocess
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
                                          stderr=err, start_new_session=True, close_fds=True)
        finally:
            if stdout is None:
                out.close()
            err.close()
        self.pid = self.popen.pid
        self.extraPids = []

    def adopt(self, pid):
        """A process this service forked off and detached (a daemon's real pid)."""
        self.extraPids.append(pid)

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
