#!/usr/bin/env python3
"""Prints cross-validated accuracy of the polyphone readings on the project's labelled data.

Side by side: the majority reading per character (learnt from the training folds), the
dictionary alone (word reading, else the character's first reading) and the context model.
The folds are a fixed split of the polyphone corpus's dev data; the everyday set, when
present, is split once into a training and a held-out part by a hash of the sentence.
"""

import argparse
import os
import random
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
    ap.add_argument("--errors", type=int, default=0)
    a = ap.parse_args()

    lex = zhdata.load_project_lexicon(a.data, a.jieba, a.terra, a.opencc, a.char_defaults)
    cpp = zhdata.read_corpus(a.data)
    ev_train, ev_held = zhdata.everyday_split(a.data)

    rng = random.Random(12345)
    order = list(range(len(cpp)))
    rng.shuffle(order)
    total = Counter()
    errors = Counter()
    for k in range(a.folds):
        test = [cpp[j] for j in order[k::a.folds]]
        test_ids = set(order[k::a.folds])
        train = [cpp[j] for j in range(len(cpp)) if j not in test_ids] + ev_train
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
    if ev_held:
        res, err = score(lex, cpp + ev_train, ev_held, a.epochs)
        n = res["n"]
        print("everyday held-out: model %.4f  dictionary %.4f  majority %.4f  over %d" % (
            res["model"] / n, res["dict"] / n, res["major"] / n, n))


if __name__ == "__main__":
    main()
