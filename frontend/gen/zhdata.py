# SPDX-License-Identifier: GPL-3.0-or-later
"""Shared pieces of the reading-data generator: sources, lexicon, model, table layout.

The features the model learns from are not computed here: the zh_features tool prints the
run time's (frontend/PolyphoneModel.cpp), see describe(). The hash and the table layout
must agree with frontend/ReadingData.cpp.
"""

import math
import os
import random
import re
import struct
import sys
import subprocess
import tempfile
import zlib
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import namedata  # noqa: E402


# ---------------------------------------------------------------------------
# Sources


def is_han(ch):
    o = ord(ch)
    return (0x4E00 <= o <= 0x9FFF) or (0x3400 <= o <= 0x4DBF) or (0x20000 <= o <= 0x2EBEF) \
        or (0xF900 <= o <= 0xFAFF) or o == 0x3007


SYLLABLE = re.compile(r"^[a-z]+[1-5]$")


def clean_syllable(s):
    s = s.strip().lower().replace("u:", "v").replace("ü", "v")
    return s if SYLLABLE.match(s) else None


def read_jieba(path):
    words = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            try:
                freq = int(parts[1])
            except ValueError:
                continue
            w = parts[0]
            if all(is_han(c) for c in w):
                words[w] = words.get(w, 0) + freq
    return words


def read_terra(path):
    """Returns [(traditional word, [syllables], weight or None)] in file order."""
    entries = []
    body = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not body:
                body = line == "..."
                continue
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < 2:
                continue
            word = parts[0]
            if not all(is_han(c) for c in word):
                continue
            syls = [clean_syllable(s) for s in parts[1].split()]
            if len(syls) != len(word) or any(s is None for s in syls):
                continue
            weight = None
            if len(parts) > 2 and parts[2].strip():
                w = parts[2].strip()
                try:
                    weight = float(w[:-1]) / 100.0 if w.endswith("%") else float(w)
                except ValueError:
                    weight = None
            entries.append((word, syls, weight))
    return entries


