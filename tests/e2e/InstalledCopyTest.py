# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed program run by an ordinary user, who cannot write its program directory.

The build is installed into a scratch prefix and started as `nobody`, with a home of its own:
the watched file and the saved speech must land in that user's data folder.
"""

import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest

from ServiceProcess import ServiceProcess
from TestSession import START_TIMEOUT, buildDir, waitFor
from WavFile import WavFile

WATCHED_FILE = "朗读文本.txt"
USER = "nobody"
# The check box 保存语音文件 inside the settings group, in window coordinates (its middle left).
SAVE_BOX_AT = (7 + 237 + 8, 237 + 128 + 8)
TIMEOUT = 60.0


def ordinaryUser():
    """The user to run as, or the reason why this machine cannot."""
    if os.geteuid() != 0:
        return None, "needs root to run the program as another user"
    if shutil.which("runuser") is None:
        return None, "runuser is not installed"
    try:
        return pwd.getpwnam(USER), None
    except KeyError:
        return None, "no user %r" % USER


class InstalledCopyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user, reason = ordinaryUser()
        if cls.user is None:
            raise unittest.SkipTest(reason)
        built = buildDir()
        cls.root = tempfile.mkdtemp(prefix="tavimar-installed-")
        os.chmod(cls.root, 0o755)
        cls.prefix = os.path.join(cls.root, "prefix")
        r = subprocess.run(["cmake", "--install", built, "--prefix", cls.prefix],
                           capture_output=True, timeout=120)
        if r.returncode != 0:
            shutil.rmtree(cls.root, ignore_errors=True)
            raise AssertionError("install failed: %s" % r.stderr.decode(errors="replace"))
        cls.program = os.path.join(cls.prefix, "bin", "tavimar")
        cls.programDir = os.path.dirname(os.path.realpath(cls.program))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.services = []
        self.addCleanup(self._stopServices)
        self.home = self._userDir("home")
        self.runtimeDir = self._userDir("runtime")
        self.logDir = tempfile.mkdtemp(prefix="logs-", dir=self.root)

    def _stopServices(self):
        for service in reversed(self.services):
            service.stop()

    def _userDir(self, name):
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.root)
        os.chown(path, self.user.pw_uid, self.user.pw_gid)
        return path

    def userEnv(self, **extra):
        env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.runtimeDir, "LANG": "C.UTF-8",
               "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin",
               # No sound server: the speech is still made and saved.
               "PULSE_SERVER": "unix:" + os.path.join(self.root, "no-such-server.sock")}
        env.update(extra)
        return ["env", "-i"] + ["%s=%s" % kv for kv in sorted(env.items())]

    def asUser(self, argv, **extra):
        return ["runuser", "-u", USER, "--"] + self.userEnv(**extra) + argv

    def testHelpNamesTheUsersDataFolder(self):
        dataHome = os.path.join(self.home, "data home")
        cases = [
            ("default data folder", {}, os.path.join(self.home, ".local", "share", "tavimar")),
            ("XDG_DATA_HOME", {"XDG_DATA_HOME": dataHome}, os.path.join(dataHome, "tavimar")),
        ]
        for name, extra, folder in cases:
            with self.subTest(name):
                r = subprocess.run(self.asUser([self.program, "--help"], **extra),
                                   capture_output=True, timeout=30)
                out = r.stdout.decode()
                self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
                self.assertIn("Watched file:  %s\n" % os.path.join(folder, WATCHED_FILE), out)
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
                self.assertEqual(os.stat(folder).st_uid, self.user.pw_uid)

    def testWatchedFileAndSavedSpeechLiveInTheDataFolder(self):
        xvfb = ServiceProcess("xvfb", ["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                       "-nolisten", "tcp", "-noreset", "-ac"],
                              os.environ.copy(), self.logDir, stdout=subprocess.PIPE)
        self.services.append(xvfb)
        number = waitFor("Xvfb to name its display", lambda: xvfb.popen.stdout.readline().strip(),
                         START_TIMEOUT)
        display = ":" + number.decode()
        program = ServiceProcess("tavimar", self.asUser([self.program], DISPLAY=display,
                                                         QT_QPA_PLATFORM="xcb"),
                                 os.environ.copy(), self.logDir)
        self.services.append(program)

        folder = os.path.join(self.home, ".local", "share", "tavimar")
        watched = os.path.join(folder, WATCHED_FILE)
        waitFor("the watched file in the data folder", lambda: os.path.isfile(watched), TIMEOUT)
        info = os.stat(watched)
        self.assertEqual(info.st_uid, self.user.pw_uid)
        self.assertIn(stat.S_IMODE(info.st_mode), (0o600, 0o644))
        self.assertEqual(info.st_size, 0)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertFalse(os.path.exists(os.path.join(self.programDir, WATCHED_FILE)))

        xdo = dict(os.environ, DISPLAY=display)

        def window():
            if not program.running():
                raise AssertionError("tavimar ended: " + program.stderr())
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavimar$"],
                               env=xdo, capture_output=True, timeout=10)
            return r.stdout.split()[0].decode() if r.stdout.split() else None
        win = waitFor("the window titled Tavimar", window, TIMEOUT)
        subprocess.run(["xdotool", "mousemove", "--window", win, str(SAVE_BOX_AT[0]),
                        str(SAVE_BOX_AT[1]), "click", "1"], env=xdo, check=True, timeout=10)

        # Another program of the same user hands text over.
        text = "今天天气很好。".encode("gbk")
        subprocess.run(["runuser", "-u", USER, "--", "dd", "of=" + watched, "status=none"],
                       input=text, check=True, timeout=10)

        def saved():
            return [n for n in os.listdir(folder) if n.startswith("语音") and n.endswith(".wav")]
        names = waitFor("a saved WAV in the data folder", saved, TIMEOUT)
        path = os.path.join(folder, names[0])
        wav = WavFile(path)  # written under a temporary name and renamed: whole once seen
        self.assertGreater(len(wav.audio), 0)
        self.assertEqual(wav.dataSize, len(wav.audio))
        self.assertEqual(os.stat(path).st_uid, self.user.pw_uid)
        self.assertEqual([n for n in os.listdir(self.programDir) if n.endswith(".wav")], [])


if __name__ == "__main__":
    unittest.main()
