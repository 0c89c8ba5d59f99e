# SPDX-License-Identifier: GPL-3.0-or-later
"""The name and place tables of frontend/data/names, read and checked once for both the
reading data (places and compound surnames become words) and the name finder's tables.

A wrong line stops the build with one line naming the file and the line."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tsvdata import rows  # noqa: E402

SYLLABLE = re.compile(r"^[a-z]+[1-5]$")
STATUSES = ("settled", "disputed", "common")
CUE_KINDS = ("field", "call", "going", "title", "anon", "speech", "list", "address", "relation", "verbal", "label", "subject", "comma", "reach")
PLACE_KINDS = ("province", "prefecture", "city", "county", "district", "town", "station",
               "mountain", "river", "lake", "landmark")


def fail(path, line, why):
    sys.exit("%s:%d: %s" % (path, line, why))


def han(text):
    return all(0x3400 <= ord(c) <= 0x9FFF or 0x20000 <= ord(c) <= 0x2FFFF for c in text)


def reading(path, n, word, text):
    syls = text.split(" ")
    if len(syls) != len(word):
        fail(path, n, "%d syllables for %d characters" % (len(syls), len(word)))
    for s in syls:
        if not SYLLABLE.match(s):
            fail(path, n, "bad syllable %r" % s)
    return syls


def read_surnames(folder):
    """[(surname, syllables or None, status)] in file order."""
    path = os.path.join(folder, "surnames.tsv")
    out, seen = [], set()
    for n, cols in rows(path):
        if len(cols) not in (3, 4):
            fail(path, n, "surname, reading, status and an optional note expected")
        name, text, status = cols[:3]
        if not name or not han(name) or len(name) > 2:
            fail(path, n, "a surname is one or two Han characters")
        if name in seen:
            fail(path, n, "%s is listed twice" % name)
        seen.add(name)
        if status not in STATUSES:
            fail(path, n, "status is one of %s" % ", ".join(STATUSES))
        if status == "common":
            if text != "-":
                fail(path, n, "a common surname is read as usual: its reading is -")
            out.append((name, None, status))
        else:
            out.append((name, reading(path, n, name, text), status))
    return out


def read_cues(folder):
    """[(cue, kind)]."""
    path = os.path.join(folder, "cues.tsv")
    out, seen = [], set()
    for n, cols in rows(path):
        if len(cols) != 2 or not cols[0]:
            fail(path, n, "cue and kind expected")
        if cols[1] not in CUE_KINDS:
            fail(path, n, "kind is one of %s" % ", ".join(CUE_KINDS))
        if tuple(cols) in seen:
            fail(path, n, "listed twice")
        seen.add(tuple(cols))
        out.append((cols[0], cols[1]))
    return out


def read_places(folder):
    """{place: syllables}."""
    path = os.path.join(folder, "places.tsv")
    out = {}
    for n, cols in rows(path):
        if len(cols) != 3:
            fail(path, n, "name, reading and kind expected")
        name, text, kind = cols
        if not name or not han(name):
            fail(path, n, "a place name is Han characters")
        if kind not in PLACE_KINDS:
            fail(path, n, "kind is one of %s" % ", ".join(PLACE_KINDS))
        if name in out:
            fail(path, n, "%s is listed twice" % name)
        out[name] = reading(path, n, name, text)
    return out


def lexicon_words(folder):
    """Words the names data adds to the dictionary: every place; every compound surname;
    and 姓 with each surname whose reading is settled (他姓曾)."""
    words = dict(read_places(folder))
    for name, syls, status in read_surnames(folder):
        if syls is None:
            continue
        if len(name) == 2:
            words[name] = syls
        if status == "settled":
            words["姓" + name] = ["xing4"] + syls
    return words


def read_given(folder):
    """[(character, syllable)]: readings inside a given name."""
    path = os.path.join(folder, "given.tsv")
    out, seen = [], set()
    for n, cols in rows(path):
        if len(cols) != 3 or len(cols[0]) != 1 or not han(cols[0]):
            fail(path, n, "character, reading and settled or usual expected")
        if cols[2] not in ("settled", "usual"):
            fail(path, n, "the third column is settled or usual")
        if cols[0] in seen:
            fail(path, n, "%s is listed twice" % cols[0])
        seen.add(cols[0])
        out.append((cols[0], reading(path, n, cols[0], cols[1])[0]))
    return out


def lexicon_sources(folder):
    """Each word of lexicon_words -> "names/file:line" of the line it comes from."""
    out = {}
    path = os.path.join(folder, "places.tsv")
    for n, cols in rows(path):
        out[cols[0]] = "names/places.tsv:%d" % n
    path = os.path.join(folder, "surnames.tsv")
    for n, cols in rows(path):
        if len(cols) >= 3 and cols[2] != "common":
            if len(cols[0]) == 2:
                out[cols[0]] = "names/surnames.tsv:%d" % n
            if cols[2] == "settled":
                out["姓" + cols[0]] = "names/surnames.tsv:%d" % n
    return out
