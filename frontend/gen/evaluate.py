#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints cross-validated accuracy of the polyphone readings on the project's labelled data.

Side by side: the majority reading per character (learnt from the training folds), the
dictionary alone (word reading, else the character's first reading) and the context model.
The folds are a fixed split of the polyphone corpus's dev data; the everyday set, when
present, is split once into a training and a held-out part by a hash of the sentence.
"""

import argparse
import os
import random
import subprocess
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zhdata  # noqa: E402


def score(lex, train, test, epochs):
    examples, known = zhdata.examples_from(lex, train)
    model = zhdata.Perceptron()
    avg = model.train(examples, epochs)
    maj = defaultdict(Counter)
    for text, i, lab in train:
        maj[lex.simplify(text[i])][lab] += 1
    res = Counter()
    errors = Counter()
    for text, i, lab in test:
        t = lex.simplify(text)
        words = zhdata.segment(lex, t)
        ex = zhdata.make_example(lex, t, words, i, None, sorted(known.get(t[i], ())))
        pm = model.predict(ex, avg)
        dr = ex.dict_r or (lex.char.get(t[i], [("?", 0)])[0][0])
        mj = maj[t[i]].most_common(1)[0][0] if maj[t[i]] else dr
        res["n"] += 1
        res["model"] += pm == lab
        res["dict"] += dr == lab
        res["major"] += mj == lab
        if pm != lab:
            errors[(t[i], lab, pm)] += 1
    return res, errors


def check_features(lex, rows, tool, zh_dir):
    """Compares the trainer's features of each marked character with the run time's (the
    zh_features tool over the generated data); returns the rows that differ."""
    texts = [lex.simplify(text) for text, _, _ in rows]
    lines = "".join("%d\t%s\n" % (i, t.replace("\n", " ")) for t, (_, i, _) in zip(texts, rows))
    out = subprocess.run([tool, zh_dir], input=lines, capture_output=True, text=True, check=True)
    got = out.stdout.split("\n")
    bad = []
    for k, (t, (_, i, _)) in enumerate(zip(texts, rows)):
        ex = zhdata.make_example(lex, t, zhdata.segment(lex, t), i)
        mine = sorted(ex.feats)
        theirs = sorted(got[k].split("\t")) if k < len(got) and got[k] else []
        if mine != theirs:
            bad.append((t, i, sorted(set(mine) - set(theirs)), sorted(set(theirs) - set(mine))))
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jieba", required=True)
    ap.add_argument("--terra", required=True)
    ap.add_argument("--data", required=True, help="frontend/data")
    ap.add_argument("--opencc", default="opencc")
    ap.add_argument("--char-defaults", default=None,
                    help="table of characters' usual readings (pinyin_dict.go)")
    ap.add_argument("--folds", type=int, default=5)
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--normalizer", default=None,
                    help="zh_features: train and test on text normalised as at run time")
    ap.add_argument("--only-folds", type=int, default=None,
                    help="score only the first N folds (a quicker check)")
    ap.add_argument("--errors", type=int, default=0)
    ap.add_argument("--features-tool", default=None,
                    help="zh_features: check that the run time's features match the trainer's")
    ap.add_argument("--zh", default=None, help="the generated zh/ folder, for --features-tool")
    ap.add_argument("--min-corpus", type=float, default=0.0,
                    help="fail when the corpus accuracy falls below this")
    ap.add_argument("--min-everyday", type=float, default=0.0,
                    help="fail when the everyday held-out accuracy falls below this")
    a = ap.parse_args()

    lex = zhdata.load_project_lexicon(a.data, a.jieba, a.terra, a.opencc, a.char_defaults)
    cpp = zhdata.read_corpus(a.data)
    ev_train, ev_held = zhdata.everyday_split(a.data)
    if a.normalizer:
        # Rows are normalised one by one, so the folds stay the same sentences.
        cpp = zhdata.normalise_rows(cpp, a.normalizer, keep_places=True)
        ev_train, ev_held = (zhdata.normalise_rows(rows, a.normalizer) for rows in (ev_train, ev_held))
        print("normalised: %d of the corpus's sentences keep their marked character" % sum(
            r is not None for r in cpp))

    rng = random.Random(12345)
    order = list(range(len(cpp)))
    rng.shuffle(order)
    total = Counter()
    errors = Counter()
    for k in range(a.folds if a.only_folds is None else min(a.only_folds, a.folds)):
        test = [cpp[j] for j in order[k::a.folds] if cpp[j] is not None]
        test_ids = set(order[k::a.folds])
        train = [cpp[j] for j in range(len(cpp)) if j not in test_ids and cpp[j] is not None] + ev_train
        res, err = score(lex, train, test, a.epochs)
        total.update(res)
        errors.update(err)
        print("fold %d: model %.4f  dictionary %.4f  majority %.4f  (%d)" % (
            k, res["model"] / res["n"], res["dict"] / res["n"], res["major"] / res["n"], res["n"]))
    n = total["n"]
    print("corpus %d-fold: model %.4f  dictionary %.4f  majority %.4f  over %d" % (
        a.folds, total["model"] / n, total["dict"] / n, total["major"] / n, n))
    for (ch, gold, got), c in errors.most_common(a.errors):
        print("  %s gold %s got %s x%d" % (ch, gold, got, c))
    failed = []
    if total["model"] / n < a.min_corpus:
        failed.append("corpus accuracy %.4f below %.4f" % (total["model"] / n, a.min_corpus))
    if ev_held:
        res, err = score(lex, [r for r in cpp if r is not None] + ev_train, ev_held, a.epochs)
        n = res["n"]
        print("everyday held-out: model %.4f  dictionary %.4f  majority %.4f  over %d" % (
            res["model"] / n, res["dict"] / n, res["major"] / n, n))
        for (ch, gold, got), c in err.most_common(a.errors):
            print("  %s gold %s got %s x%d" % (ch, gold, got, c))
        if res["model"] / n < a.min_everyday:
            failed.append("everyday accuracy %.4f below %.4f" % (res["model"] / n, a.min_everyday))
    if a.features_tool:
        rows = ev_held + [cpp[j] for j in order[0::a.folds] if cpp[j] is not None]
        bad = check_features(lex, rows, a.features_tool, a.zh)
        print("features: run time and trainer agree on %d of %d held-out sentences" % (
            len(rows) - len(bad), len(rows)))
        for t, i, only_trainer, only_runtime in bad[:10]:
            print("  %s @%d trainer only %s run time only %s" % (t, i, only_trainer, only_runtime))
        if bad:
            failed.append("features differ on %d sentences" % len(bad))
    for f in failed:
        print("FAILED:", f)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
