# SPDX-License-Identifier: GPL-3.0-or-later
"""tavimar-speechd-setup changes a speechd.conf in a temporary folder only, says what it
changed, and changes nothing the second time."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

# What matters of Debian's speechd.conf: the modules are found by Speech Dispatcher itself (no
# AddModule line is active) and symbols are rewritten for every module.
DEBIAN_LIKE = """\
# Speech Dispatcher configuration
LogLevel  3
#AddModule "espeak-ng"                "sd_espeak-ng" "espeak-ng.conf"
# DefaultModule espeak-ng
SymbolsPreproc "char"
SymbolsPreprocFile "symbols.dic"
Include "clients/*.conf"
"""


def setupCommand():
    path = os.environ.get("TAVIMAR_SPEECHD_SETUP")
    if not path:
        raise AssertionError("TAVIMAR_SPEECHD_SETUP is not set: it names the built tavimar-speechd-setup "
                             "(ctest sets it)")
    return path


class SpeechdSetupTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tavimar-speechd-setup-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # Speech Dispatcher's module folder as the command sees it.
        self.modules = os.path.join(self.root, "modules")
        os.makedirs(self.modules)
        for name in ("sd_espeak-ng", "sd_dummy", "sd_generic", "sd_festival"):
            path = os.path.join(self.modules, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(path, stat.S_IRWXU)
        self.env = dict(os.environ, TAVIMAR_SPEECHD_MODULES_DIR=self.modules,
                        TAVIMAR_SPEECHD_SYSTEM_DIR=os.path.join(self.root, "system"),
                        HOME=os.path.join(self.root, "home"), XDG_CONFIG_HOME="")
        self.env.pop("TAVIMAR_SPEECHD_CONFIG", None)
        self.module = self.run_("--help").stdout  # the command runs at all
        text = open(setupCommand(), encoding="utf-8").read()
        self.moduleLine = [l for l in text.splitlines() if l.startswith("MODULE=")][0].split('"')[1]

    def run_(self, *args, check=True):
        r = subprocess.run([setupCommand()] + list(args), env=self.env, capture_output=True, text=True,
                           timeout=60)
        if check:
            self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def conf(self, text):
        path = os.path.join(self.root, "speechd.conf")
        with open(path, "w") as f:
            f.write(text)
        return path

    def activeLines(self, path):
        with open(path) as f:
            return [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]

    def testDebiansDefaultGetsTheModuleTheModulesItFoundAndNoSymbolRewriting(self):
        path = self.conf(DEBIAN_LIKE)
        said = self.run_("--config", path).stdout
        lines = self.activeLines(path)
        tavimar = [l for l in lines if l.startswith('AddModule "tavimar"')]
        self.assertEqual(len(tavimar), 1, lines)
        self.assertIn('"%s"' % self.moduleLine, tavimar[0])
        # The modules found so far stay (dummy and generic are never found by themselves).
        self.assertIn('AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"', lines)
        self.assertIn('AddModule "festival" "sd_festival" "festival.conf"', lines)
        self.assertFalse(any("sd_dummy" in l or "sd_generic" in l for l in lines), lines)
        self.assertIn('SymbolsPreproc "no"', lines)
        self.assertNotIn('SymbolsPreproc "char"', lines)
        # Everything else as it was.
        for kept in ("LogLevel  3", 'SymbolsPreprocFile "symbols.dic"', 'Include "clients/*.conf"'):
            self.assertIn(kept, lines)
        for change in ('added:   AddModule "tavimar"', 'added:   AddModule "espeak-ng"',
                       'changed: SymbolsPreproc "char" -> SymbolsPreproc "no"'):
            self.assertIn(change, said)
        with open(path + ".tavimar-backup") as f:
            self.assertEqual(f.read(), DEBIAN_LIKE)

        before = open(path).read()
        again = self.run_("--config", path).stdout
        self.assertIn("nothing changed", again)
        self.assertEqual(open(path).read(), before)

    def testChosenModulesAreKeptAndAnOldModulePathIsReplaced(self):
        path = self.conf('AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                         'AddModule "tavimar" "/old/sd_tavimar" "/old/tavimar.conf"\n'
                         'SymbolsPreproc "no"\n')
        said = self.run_("--config", path).stdout
        lines = self.activeLines(path)
        self.assertEqual(lines[0], 'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"')
        self.assertTrue(lines[1].startswith('AddModule "tavimar" "%s"' % self.moduleLine), lines)
        self.assertEqual(len(lines), 3, lines)
        self.assertIn('changed: AddModule "tavimar" "/old/sd_tavimar"', said)
        self.assertNotIn("festival", open(path).read())

    def testTheConfigFileMayComeFromTheEnvironmentAndDryRunChangesNothing(self):
        path = self.conf(DEBIAN_LIKE)
        self.env["TAVIMAR_SPEECHD_CONFIG"] = path
        said = self.run_("--dry-run").stdout
        self.assertIn("would change", said)
        self.assertEqual(open(path).read(), DEBIAN_LIKE)
        self.run_()
        self.assertIn('SymbolsPreproc "no"', self.activeLines(path))

    def testTheUsersOwnFileIsMadeFromTheSystemsConfiguration(self):
        system = self.env["TAVIMAR_SPEECHD_SYSTEM_DIR"]
        os.makedirs(os.path.join(system, "modules"))
        with open(os.path.join(system, "speechd.conf"), "w") as f:
            f.write(DEBIAN_LIKE)
        with open(os.path.join(system, "modules", "espeak-ng.conf"), "w") as f:
            f.write("# module settings\n")
        said = self.run_().stdout
        user = os.path.join(self.root, "home", ".config", "speech-dispatcher")
        self.assertIn("created " + user, said)
        self.assertTrue(os.path.isfile(os.path.join(user, "modules", "espeak-ng.conf")))
        self.assertIn('SymbolsPreproc "no"', self.activeLines(os.path.join(user, "speechd.conf")))
        # The system's file is untouched.
        self.assertEqual(open(os.path.join(system, "speechd.conf")).read(), DEBIAN_LIKE)


if __name__ == "__main__":
    unittest.main()
