# SPDX-License-Identifier: GPL-3.0-or-later
"""What the generators of frontend/gen share: reading a tab-separated data file, and writing a
generated header only when its text changed (so an unchanged list rebuilds nothing)."""

import os


def rows(path):
    """(line number, columns) of each line that is neither blank nor a '#' comment."""
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield n, line.split("\t")


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
