#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the Chinese reading data (zh/reader.bin and zh/NOTICE) from the installed word
list, the phrase dictionary, the converter and the project's labelled sentences. The model
is trained on the sentences as the front end's normaliser rewrites them, the text it reads at
run time, and learns from the features the run time computes (both through --tool). Two runs over the same inputs write byte-identical files.

reader.bin layout (little-endian): magic "TVZHDAT1", u32 section count, then per section
a 4-byte tag, u32 offset, u32 length. Sections:
  VERS  text: "schema N" on the first line, then "input NAME PACKAGE VERSION SHA256" per input
  META  f64 log of the total word frequency, u32 longest word in characters
  SYLS  the syllables, one per line; a syllable id is its line number
  WORD  table: word -> u32 frequency (0: only a prefix of longer words), then one u16
        syllable id per character when the dictionary has the word's reading, then u16
        0xFFFF when that reading is curated and wins over the model
  CHAR  table: character -> (u16 syllable, u16 0, f32 prior) per reading, best first
  T2S   table: traditional character -> simplified character
  MODL  table: character + "\\x1f" + feature -> (u16 syllable, u16 0, f32 weight) per reading
        (the feature "b" is there for every trained character and lists every reading it
        was trained on: those are candidates too);
        "*\\x1f" + shared feature -> f32 weight
  BIGR  table: two characters + "R" (the first has several readings) or "L" (the second has)
        -> u16 syllable the dictionary's phrases give it most
  CURL  table: curated word -> "file:line" where its reading is written (the explanation of
        a reading names it)
"""

import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zhdata  # noqa: E402

NOTICE = """Chinese reading data of Tavimar, generated at build time from these sources:

- Word list with frequencies: jieba's dict.txt (Debian package python3-jieba).
  MIT License. Copyright (c) 2013 Sun Junyi. Its person names (the entries tagged nr) also
  give the speech library's name finder how likely each character is in a given name.
- Phrase and character readings: the terra_pinyin dictionary (Debian package
  rime-data-terra-pinyin), derived from CC-CEDICT, published by MDBG.
  Creative Commons Attribution-ShareAlike 3.0, http://creativecommons.org/licenses/by-sa/3.0/
  The reading tables in reader.bin are an adaptation of it and are shared under the same license.
- Usual reading of each character: pinyin_dict.go of go-pinyin (Debian package
  golang-github-mozillazg-go-pinyin-dev). MIT License. Copyright (c) 2016 mozillazg.
- Traditional to simplified conversion: OpenCC (Debian package opencc), Apache License 2.0.
- Polyphone context model trained on the CPP polyphone corpus (Chinese Polyphones with
  Pinyin, dev split), Apache License 2.0; its license text follows.
- Everyday sentences, the override list and the tables of surnames, name cues and place
  names written for Tavimar (same license as Tavimar); the surname and place readings follow
  the mainland's standard dictionaries and official romanisation of place names.

"""

# Training runs averaged into the model (chosen by cross-validation on the training folds).
RUNS = 4

# Raised whenever the layout of reader.bin changes; frontend/ReadingData.cpp checks it.
SCHEMA = 3


def require(path, what, package):
    """Exits with one line naming the missing input and the package that brings it."""
    if not path or not os.path.exists(path):
        sys.exit("make_zh_data: missing %s %s (Debian package %s; scripts/setup.sh installs it)"
                 % (what, path, package))


def package_version(package):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                             capture_output=True, text=True, check=False)
    except OSError:
        return "unknown"
    return out.stdout.strip() if out.returncode == 0 and out.stdout.strip() else "unknown"


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def versions_text(inputs):
    """inputs: [(name, package or "-", path)]."""
    lines = ["schema %d" % SCHEMA]
    for name, package, path in inputs:
        version = package_version(package) if package != "-" else "-"
        lines.append("input %s %s %s %s" % (name, package, version, sha256(path)))
    return "\n".join(lines) + "\n"


def lexicon_sections(lex, syls, inputs, opencc_version):
    """Every section but the model's."""
    def sid(s):
        return syls[s]

    word = {}
    for p in lex.prefixes:
        if p not in lex.freq:
            word[p.encode()] = struct.pack("<I", 0)
    for w, f in lex.freq.items():
        v = struct.pack("<I", max(1, min(int(f), 0xFFFFFFFF)))
        r = lex.reading.get(w)
        if r is not None and len(w) > 1:
            v += struct.pack("<%dH" % len(r), *[sid(s) for s in r])
            if w in lex.overrides:
                v += struct.pack("<H", 0xFFFF)
        word[w.encode()] = v
    for w, r in lex.reading.items():
        if w.encode() not in word:
            word[w.encode()] = struct.pack("<I", 1) + struct.pack("<%dH" % len(r), *[sid(s) for s in r])
    char = {}
    for c, rs in lex.char.items():
        char[c.encode()] = b"".join(struct.pack("<HHf", sid(s), 0, p) for s, p in rs)
    t2s = {t.encode(): s.encode() for t, s in lex.t2s.items()}
    bigram = {(pair + side).encode(): struct.pack("<H", sid(r)) for (pair, side), r in lex.bigram.items()}
    syl_list = sorted(syls, key=lambda s: syls[s])
    return [
        (b"VERS", (versions_text(inputs) + "tool opencc %s\n" % opencc_version).encode()),
        (b"META", struct.pack("<dI", lex.log_total, lex.max_len)),
        (b"SYLS", "\n".join(syl_list).encode()),
        (b"WORD", zhdata.pack_table(word)),
        (b"CHAR", zhdata.pack_table(char)),
        (b"T2S ", zhdata.pack_table(t2s)),
        (b"BIGR", zhdata.pack_table(bigram)),
        (b"CURL", zhdata.pack_table({w.encode(): where.encode() for w, where in lex.curated_lines.items()})),
    ]