def to_simplified(lines, opencc="opencc", config="t2s.json"):
    """Converts each line with the opencc command; returns the converted lines in order."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.txt")
        dst = os.path.join(tmp, "out.txt")
        with open(src, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run([opencc, "-c", config, "-i", src, "-o", dst], check=True)
        with open(dst, encoding="utf-8") as f:
            out = f.read().split("\n")
    out = out[: len(lines)]
    if len(out) != len(lines):
        raise RuntimeError("opencc returned a different number of lines")
    return out


def read_labelled_line(s, l):
    """One sentence with its marked character (▁X▁) and label: (sentence, index, reading),
    or None when the line is not one."""
    l = clean_syllable(l)
    m = s.find("▁")
    if m < 0 or l is None:
        return None
    n = s.find("▁", m + 1)
    if n != m + 2:
        return None
    return (s[:m] + s[m + 1] + s[n + 1:], m, l)


def read_labelled(sent_path, lb_path):
    """Sentences with one marked character: [(sentence, index, reading)]."""
    out = []
    with open(sent_path, encoding="utf-8") as fs, open(lb_path, encoding="utf-8") as fl:
        for s, l in zip(fs, fl):
            row = read_labelled_line(s.rstrip("\n"), l)
            if row is not None:
                out.append(row)
    return out


def tone_fixes(path):
    """The single characters of a curated file: their mainland tone holds inside phrases too."""
    return {w: r[0] for w, r in read_overrides(path).items() if len(w) == 1}


def read_overrides(*paths):
    """Curated readings (word TAB syllables); later files win over earlier ones."""
    out = {}
    for path in paths:
        if path and os.path.exists(path):
            read_override_file(path, out)
    return out


def curated_lines(*paths):
    """Curated word -> "file:line" of the line that gives its reading; later files win."""
    out = {}
    for path in paths:
        if path and os.path.exists(path):
            words = {}
            read_override_file(path, words, out)
    return out


def read_override_file(path, out, lines=None):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split("\t") if "\t" in line else line.split(None, 1)
            if len(parts) < 2:
                continue
            word = parts[0].strip()
            syls = [clean_syllable(s) for s in parts[1].split()]
            if word and len(syls) == len(word) and all(syls) and all(is_han(c) for c in word):
                out[word] = syls
                if lines is not None:
                    lines[word] = "%s:%d" % (os.path.basename(path), number)
    return out


TONE_MARKS = {}
for base, marks in (("a", "āáǎà"), ("e", "ēéěè"), ("i", "īíǐì"), ("o", "ōóǒò"), ("u", "ūúǔù"),
                    ("v", "ǖǘǚǜ"), ("n", "\u0144\u0148\u01f9"), ("m", "\u1e3f")):
    for k, m in enumerate(marks):
        TONE_MARKS[m] = (base, k + 1)
TONE_MARKS["ń"] = ("n", 2)
TONE_MARKS["ň"] = ("n", 3)
TONE_MARKS["ǹ"] = ("n", 4)
TONE_MARKS["ḿ"] = ("m", 2)


def numbered(syllable):
    """Tone-marked pinyin (zhōng) to numbered (zhong1); None when it is not plain pinyin."""
    tone = 5
    out = []
    for ch in syllable.strip().lower():
        if ch in TONE_MARKS:
            base, tone = TONE_MARKS[ch]
            out.append(base)
        elif ch == "ü":
            out.append("v")
        else:
            out.append(ch)
    return clean_syllable("".join(out) + str(tone))


def read_char_defaults(path):
    """Character readings in usual order from a table of lines '0xXXXX: "zhōng,zhòng",'."""
    out = {}
    if not path or not os.path.exists(path):
        return out
    line_re = re.compile(r'^\s*0x([0-9A-Fa-f]+):\s*"([^"]*)"')
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = line_re.match(line)
            if not m:
                continue
            syls = [numbered(x) for x in m.group(2).split(",")]
            syls = [x for x in syls if x]
            if syls:
                out[chr(int(m.group(1), 16))] = syls
    return out


# ---------------------------------------------------------------------------
# Lexicon


class Lexicon:
    def __init__(self):
        self.freq = {}          # word -> frequency (segmentation)
        self.reading = {}       # word (len >= 2) -> [syllables]
        self.char = {}          # char -> [(syllable, prior)] best first
        self.t2s = {}           # traditional char -> simplified char
        self.max_len = 1
        self.total = 1
        self.log_total = 0.0

    def finish(self):
        self.total = sum(self.freq.values()) or 1
        self.log_total = math.log(self.total)
        self.max_len = max((len(w) for w in self.freq), default=1)
        self.prefixes = set()
        for w in self.freq:
            for k in range(1, len(w)):
                self.prefixes.add(w[:k])

    def simplify(self, text):
        return "".join(self.t2s.get(c, c) for c in text)


# What follows a place name in the dictionary's longer words for the place (黄陂区, 监利县,
# 厦门大学); a place inside other words (九华山 holds 华山) keeps the word's own reading.
PLACE_SUFFIXES = {"县", "市", "区", "地区", "镇", "乡", "村", "站", "人", "路", "街", "港", "湾",
                  "东", "西", "南", "北", "东站", "西站", "南站", "北站", "机场", "大学", "一中",
                  "话", "方言", "境内", "城区", "新区", "老城", "县城", "城"}


def build_lexicon(jieba_path, terra_path, overrides, opencc="opencc", defaults_path=None,
                  tone_fixes=None, places=None):
    """tone_fixes: character -> mainland reading; inside every phrase, a reading of that
    character with the same syllable in another (non-neutral) tone becomes it.
    places: place name -> syllables; a longer dictionary word made of a place name and a
    suffix such as 区 or 县 (黄陂区, 监利县) reads the place as the place is read."""
    lex = Lexicon()
    jieba = read_jieba(jieba_path)
    terra = read_terra(terra_path)

    trad_words = sorted({w for w, _, _ in terra})
    simp = dict(zip(trad_words, to_simplified(trad_words, opencc)))
    # Character map: each traditional character on its own.
    trad_chars = sorted({c for w in trad_words for c in w})
    for t, s in zip(trad_chars, to_simplified(trad_chars, opencc)):
        if len(s) == 1 and s != t:
            lex.t2s[t] = s

    # Character readings: sum of the weights given by every traditional source character.
    char_weight = defaultdict(lambda: defaultdict(float))
    # Word readings: several readings per word are kept with their weights.
    word_readings = defaultdict(list)
    for w, syls, weight in terra:
        s = simp.get(w, w)
        if len(s) != len(w):
            s = lex.simplify(w)
        if len(s) == 1:
            char_weight[s][syls[0]] += weight if weight is not None else 0.5
        else:
            word_readings[s].append((syls, weight))

    # Priors from usage: how often each character reading occurs in words with one reading,
    # weighted by the words' frequency.
    usage = defaultdict(Counter)
    for w, readings in word_readings.items():
        if len(readings) == 1:
            f = jieba.get(w, 1)
            for c, sy in zip(w, readings[0][0]):
                usage[c][sy] += math.log1p(f)

    for c, rs in char_weight.items():
        total = sum(rs.values()) or 1.0
        u = usage.get(c, Counter())
        utotal = sum(u.values())
        scored = []
        for sy, wgt in rs.items():
            p = wgt / total
            if utotal > 0:
                p = 0.5 * p + 0.5 * (u.get(sy, 0.0) / utotal)
            scored.append((sy, p))
        scored.sort(key=lambda x: -x[1])
        lex.char[c] = scored

    # Usual mainland reading of each character first, where that table knows the character.
    for c, syls in read_char_defaults(defaults_path).items():
        rs = lex.char.get(c)
        if not rs:
            # A character the phrase dictionary lacks still gets its readings.
            if is_han(c):
                lex.char[c] = [(sy, 1.0 / (k + 1)) for k, sy in enumerate(syls)]
            continue
        top = syls[0]
        if top not in {s for s, _ in rs}:
            continue
        best = max(p for _, p in rs)
        lex.char[c] = [(top, best + 0.01)] + [(s, p) for s, p in rs if s != top]

    def char_score(c, sy):
        rs = lex.char.get(c, [])
        for s, p in rs:
            if s == sy:
                return math.log(p + 1e-4)
        return math.log(1e-4)

    for w, readings in word_readings.items():
        if len(readings) == 1:
            lex.reading[w] = readings[0][0]
            continue
        def key(r):
            syls, weight = r
            # Weighted readings first; a reading without a weight still beats one marked 0 %.
            return (weight if weight is not None else 0.001,
                    sum(char_score(c, sy) for c, sy in zip(w, syls)))
        lex.reading[w] = max(readings, key=key)[0]

    for c, fixed in (tone_fixes or {}).items():
        for w, r in lex.reading.items():
            if c in w and w not in overrides:
                lex.reading[w] = [fixed if ch == c and sy != fixed and sy[:-1] == fixed[:-1]
                                  and not sy.endswith("5") else sy for ch, sy in zip(w, r)]
    for w, syls in overrides.items():
        if len(w) == 1:
            rest = [(s, p) for s, p in lex.char.get(w, []) if s != syls[0]]
            top = rest[0][1] if rest else 0.5
            lex.char[w] = [(syls[0], max(top, 0.5) + 0.01)] + rest
        else:
            lex.reading[w] = syls

    lex.freq = dict(jieba)
    for w in lex.reading:
        if w not in lex.freq:
            lex.freq[w] = 3
    for w in overrides:
        if len(w) > 1:
            lex.freq[w] = max(lex.freq.get(w, 0), 50)
    place_words, place_from = {}, {}
    for w in sorted(lex.freq):
        if w in overrides:
            continue
        found = [p for p in (w[:k] for k in range(2, len(w))) if p in (places or {})
                 and w[len(p):] in PLACE_SUFFIXES]
        if not found:
            continue
        place = found[-1]
        r = list(lex.reading.get(w) or [])
        if len(r) != len(w):
            # Without a dictionary reading, only where the suffix has one reading.
            if any(len(lex.char.get(c, ())) != 1 for c in w[len(place):]):
                continue
            r = [None] * len(place) + [lex.char[c][0][0] for c in w[len(place):]]
        r[:len(place)] = places[place]
        lex.reading[w] = r
        place_words[w] = r
        place_from[w] = place
    # Curated words, and the words holding a place, are read as written whatever the model says.
    lex.overrides = dict(overrides, **place_words)
    lex.place_words, lex.place_words_from = place_words, place_from
    lex.bigram = build_bigrams(lex)
    lex.finish()
    return lex


def build_bigrams(lex):
    """For a character with several readings and a neighbour, the reading that dictionary
    phrases holding the pair give it most: (pair, "R") when the character is the pair's first,
    (pair, "L") when it is the second."""
    poly = {c for c, r in lex.char.items() if len(r) > 1}
    votes = defaultdict(Counter)
    for w, r in lex.reading.items():
        for k in range(len(w) - 1):
            if w[k] in poly:
                votes[(w[k:k + 2], "R")][r[k]] += 1
            if w[k + 1] in poly:
                votes[(w[k:k + 2], "L")][r[k + 1]] += 1
    return {key: v.most_common(1)[0][0] for key, v in votes.items()}


# ---------------------------------------------------------------------------
# The project's data, as the generator and the evaluation both read it


# The project's own inputs under frontend/data, every one required.
PROJECT_DATA = ["cpp/dev.sent", "cpp/dev.lb", "cpp/LICENSE", "everyday.sent", "everyday.lb",
                "mainland.txt", "overrides.txt", "names/surnames.tsv", "names/places.tsv"]


def load_project_lexicon(data, jieba, terra, opencc="opencc", char_defaults=None):
    """The lexicon with the curated readings of frontend/data applied."""
    mainland = os.path.join(data, "mainland.txt")
    # Places and surnames first: the curated files may still correct one of them.
    names = os.path.join(data, "names")
    overrides = namedata.lexicon_words(names)
    overrides.update(read_overrides(mainland, os.path.join(data, "overrides.txt")))
    lex = build_lexicon(jieba, terra, overrides, opencc, char_defaults, tone_fixes(mainland),
                        namedata.read_places(names))
    lex.curated_lines = namedata.lexicon_sources(names)
    for w, r in lex.place_words.items():
        lex.curated_lines[w] = lex.curated_lines[lex.place_words_from[w]]
    lex.curated_lines.update(curated_lines(mainland, os.path.join(data, "overrides.txt")))
    return lex


def read_corpus(data):
    """The polyphone corpus kept in the project."""
    return read_labelled(os.path.join(data, "cpp", "dev.sent"), os.path.join(data, "cpp", "dev.lb"))


def everyday_split(data):
    """Our everyday set, split once by a hash of the sentence: (training part, held-out part).
    Empty when the set is not there."""
    sent, lb = os.path.join(data, "everyday.sent"), os.path.join(data, "everyday.lb")
    if not (os.path.exists(sent) and os.path.exists(lb)):
        return [], []
    train, held = [], []
    for row in read_labelled(sent, lb):
        (held if zlib.crc32(row[0].encode("utf-8")) % 10 < 3 else train).append(row)
    return train, held

def normalise_rows(rows, tool, keep_places=False):
    """The labelled sentences as the model meets them at run time: each text through the
    front end's normaliser (the zh_features tool), the marked character found again in it.
    A row whose character cannot be found again (it sits inside a number the normaliser
    rewrote) is dropped, or left as None with keep_places."""
    lines = []
    for text, i, _ in rows:
        lines.append(text.replace("\n", " "))
        lines.append(text[:i].replace("\n", " "))
    out = subprocess.run([tool, "normalize"], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True).stdout.split("\n")
    result = []
    for k, (text, i, lab) in enumerate(rows):
        full, prefix = out[2 * k], out[2 * k + 1]
        ch = text[i]
        # The character is the first one of its kind after what the text before it became.
        at = full.find(ch, len(prefix)) if full.startswith(prefix) else -1
        if at < 0:
            nth = prefix.count(ch)
            at = -1
            for _ in range(nth + 1):
                at = full.find(ch, at + 1)
                if at < 0:
                    break
        if at >= 0:
            result.append((full, at, lab))
        elif keep_places:
            result.append(None)
    return result


# ---------------------------------------------------------------------------
# What the model weighs, as the run time computes it (the zh_features tool)


class Record:
    """One marked character as the run time sees it: the character (simplified), the
    reading it is given without the model (forced) or when it has no context weights
    (untrained), the dictionary's reading, the run time's readings from the model and after
    the context rules, the candidates with their shared features, the context features."""
    __slots__ = ("ch", "forced", "untrained", "dict_r", "model", "frontend", "rule", "cands",
                 "shared", "feats")


def describe(tool, zh_dir, rows):
    """rows: [(text, index, label)]; returns one Record per row (None where the marked
    character is not a Han character)."""
    lines = "".join("%d\t%s\n" % (i, text.replace("\n", " ").replace("\r", " "))
                    for text, i, _ in rows)
    out = subprocess.run([tool, zh_dir], input=lines, capture_output=True, text=True,
                         check=True).stdout.split("\n")
    recs = []
    for k in range(len(rows)):
        fields = out[k].split("\t") if k < len(out) and out[k] else []
        if len(fields) < 8:
            recs.append(None)
            continue
        r = Record()
        none = lambda x: None if x == "-" else x  # noqa: E731
        r.ch = fields[0]
        r.forced, r.untrained, r.dict_r, r.model, r.frontend, r.rule = (none(x) for x in fields[1:7])
        r.cands, r.shared = [], {}
        for item in fields[7].split():
            syl, _, shared = item.partition(":")
            r.cands.append(syl)
            r.shared[syl] = shared.split(",") if shared else []
        r.feats = fields[8:]
        recs.append(r)
    return recs


# Prediction of a character the run time reads without the model and without a reading.
NO_READING = "-"


def make_example(rec, known=(), gold=None):
    """The perceptron's view of a record; known: the readings the character was trained on
    (the run time adds them as candidates)."""
    ex = Example()
    ex.ch = rec.ch
    ex.feats = rec.feats
    ex.cands = list(rec.cands)
    ex.shared = dict(rec.shared)
    for x in list(known) + ([gold] if gold else []):
        if x not in ex.shared:
            ex.cands.append(x)
            ex.shared[x] = []
    ex.gold = gold
    ex.dict_r = rec.dict_r
    ex.forced = rec.forced
    if ex.forced is None and not rec.cands:
        ex.forced = NO_READING
    elif ex.forced is None and rec.untrained and not known:
        ex.forced = rec.untrained
    return ex


# ---------------------------------------------------------------------------
# Model: averaged multiclass perceptron. Per-character weights keyed by context feature
# and reading, plus shared weights over candidate-dependent features.


class Example:
    __slots__ = ("ch", "feats", "cands", "shared", "gold", "dict_r", "forced")


class Perceptron:
    def __init__(self):
        self.w = defaultdict(float)     # (ch, feat, reading) or ("*", feat) -> weight
        self.tot = defaultdict(float)
        self.stamp = defaultdict(int)
        self.t = 0

    def score(self, ex, c, w=None):
        w = self.w if w is None else w
        s = 0.0
        for f in ex.feats:
            s += w.get((ex.ch, f, c), 0.0)
        for g in ex.shared[c]:
            s += w.get(("*", g), 0.0)
        return s

    def predict(self, ex, w=None):
        if ex.forced is not None:
            return ex.forced
        best, bs = None, None
        for c in ex.cands:
            s = self.score(ex, c, w)
            if bs is None or s > bs:
                best, bs = c, s
        return best

    def _upd(self, key, v):
        self.tot[key] += (self.t - self.stamp[key]) * self.w[key]
        self.stamp[key] = self.t
        self.w[key] += v

    def update(self, ex, pred):
        for f in ex.feats:
            self._upd((ex.ch, f, ex.gold), 1.0)
            self._upd((ex.ch, f, pred), -1.0)
        for g in ex.shared[ex.gold]:
            self._upd(("*", g), 1.0)
        for g in ex.shared[pred]:
            self._upd(("*", g), -1.0)

    def train(self, examples, epochs=8, seed=7):
        rng = random.Random(seed)
        order = list(range(len(examples)))
        for _ in range(epochs):
            rng.shuffle(order)
            for k in order:
                ex = examples[k]
                if ex.forced is not None:
                    continue
                self.t += 1
                p = self.predict(ex)
                if p != ex.gold:
                    self.update(ex, p)
        avg = {}
        for key, v in self.w.items():
            total = self.tot[key] + (self.t - self.stamp[key]) * v
            a = total / max(self.t, 1)
            if abs(a) > 1e-9:
                avg[key] = a
        self.avg = avg
        return avg


def train(examples, epochs=8, runs=1):
    """Averaged perceptron weights, themselves averaged over runs that visit the examples in
    different (fixed) orders: steadier than one run, whose result depends on the order."""
    total = defaultdict(float)
    for run in range(runs):
        for key, v in Perceptron().train(examples, epochs, seed=7 + run).items():
            total[key] += v / runs
    return {key: v for key, v in total.items() if abs(v) > 1e-9}


def examples_from(recs, rows):
    """Training examples from records and their labelled rows; rows whose character the run
    time does not see are left out. Returns the examples and, per character, the readings
    it was trained on."""
    known = defaultdict(set)
    pairs = [(r, row[2]) for r, row in zip(recs, rows) if r is not None]
    for r, lab in pairs:
        known[r.ch].add(lab)
    return [make_example(r, sorted(known[r.ch]), lab) for r, lab in pairs], known


# ---------------------------------------------------------------------------
# Runtime file: a header, then tables. Each table maps a UTF-8 key to a byte value
# through open addressing over FNV-1a hashes.

MAGIC = b"TVZHDAT1"


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def pack_table(items):
    """items: dict bytes -> bytes. Layout (little-endian u32):
    nbuckets, nentries, buckets[nbuckets] (entry+1, 0 empty),
    entries[nentries] (keyOff, keyLen, valOff, valLen) relative to the blob, blob."""
    # Sorted, so that the table does not depend on the order the generator built it in.
    keys = sorted(items)
    n = len(keys)
    nb = 1
    while nb < max(2 * n, 8):
        nb <<= 1
    buckets = [0] * nb
    blob = bytearray()
    entries = []
    for idx, k in enumerate(keys):
        v = items[k]
        ko = len(blob)
        blob += k
        while len(blob) % 4:
            blob += b"\0"
        vo = len(blob)
        blob += v
        while len(blob) % 4:
            blob += b"\0"
        entries.append((ko, len(k), vo, len(v)))
        h = fnv1a(k) & (nb - 1)
        while buckets[h]:
            h = (h + 1) & (nb - 1)
        buckets[h] = idx + 1
    out = bytearray(struct.pack("<II", nb, n))
    out += struct.pack("<%dI" % nb, *buckets)
    for e in entries:
        out += struct.pack("<IIII", *e)
    out += blob
    return bytes(out)


def read_tables(path):
    """The sections of a reader.bin: tag -> bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:len(MAGIC)] != MAGIC:
        raise ValueError("%s is not reading data" % path)
    count, = struct.unpack_from("<I", data, len(MAGIC))
    out = {}
    for k in range(count):
        tag, off, length = struct.unpack_from("<4sII", data, len(MAGIC) + 4 + 12 * k)
        out[tag] = data[off:off + length]
    return out


def table_items(table):
    """The (key, value) pairs of a table written by pack_table."""
    nb, n = struct.unpack_from("<II", table, 0)
    entries = 8 + 4 * nb
    blob = entries + 16 * n
    for k in range(n):
        ko, kl, vo, vl = struct.unpack_from("<IIII", table, entries + 16 * k)
        yield table[blob + ko:blob + ko + kl], table[blob + vo:blob + vo + vl]


def read_model(path):
    """The weights of a reader.bin as Perceptron keys, and the readings each trained
    character was trained on."""
    sections = read_tables(path)
    syls = sections[b"SYLS"].decode().split("\n")
    weights, known = {}, {}
    for key, value in table_items(sections[b"MODL"]):
        ch, feat = key.decode().split("\x1f", 1)
        if ch == "*":
            weights[("*", feat)], = struct.unpack("<f", value)
            continue
        readings = [struct.unpack_from("<HHf", value, 8 * j) for j in range(len(value) // 8)]
        if feat == "b":
            known[ch] = sorted(syls[s] for s, _, _ in readings)
        for s, _, w in readings:
            weights[(ch, feat, syls[s])] = w
    return weights, known
