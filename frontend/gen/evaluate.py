#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints cross-validated accuracy of the polyphone readings on the project's labelled data.

Side by side: the majority reading per character (learnt from the training folds), the
dictionary alone (word reading, else the character's first reading) and the context model.
The folds are a fixed split of the polyphone corpus's dev data; the everyday set is split
once into a training and a held-out part by a hash of the sentence, and its training part is
cross-validated too (choose features and settings on the folds, never on the held-out part). For every context
rule it reports how often it fires on the corpus folds and the everyday training part, how
often it is right there and how often the model alone would have been, and names the rules
that do worse than the model alone. On the everyday
held-out part it also reports the whole front end (the generated data's model and the
context rules), and it checks that the generated data's model reads the held-out sentences
as the trainer's scoring of the same weights does.

The features come from the run time (the zh_features tool over the generated zh/ folder,
whose lexicon tables the model does not change), so training here is training as the build
does it.
"""

import argparse
import os
import random
import sys
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zhdata  # noqa: E402
from make_zh_data import RUNS  # noqa: E402


def score(train, test, epochs, runs):
    """train, test: [(record, label)]."""
    known = defaultdict(set)
    for r, lab in train:
        known[r.ch].add(lab)
    examples = [zhdata.make_example(r, sorted(known[r.ch]), lab) for r, lab in train]
    model = zhdata.Perceptron()
    avg = zhdata.train(examples, epochs, runs)
    maj = defaultdict(Counter)
    for r, lab in train:
        maj[r.ch][lab] += 1
    res = Counter()
    errors = Counter()
    preds = []
    for r, lab in test:
        pm = model.predict(zhdata.make_example(r, sorted(known.get(r.ch, ()))), avg)
        preds.append((r, lab, pm))
        dr = r.dict_r or (r.cands[0] if r.cands else None)
        mj = maj[r.ch].most_common(1)[0][0] if maj[r.ch] else dr
        res["n"] += 1
        res["model"] += pm == lab
        res["dict"] += dr == lab
        res["major"] += mj == lab
        if pm != lab:
            errors[(r.ch, lab, pm)] += 1
    return res, errors, preds


def rule_report(name, preds):
    """Per context rule: how often it sets the marked character, how often it is right, and
    how often the model alone (cross-validated) would have been right there. Returns the
    rules that do worse than the model alone."""
    fired = defaultdict(Counter)
    for r, lab, pm in preds:
        if r.rule is None:
            continue
        c = fired[r.rule]
        c["n"] += 1
        c["right"] += r.frontend == lab
        c["model"] += pm == lab
    worse = []
    print("rules on %s: %d fire on %d marked characters" % (
        name, len(fired), sum(c["n"] for c in fired.values())))
    for rid in sorted(fired, key=lambda k: (-fired[k]["n"], k)):
        c = fired[rid]
        mark = ""
        if c["right"] < c["model"]:
            worse.append(rid)
            mark = "  worse than the model alone"
        print("  %-24s fires %4d  right %4d  wrong %4d  model alone right %4d%s" % (
            rid, c["n"], c["right"], c["n"] - c["right"], c["model"], mark))
    return worse


def disagreements(pairs, zh_dir):
    """The records the generated data's model reads otherwise than the trainer's scoring
    of the same weights."""
    weights, known = zhdata.read_model(os.path.join(zh_dir, "reader.bin"))
    model = zhdata.Perceptron()
    bad = []
    for r, _ in pairs:
        mine = model.predict(zhdata.make_example(r, known.get(r.ch, ())), weights)
        if (mine if mine != zhdata.NO_READING else None) != r.model:
            bad.append((r, mine))
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True, help="frontend/data")
    ap.add_argument("--tool", required=True, help="zh_features")
    ap.add_argument("--zh", required=True, help="the generated zh/ folder")
    ap.add_argument("--folds", type=int, default=5)
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--runs", type=int, default=RUNS, help="training runs averaged")
    ap.add_argument("--only-folds", type=int, default=None,
                    help="score only the first N folds (a quicker check)")
    ap.add_argument("--errors", type=int, default=0)
    ap.add_argument("--min-corpus", type=float, default=0.0,
                    help="fail when the corpus accuracy falls below this")
    ap.add_argument("--min-everyday", type=float, default=0.0,
                    help="fail when the everyday held-out accuracy (model) falls below this")
    a = ap.parse_args()

    # Rows are normalised one by one, so the folds stay the same sentences.
    cpp = zhdata.normalise_rows(zhdata.read_corpus(a.data), a.tool, keep_places=True)
    ev_train, ev_held = (zhdata.normalise_rows(rows, a.tool) for rows in zhdata.everyday_split(a.data))
    print("normalised: %d of the corpus's sentences keep their marked character" % sum(
        r is not None for r in cpp))
    places = [k for k, r in enumerate(cpp) if r is not None]
    rows = [cpp[k] for k in places] + ev_train + ev_held
    recs = zhdata.describe(a.tool, a.zh, rows)
    labelled = [(r, row[2]) if r is not None else None for r, row in zip(recs, rows)]
    cpp_rec = [None] * len(cpp)
    for k, item in zip(places, labelled):
        cpp_rec[k] = item
    n_cpp = len(places)
    ev_train_rec = [x for x in labelled[n_cpp:n_cpp + len(ev_train)] if x]
    ev_held_rows = [(x, row) for x, row in zip(labelled[n_cpp + len(ev_train):], ev_held) if x]
    ev_held_rec = [x for x, _ in ev_held_rows]

    rng = random.Random(12345)
    order = list(range(len(cpp)))
    rng.shuffle(order)
    total = Counter()
    errors = Counter()
    corpus_preds = []
    for k in range(a.folds if a.only_folds is None else min(a.only_folds, a.folds)):
        test_ids = set(order[k::a.folds])
        test = [cpp_rec[j] for j in order[k::a.folds] if cpp_rec[j]]
        train = [cpp_rec[j] for j in range(len(cpp)) if j not in test_ids and cpp_rec[j]] + ev_train_rec
        res, err, preds = score(train, test, a.epochs, a.runs)
        corpus_preds += preds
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

    # For choosing features and settings without the held-out part: folds of the everyday
    # training part, the corpus always in training.
    cv = Counter()
    everyday_preds = []
    folds = a.folds if a.only_folds is None else min(a.only_folds, a.folds)
    for k in range(folds):
        train = [x for x in cpp_rec if x] + [e for j, e in enumerate(ev_train_rec) if j % a.folds != k]
        res, _, preds = score(train, [e for j, e in enumerate(ev_train_rec) if j % a.folds == k],
                              a.epochs, a.runs)
        everyday_preds += preds
        cv.update(res)
    print("everyday training part, %d of %d folds: model %.4f  over %d" % (
        folds, a.folds, cv["model"] / cv["n"], cv["n"]))

    # What each context rule does where it fires, against the model alone (both
    # cross-validated, never the held-out part).
    worse = set(rule_report("the corpus folds", corpus_preds))
    worse |= set(rule_report("the everyday training part", everyday_preds))
    if worse:
        print("rules that do worse than the model alone: %s" % " ".join(sorted(worse)))

    res, err, _ = score([x for x in cpp_rec if x] + ev_train_rec, ev_held_rec, a.epochs, a.runs)
    n = res["n"]
    front = sum(r.frontend == lab for r, lab in ev_held_rec)
    print("everyday held-out: model %.4f  dictionary %.4f  majority %.4f  front end %.4f  over %d" % (
        res["model"] / n, res["dict"] / n, res["major"] / n, front / n, n))
    for (ch, gold, got), c in err.most_common(a.errors):
        print("  %s gold %s got %s x%d" % (ch, gold, got, c))
    if a.errors:
        for (r, lab), (text, i, _) in ev_held_rows:
            if r.frontend != lab:
                print("  front end: %s[%s] gold %s got %s" % (text, text[i], lab, r.frontend))
    if res["model"] / n < a.min_everyday:
        failed.append("everyday accuracy %.4f below %.4f" % (res["model"] / n, a.min_everyday))

    # The generated model, read by the run time and scored by the trainer, on the everyday
    # held-out part and the first corpus fold.
    pairs = ev_held_rec + [cpp_rec[j] for j in order[0::a.folds] if cpp_rec[j]]
    bad = disagreements(pairs, a.zh)
    print("model: run time and trainer agree on %d of %d held-out sentences" % (
        len(pairs) - len(bad), len(pairs)))
    for r, mine in bad[:10]:
        print("  %s: trainer %s run time %s" % (r.ch, mine, r.model))
    if bad:
        failed.append("run time and trainer disagree on %d sentences" % len(bad))
    for f in failed:
        print("FAILED:", f)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
