#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Scores the whole front end on the labelled name and place sentences (data/names.sent,
.lb and .kind: one marked character each, with its kind: surname, compound, place, given, or
an ordinary-word control).

The set is split once by a hash of the sentence into a training part and a held-out part, as
the everyday set is. Tables and weights are chosen on the training part (--errors lists its
misreadings); the held-out part is only ever scored, never listed.
"""

import argparse
import os
import sys
import zlib
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zhdata  # noqa: E402

NAMES = ("surname", "compound", "place", "given")


def split(data):
    sent, lb, kind = (os.path.join(data, "names." + e) for e in ("sent", "lb", "kind"))
    with open(kind, encoding="utf-8") as f:
        kinds = [k.strip() for k in f]
    rows = []
    with open(sent, encoding="utf-8") as fs, open(lb, encoding="utf-8") as fl:
        for s, l, k in zip(fs, fl, kinds):
            got = zhdata.read_labelled_line(s.rstrip("\n"), l)
            if got is None:
                sys.exit("names_report: a sentence without one marked character: %s" % s.strip())
            rows.append(got + (k,))
    train = [r for r in rows if zlib.crc32(r[0].encode("utf-8")) % 10 >= 3]
    held = [r for r in rows if zlib.crc32(r[0].encode("utf-8")) % 10 < 3]
    return train, held


def score(tool, zh, rows):
    norm = zhdata.normalise_rows([r[:3] for r in rows], tool, keep_places=True)
    kept = [(n, r[3]) for n, r in zip(norm, rows) if n is not None]
    recs = zhdata.describe(tool, zh, [n for n, _ in kept])
    res = Counter()
    errors = []
    for (row, kind), rec in zip(kept, recs):
        group = "names and places" if kind in NAMES else "controls"
        ok = rec is not None and rec.frontend == row[2]
        for key in (kind, group):
            res[key, "n"] += 1
            res[key, "ok"] += ok
        if not ok:
            errors.append((row, kind, rec.frontend if rec else None))
    return res, errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True, help="frontend/data")
    ap.add_argument("--tool", required=True, help="zh_features")
    ap.add_argument("--zh", required=True, help="the generated zh/ folder")
    ap.add_argument("--errors", action="store_true", help="list the training part's misreadings")
    ap.add_argument("--min-names", type=float, default=0.0,
                    help="fail when names and places on the held-out part fall below this")
    ap.add_argument("--min-controls", type=float, default=0.0,
                    help="fail when the controls on the held-out part fall below this")
    a = ap.parse_args()
    train, held = split(a.data)
    for name, rows in (("training", train), ("held-out", held)):
        res, errors = score(a.tool, a.zh, rows)
        parts = []
        for key in ("names and places", "controls") + NAMES:
            if res[key, "n"]:
                parts.append("%s %.1f %% (%d/%d)" % (key, 100.0 * res[key, "ok"] / res[key, "n"],
                                                     res[key, "ok"], res[key, "n"]))
        print("%s part: %s" % (name, "; ".join(parts)))
        if a.errors and name == "training":
            for (text, i, gold), kind, got in errors:
                print("  %s %s[%s] gold %s got %s" % (kind, text, text[i], gold, got))
    failed = []
    for key, least in (("names and places", a.min_names), ("controls", a.min_controls)):
        if res[key, "n"] and res[key, "ok"] / res[key, "n"] < least:
            failed.append("%s %.4f below %.4f" % (key, res[key, "ok"] / res[key, "n"], least))
    for f in failed:
        print("FAILED:", f)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
