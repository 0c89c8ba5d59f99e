# SPDX-License-Identifier: GPL-3.0-or-later
"""Shared pieces of the reading-data generator: sources, segmentation, features, model.

Everything here must agree with the C++ side (frontend/Lexicon.cpp, Segmenter.cpp,
PolyphoneModel.cpp): the hash, the table layout, the segmentation and the feature names.
"""

import math
import os
import random
import re
import struct
import subprocess
import tempfile
import zlib
from collections import Counter, defaultdict

NUMERALS = set("零〇一二三四五六七八九十百千万亿两")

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


def read_labelled(sent_path, lb_path):
    """Sentences with one marked character: [(sentence, index, reading)]."""
    out = []
    with open(sent_path, encoding="utf-8") as fs, open(lb_path, encoding="utf-8") as fl:
        for s, l in zip(fs, fl):
            s = s.rstrip("\n")
            l = clean_syllable(l)
            m = s.find("▁")
            if m < 0 or l is None:
                continue
            n = s.find("▁", m + 1)
            if n != m + 2:
                continue
            text = s[:m] + s[m + 1] + s[n + 1:]
            out.append((text, m, l))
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


def read_override_file(path, out):
    with open(path, encoding="utf-8") as f:
        for line in f:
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


def build_lexicon(jieba_path, terra_path, overrides, opencc="opencc", defaults_path=None,
                  tone_fixes=None):
    """tone_fixes: character -> mainland reading; inside every phrase, a reading of that
    character with the same syllable in another (non-neutral) tone becomes it."""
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
    lex.overrides = overrides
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


def bigram_votes(lex, text, i):
    out = []
    if i + 1 < len(text):
        r = lex.bigram.get((text[i:i + 2], "R"))
        if r:
            out.append(("R", r))
    if i > 0:
        r = lex.bigram.get((text[i - 1:i + 1], "L"))
        if r:
            out.append(("L", r))
    return out


# ---------------------------------------------------------------------------
# Segmentation: the most probable path through the word graph.


def segment_run(lex, run):
    n = len(run)
    route = [(0.0, 0)] * (n + 1)
    for i in range(n - 1, -1, -1):
        best = None
        for j in range(i, min(n, i + lex.max_len)):
            piece = run[i:j + 1]
            f = lex.freq.get(piece)
            if f is None:
                if j > i and piece not in lex.prefixes:
                    break
                if j > i:
                    continue
                f = 1
            score = math.log(f) - lex.log_total + route[j + 1][0]
            if best is None or score > best[0]:
                best = (score, j + 1)
        route[i] = best
    words = []
    i = 0
    while i < n:
        j = route[i][1]
        words.append((i, j))
        i = j
    return words