def model_table(weights, known, syls):
    """The MODL section: per character and feature the weight of each reading; the bias
    "b" of every trained character lists every reading it was trained on (the run time's
    extra candidates), with weight 0 where the bias has none."""
    per = {}
    shared = {}
    for key, wgt in weights.items():
        if key[0] == "*":
            shared[key[1]] = wgt
        else:
            ch, f, r = key
            per.setdefault((ch, f), {})[syls[r]] = wgt
    for ch, labs in known.items():
        bias = per.setdefault((ch, "b"), {})
        for lab in labs:
            bias.setdefault(syls[lab], 0.0)
    modl = {}
    for (ch, f), lst in per.items():
        modl[(ch + "\x1f" + f).encode()] = b"".join(struct.pack("<HHf", s, 0, w) for s, w in sorted(lst.items()))
    for g, wgt in shared.items():
        modl[("*\x1f" + g).encode()] = struct.pack("<f", wgt)
    return zhdata.pack_table(modl)


def write_reader(folder, sections):
    """Writes folder/reader.bin atomically; returns its size."""
    sections = sorted(sections, key=lambda s: ORDER.index(s[0]))
    head = len(zhdata.MAGIC) + 4 + 12 * len(sections)
    out = bytearray(zhdata.MAGIC + struct.pack("<I", len(sections)))
    body = bytearray()
    for tag, data in sections:
        while (head + len(body)) % 8:
            body += b"\0"
        out += tag + struct.pack("<II", head + len(body), len(data))
        body += data
    out += body
    tmp = os.path.join(folder, "reader.bin.tmp")
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, os.path.join(folder, "reader.bin"))
    return len(out)


ORDER = [b"VERS", b"META", b"SYLS", b"WORD", b"CHAR", b"T2S ", b"MODL", b"BIGR", b"CURL"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jieba", required=True)
    ap.add_argument("--terra", required=True)
    ap.add_argument("--data", required=True, help="frontend/data")
    ap.add_argument("--out", required=True, help="output folder (zh)")
    ap.add_argument("--opencc", default="opencc")
    ap.add_argument("--char-defaults", required=True,
                    help="table of characters' usual readings (pinyin_dict.go)")
    ap.add_argument("--tool", required=True,
                    help="zh_features: the front end's normaliser, applied to the training text, "
                    "and the run time's description of each training sentence")
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--runs", type=int, default=RUNS, help="training runs averaged")
    a = ap.parse_args()

    require(a.jieba, "word list", "python3-jieba")
    require(a.terra, "phrase dictionary", "rime-data-terra-pinyin")
    require(a.char_defaults, "table of usual readings", "golang-github-mozillazg-go-pinyin-dev")
    inputs = [("jieba", "python3-jieba", a.jieba), ("terra", "rime-data-terra-pinyin", a.terra),
              ("char-defaults", "golang-github-mozillazg-go-pinyin-dev", a.char_defaults)]
    for name in zhdata.PROJECT_DATA:
        path = os.path.join(a.data, name)
        if not os.path.exists(path):
            sys.exit("make_zh_data: missing project data %s" % path)
        inputs.append((name, "-", path))
    opencc_version = package_version("opencc")

    lex = zhdata.load_project_lexicon(a.data, a.jieba, a.terra, a.opencc, a.char_defaults)
    # The held-out part of the everyday set stays out of the model; evaluate.py reports on it.
    rows = zhdata.normalise_rows(zhdata.read_corpus(a.data) + zhdata.everyday_split(a.data)[0],
                                 a.tool)

    # Syllable ids in sorted order, so that they do not depend on the order of the sources.
    all_syls = {s for rs in lex.char.values() for s, _ in rs}
    all_syls.update(s for r in lex.reading.values() for s in r)
    all_syls.update(lab for _, _, lab in rows)
    syls = {s: k for k, s in enumerate(sorted(all_syls))}
    sections = lexicon_sections(lex, syls, inputs, opencc_version)

    # The run time describes each training sentence from the data without a model; the
    # model learns from that description.
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=a.out) as stage:
        write_reader(stage, sections + [(b"MODL", zhdata.pack_table({}))])
        recs = zhdata.describe(a.tool, stage, rows)
    examples, known = zhdata.examples_from(recs, rows)
    weights = zhdata.train(examples, a.epochs, a.runs)
    modl = model_table(weights, known, syls)
    size = write_reader(a.out, sections + [(b"MODL", modl)])
    with open(os.path.join(a.data, "cpp", "LICENSE"), encoding="utf-8") as f:
        lic = f.read()
    tmp = os.path.join(a.out, "NOTICE.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(NOTICE + lic)
    os.replace(tmp, os.path.join(a.out, "NOTICE"))
    print("reader.bin: %d bytes, %d training sentences" % (size, len(examples)))


if __name__ == "__main__":
    main()
