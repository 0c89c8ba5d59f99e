#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rules compiler refuses a wrong classes or rules file with one line naming the file and
the line: one case per fault, each a small pair of files in a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "..", "frontend", "gen", "make_context_rules.py")

CLASSES = "numeral 一二三\ndegree 很太\n"
GOOD = "长.long 长 chang2 @degree _\n  + 很长\n  - 长大\n"


def compile_rules(classes, rules):
    with tempfile.TemporaryDirectory() as tmp:
        folder = os.path.join(tmp, "rules")
        os.mkdir(folder)
        with open(os.path.join(folder, "classes.txt"), "w", encoding="utf-8") as f:
            f.write(classes)
        with open(os.path.join(folder, "rules.txt"), "w", encoding="utf-8") as f:
            f.write(rules)
        out = subprocess.run([sys.executable, GEN, "--rules", folder, "--out",
                              os.path.join(tmp, "RuleTables.h")],
                             capture_output=True, text=True, cwd=tmp)
        header = ""
        if out.returncode == 0:
            with open(os.path.join(tmp, "RuleTables.h"), encoding="utf-8") as f:
                header = f.read()
        return out.returncode, out.stderr.strip(), header


class Refusals(unittest.TestCase):
    CASES = [
        # (what is wrong, classes, rules, file:line expected, words in the message)
        ("unknown class", CLASSES, "长.long 长 chang2 @adverb _\n  + 很长\n  - 长大\n", "rules.txt:1", "@adverb"),
        ("class used before it is defined", "degree @adverb\n", GOOD, "classes.txt:1", "@adverb"),
        ("bad syllable", CLASSES, GOOD + "长.x 长 chang7 很 _\n  + 很长\n  - 长大\n", "rules.txt:4", "chang7"),
        ("no - example", CLASSES, "长.long 长 chang2 @degree _\n  + 很长\n", "rules.txt:1", "- example"),
        ("repeated id", CLASSES, GOOD + GOOD, "rules.txt:4", "长.long"),
        ("tie", CLASSES, GOOD + "长.grow 长 zhang3 [很真] _\n  + 真长\n  - 长大\n", "rules.txt:4", "ties"),
        ("no character in the context", CLASSES, "长.long 长 chang2 很\n  + 很长\n  - 长大\n", "rules.txt:1", "_"),
        ("example without the character", CLASSES, GOOD + "  + 很短\n", "rules.txt:4", "does not hold"),
        ("unbalanced set", CLASSES, "长.long 长 chang2 [很 _\n  + 很长\n  - 长大\n", "rules.txt:1", "unbalanced"),
    ]

    def test_each_fault_is_one_line_with_file_and_line(self):
        for what, classes, rules, where, words in self.CASES:
            with self.subTest(what):
                status, err, _ = compile_rules(classes, rules)
                self.assertNotEqual(status, 0)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(where + ":", err)
                self.assertIn(words, err)

    def test_the_more_specific_rule_is_no_tie(self):
        status, err, header = compile_rules(
            CLASSES, GOOD + "长.grow 长 zhang3 很 _ 大\n  + 很长大\n  - 很长\n")
        self.assertEqual(status, 0, err)
        self.assertIn("长.grow", header)


if __name__ == "__main__":
    unittest.main()