def segment(lex, text):
    """Words over the whole text as (start, end); every non-Han character is its own word."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        if not is_han(text[i]):
            out.append((i, i + 1))
            i += 1
            continue
        j = i
        while j < n and is_han(text[j]):
            j += 1
        out.extend((i + a, i + b) for a, b in segment_run(lex, text[i:j]))
        i = j
    return out



# ---------------------------------------------------------------------------
# The project's data, as the generator and the evaluation both read it


# The project's own inputs under frontend/data, every one required.
PROJECT_DATA = ["cpp/dev.sent", "cpp/dev.lb", "cpp/LICENSE", "everyday.sent", "everyday.lb",
                "mainland.txt", "overrides.txt"]


def load_project_lexicon(data, jieba, terra, opencc="opencc", char_defaults=None):
    """The lexicon with the curated readings of frontend/data applied."""
    mainland = os.path.join(data, "mainland.txt")
    overrides = read_overrides(mainland, os.path.join(data, "overrides.txt"))
    return build_lexicon(jieba, terra, overrides, opencc, char_defaults, tone_fixes(mainland))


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
# Features


def ctx_char(text, k):
    if k < 0:
        return "^"
    if k >= len(text):
        return "$"
    c = text[k]
    if is_han(c):
        return c
    if c.isdigit():
        return "0"
    if c.isascii() and c.isalpha():
        return "a"
    if c.isspace():
        return "_"
    return c


def word_at(words, i):
    lo, hi = 0, len(words) - 1
    while lo <= hi:
        mid = (lo + hi) // 2
        s, e = words[mid]
        if i < s:
            hi = mid - 1
        elif i >= e:
            lo = mid + 1
        else:
            return mid
    return -1


def context_features(text, words, i):
    c = [ctx_char(text, i + d) for d in range(-3, 4)]
    f = ["b",
         "L1=" + c[2], "R1=" + c[4], "L2=" + c[1], "R2=" + c[5], "L3=" + c[0], "R3=" + c[6],
         "LL=" + c[1] + c[2], "RR=" + c[4] + c[5], "LR=" + c[2] + c[4]]
    k = word_at(words, i)
    if k >= 0:
        s, e = words[k]
        if e - s > 1:
            f.append("W=" + text[s:e] + "@" + str(i - s))
        f.append("PW=" + (text[words[k - 1][0]:words[k - 1][1]] if k > 0 else "^"))
        f.append("NW=" + (text[words[k + 1][0]:words[k + 1][1]] if k + 1 < len(words) else "$"))
    for d in range(-6, 7):
        if d and 0 <= i + d < len(text) and is_han(text[i + d]):
            f.append("B=" + text[i + d])
    return f


def covering_readings(lex, text, i):
    """Readings that dictionary phrases of 2 to 4 characters around position i give it."""
    out = []
    for length in range(2, 5):
        for s in range(i - length + 1, i + 1):
            if s < 0 or s + length > len(text):
                continue
            r = lex.reading.get(text[s:s + length])
            if r is not None and r[i - s] not in out:
                out.append(r[i - s])
    return out


MAX_PART = 8


def composed_reading(lex, word):
    """The word's dictionary reading and, per character, whether it is curated; for a word
    the dictionary lacks, the readings of the longest dictionary phrases inside it, left to
    right (None where no phrase covers)."""
    r = lex.reading.get(word)
    if r is not None:
        return r, [word in lex.overrides] * len(word)
    out = [None] * len(word)
    curated = [False] * len(word)
    k = 0
    while k < len(word):
        for length in range(min(len(word) - k, MAX_PART), 1, -1):
            part = lex.reading.get(word[k:k + length])
            if part is not None:
                out[k:k + length] = part
                curated[k:k + length] = [word[k:k + length] in lex.overrides] * length
                k += length
                break
        else:
            k += 1
    return out, curated


def dict_reading(lex, text, words, i):
    """The reading the dictionary gives the character inside its word, or None."""
    k = word_at(words, i)
    if k < 0:
        return None, 0
    s, e = words[k]
    if e - s < 2:
        return None, 1
    return composed_reading(lex, text[s:e])[0][i - s], e - s


def candidates(lex, ch, extra=()):
    out = [s for s, _ in lex.char.get(ch, [])]
    for x in extra:
        if x and x not in out:
            out.append(x)
    return out


def shared_features(lex, ch, cand, dict_r, word_len, cover=()):
    g = []
    if cand in cover:
        g.append("*cover" if len(cover) == 1 else "*covers")
    if dict_r is not None and cand == dict_r:
        g.append("*dict" + ("2" if word_len == 2 else "3"))
    if dict_r is None and word_len >= 2:
        g.append("*nodict")
    pri = lex.char.get(ch, [])
    if pri and pri[0][0] == cand:
        g.append("*prior1")
    elif len(pri) > 1 and pri[1][0] == cand:
        g.append("*prior2")
    return g


# ---------------------------------------------------------------------------
# Model: averaged multiclass perceptron. Per-character weights keyed by context feature
# and reading, plus shared weights over candidate-dependent features.


class Example:
    __slots__ = ("ch", "feats", "cands", "shared", "gold", "dict_r", "forced")


def make_example(lex, text, words, i, gold=None, known=()):
    ch = text[i]
    dict_r, wl = dict_reading(lex, text, words, i)
    ex = Example()
    ex.ch = ch
    cover = covering_readings(lex, text, i)
    votes = bigram_votes(lex, text, i)
    ex.feats = context_features(text, words, i)
    ex.feats.append("D=" + (dict_r or "-"))
    ex.feats.extend("C=" + c for c in cover)
    ex.feats.extend("BG" + side + "=" + r for side, r in votes)
    ex.cands = candidates(lex, ch, [dict_r] + cover + [r for _, r in votes] + list(known)
                          + ([gold] if gold else []))
    ex.shared = {c: shared_features(lex, ch, c, dict_r, wl, cover)
                 + ["*bg" + side for side, r in votes if r == c] for c in ex.cands}
    ex.gold = gold
    ex.dict_r = dict_r
    ex.forced = None
    k = word_at(words, i)
    if k >= 0 and words[k][1] - words[k][0] > 1:
        r, curated = composed_reading(lex, text[words[k][0]:words[k][1]])
        if curated[i - words[k][0]] and r[i - words[k][0]]:
            ex.forced = r[i - words[k][0]]
    return ex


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


def examples_from(lex, data):
    known = defaultdict(set)
    for text, i, lab in data:
        known[lex.simplify(text[i])].add(lab)
    out = []
    for text, i, lab in data:
        t = lex.simplify(text)
        words = segment(lex, t)
        out.append(make_example(lex, t, words, i, lab, sorted(known[t[i]])))
    return out, known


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
