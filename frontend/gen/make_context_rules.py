#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiles the character classes and the context rules (frontend/data/rules/classes.txt and
rules.txt) into a C++ header of constant tables, the way the word lists are compiled.

Anything wrong is refused with one line naming the file and the line: a syntax error, an
unknown or repeated class, a reading that is not one of the character's readings, a repeated
id, a rule without both kinds of example, and two rules that could match the same text with
the same specificity but give different readings (a tie). Whether each example holds is
checked once the reading data exists (rule_check, run by the build), because word edges in a
context need the segmenter.

The formats are described at the top of the two files.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zhdata  # noqa: E402

# Specificity of one position of a context: a literal character counts most, a set or class
# less, a negated set or any character least; a repeated token with no minimum counts nothing.
SPECIFICITY = {"chars1": 3, "words": 3, "chars": 2, "edge": 2, "notchars": 1, "any": 1,
        "wordedge": 1, "sameword": 1}
MAX_REPEAT = 8
CLASS_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
ID = re.compile(r"^[A-Za-z0-9\u3400-\u9fff][A-Za-z0-9_.\-\u3400-\u9fff]*$")


class Refused(Exception):
    pass


def is_han(c):
    return zhdata.is_han(c)


def strip_comment(line):
    """A line whose first character other than a space is # is a comment (# is also a token
    of a context, so it never starts a comment later in a line)."""
    return "" if line.lstrip().startswith("#") else line


def read_classes(path):
    classes = {}
    order = []
    name_of = os.path.basename(path)
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = strip_comment(raw.rstrip("\n")).strip()
            if not line:
                continue
            parts = line.split(None, 1)
            where = "%s:%d" % (name_of, n)
            if len(parts) < 2:
                raise Refused("%s: a class needs a name and its members" % where)
            name, body = parts
            if not CLASS_NAME.match(name):
                raise Refused("%s: class name %r: use lower-case letters, digits and _" % (where, name))
            if name in classes:
                raise Refused("%s: class %s is defined twice" % (where, name))
            members = set()
            for tok in body.split():
                for part in re.findall(r"@[a-z0-9_]+|[^@]+", tok):
                    if part.startswith("@"):
                        ref = part[1:]
                        if ref not in classes:
                            raise Refused("%s: unknown class @%s (define it above)" % (where, ref))
                        members |= classes[ref]
                    else:
                        for c in part:
                            if not is_han(c):
                                raise Refused("%s: %r is not a Han character" % (where, c))
                            members.add(c)
            classes[name] = members
            order.append(name)
    return classes, order


class Token:
    def __init__(self, kind, chars=frozenset(), words=(), lo=1, hi=1):
        self.kind = kind
        self.chars = frozenset(chars)
        self.words = tuple(words)
        self.lo = lo
        self.hi = hi

    def specificity(self):
        if self.lo == 0:
            return 0
        if self.kind == "chars" and len(self.chars) == 1:
            return SPECIFICITY["chars1"]
        return SPECIFICITY[self.kind]

    def fixed(self):
        """Whether the token is exactly one position (or a word edge, no position)."""
        return self.lo == self.hi == 1 and self.kind != "words"


def parse_set(body, classes, where):
    out = set()
    for part in re.findall(r"@[a-z0-9_]+|[^@]", body):
        if part.startswith("@"):
            if part[1:] not in classes:
                raise Refused("%s: unknown class %s" % (where, part))
            out |= classes[part[1:]]
        elif is_han(part):
            out.add(part)
        else:
            raise Refused("%s: %r in a set is not a Han character" % (where, part))
    if not out:
        raise Refused("%s: an empty set" % where)
    return out


SUFFIX = re.compile(r"\?|\+|\*(\d+)")


def parse_token(text, classes, where):
    """One written token to Tokens: a run of pieces ([set], (a|b), @class, !@class, ~, #, /,
    =, or a Han character), each with an optional repeat suffix."""
    out = []
    k = 0
    while k < len(text):
        c = text[k]
        if c == "[":
            end = text.find("]", k)
            piece = text[k:end + 1]
        elif c == "(":
            end = text.find(")", k)
            piece = text[k:end + 1]
        elif c == "@" or text.startswith("!@", k):
            m = re.match(r"!?@[a-z0-9_]+", text[k:])
            if not m:
                raise Refused("%s: cannot read %r" % (where, text))
            piece = m.group(0)
        else:
            piece = c
        k += len(piece)
        lo = hi = 1
        m = SUFFIX.match(text, k)
        if m:
            k = m.end()
            if m.group(0) == "?":
                lo, hi = 0, 1
            elif m.group(0) == "+":
                lo, hi = 1, MAX_REPEAT
            else:
                lo, hi = 0, int(m.group(1))
                if not 1 <= hi <= 3 * MAX_REPEAT:
                    raise Refused("%s: repeat %s out of range" % (where, m.group(0)))
        out.append(piece_token(piece, lo, hi, classes, where))
    return out


def piece_token(base, lo, hi, classes, where):
    if base in ("/", "=", "#"):
        if (lo, hi) != (1, 1):
            raise Refused("%s: %s cannot repeat" % (where, base))
        return Token({"/": "wordedge", "=": "sameword", "#": "edge"}[base])
    if base == "~":
        return Token("any", lo=lo, hi=hi)
    if base.startswith("[^") and base.endswith("]"):
        return Token("notchars", parse_set(base[2:-1], classes, where), lo=lo, hi=hi)
    if base.startswith("[") and base.endswith("]"):
        return Token("chars", parse_set(base[1:-1], classes, where), lo=lo, hi=hi)
    if base.startswith("!@"):
        return Token("notchars", parse_set(base[1:], classes, where), lo=lo, hi=hi)
    if base.startswith("@"):
        return Token("chars", parse_set(base, classes, where), lo=lo, hi=hi)
    if base.startswith("(") and base.endswith(")"):
        words = []
        for w in base[1:-1].split("|"):
            if w.startswith("[") and w.endswith("]"):
                words += sorted(parse_set(w[1:-1], classes, where))
            elif w and all(is_han(c) for c in w):
                words.append(w)
            else:
                raise Refused("%s: bad alternation %s" % (where, base))
        if all(len(w) == 1 for w in words):
            return Token("chars", set(words), lo=lo, hi=hi)
        return Token("words", words=sorted(set(words), key=lambda w: (-len(w), w)), lo=lo, hi=hi)
    if len(base) == 1 and is_han(base):
        return Token("chars", {base}, lo=lo, hi=hi)
    raise Refused("%s: cannot read %r" % (where, base))


class Rule:
    def __init__(self, rid, ch, reading, left, right, line, context):
        self.id = rid
        self.ch = ch
        self.reading = reading
        self.left = left  # nearest first
        self.right = right
        self.line = line
        self.context = context
        self.examples = []  # (positive, line, text, index)

    def specificity(self):
        return sum(t.specificity() for t in self.left + self.right)


def parse_rules(path, classes, readings_of):
    rules = []
    ids = {}
    name_of = os.path.basename(path)
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = strip_comment(raw.rstrip("\n"))
            if not line.strip():
                continue
            where = "%s:%d" % (name_of, n)
            if line[0].isspace():
                body = line.strip()
                sign = body[0]
                if sign not in "+-−":
                    raise Refused("%s: an example starts with + or -" % where)
                if not rules:
                    raise Refused("%s: an example before any rule" % where)
                rules[-1].examples.append(example(rules[-1], sign != "+", body[1:].strip(), n, where))
                continue
            parts = split_tokens(line, where)
            if len(parts) < 4:
                raise Refused("%s: a rule is: id character reading context" % where)
            rid, ch, reading = parts[:3]
            if not ID.match(rid):
                raise Refused("%s: bad rule id %r" % (where, rid))
            if rid in ids:
                raise Refused("%s: rule id %s already used on line %d" % (where, rid, ids[rid]))
            ids[rid] = n
            if len(ch) != 1 or not is_han(ch):
                raise Refused("%s: %r is not one Han character" % (where, ch))
            if not zhdata.SYLLABLE.match(reading):
                raise Refused("%s: bad syllable %r (numbered pinyin, tone 1-5)" % (where, reading))
            if readings_of is not None and reading not in readings_of.get(ch, ()):
                raise Refused("%s: %s is not a reading of %s (it has %s)" % (
                    where, reading, ch, " ".join(readings_of.get(ch, ["none"]))))
            tokens = parts[3:]
            if tokens.count("_") != 1:
                raise Refused("%s: the context must hold one _ for the character" % where)
            at = tokens.index("_")
            left = [t for tok in tokens[:at] for t in parse_token(tok, classes, where)]
            right = [t for tok in tokens[at + 1:] for t in parse_token(tok, classes, where)]
            if not left and not right:
                raise Refused("%s: a rule needs some context" % where)
            rules.append(Rule(rid, ch, reading, list(reversed(left)), right, n, " ".join(tokens)))
    for r in rules:
        if not any(not neg for neg, *_ in r.examples) or not any(neg for neg, *_ in r.examples):
            raise Refused("%s:%d: rule %s needs a + example and a - example" % (name_of, r.line, r.id))
    return rules


def split_tokens(line, where):
    """Whitespace-separated tokens; spaces inside [ ] and ( ) do not split."""
    out = []
    cur = ""
    depth = 0
    for c in line.strip():
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
            if depth < 0:
                raise Refused("%s: unbalanced %s" % (where, c))
        if c.isspace() and depth == 0:
            if cur:
                out.append(cur)
            cur = ""
        elif not c.isspace():
            cur += c
    if depth:
        raise Refused("%s: unbalanced brackets" % where)
    if cur:
        out.append(cur)
    return out


def example(rule, negative, text, n, where):
    if "{" in text:
        m = re.search(r"\{(.)\}", text)
        if not m or m.group(1) != rule.ch:
            raise Refused("%s: mark the rule's character as {%s}" % (where, rule.ch))
        index = m.start()
        text = text[:m.start()] + rule.ch + text[m.end():]
    else:
        index = text.find(rule.ch)
        if index < 0:
            raise Refused("%s: the example does not hold %s" % (where, rule.ch))
    return (negative, n, text, index)


# Static tie check: walk two contexts position by position while both are fixed.
def positions(tokens):
    """[(edge constraint before the position or None, token)] for the fixed prefix."""
    out = []
    edge = None
    for t in tokens:
        if t.kind in ("wordedge", "sameword"):
            edge = t.kind
            continue
        if not t.fixed():
            out.append((edge, None))
            return out
        out.append((edge, t))
        edge = None
    if edge:
        out.append((edge, "end"))
    return out


def token_meets(a, b):
    def han_tokens(t):
        return t.kind in ("chars", "notchars", "any")
    if a.kind == "edge" or b.kind == "edge":
        if a.kind == "edge" and b.kind == "edge":
            return True
        other = b if a.kind == "edge" else a
        # a set may hold only Han characters; an edge is anything else
        return not han_tokens(other)
    if a.kind == "any" or b.kind == "any":
        return True
    if a.kind == "chars" and b.kind == "chars":
        return bool(a.chars & b.chars)
    if a.kind == "notchars" and b.kind == "notchars":
        return True
    pos, neg = (a, b) if a.kind == "chars" else (b, a)
    return bool(pos.chars - neg.chars)


def sides_meet(x, y):
    px, py = positions(x), positions(y)
    for (ex, tx), (ey, ty) in zip(px, py):
        if ex and ey and ex != ey:
            return False
        if tx is None or ty is None or tx == "end" or ty == "end":
            return True
        if not token_meets(tx, ty):
            return False
    return True


def check_ties(rules, name_of):
    by_char = {}
    for r in rules:
        by_char.setdefault(r.ch, []).append(r)
    for group in by_char.values():
        for i, a in enumerate(group):
            for b in group[i + 1:]:
                if a.reading == b.reading or a.specificity() != b.specificity():
                    continue
                if sides_meet(a.left, b.left) and sides_meet(a.right, b.right):
                    raise Refused("%s:%d: rule %s ties with %s (line %d): both match the same text "
                                  "with specificity %d; make one more specific" % (
                                      name_of, b.line, b.id, a.id, a.line, a.specificity()))


def cpp_u32(s):
    return 'U"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpp_str(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


KIND = {"chars": "Chars", "notchars": "NotChars", "words": "Words", "any": "AnyHan", "edge": "Edge",
        "wordedge": "WordEdge", "sameword": "SameWord"}


def write_header(out_path, classes, order, rules, rules_name):
    tokens = []
    rows = []
    rules = sorted(rules, key=lambda r: (ord(r.ch), r.line))

    def add_tokens(ts):
        start = len(tokens)
        for t in ts:
            if t.kind == "words":
                body = "|".join(t.words)
            else:
                body = "".join(sorted(t.chars, key=ord))
            tokens.append("    { Op::%s, %d, %d, %s }," % (KIND[t.kind], t.lo, t.hi, cpp_u32(body)))
        return start, len(ts)

    for r in rules:
        ls, ln = add_tokens(r.left)
        rs, rn = add_tokens(r.right)
        rows.append("    { 0x%X, %s, %s, %d, %d, %d, %d, %d, %d }," % (
            ord(r.ch), cpp_str(r.reading), cpp_str(r.id), r.line, r.specificity(), ls, ln, rs, rn))
    examples = []
    for k, r in enumerate(rules):
        for neg, line, text, index in r.examples:
            examples.append("    { %d, %s, %d, %s, %d }," % (
                k, "false" if neg else "true", line, cpp_u32(text), index))
    lines = [
        "// Generated by frontend/gen/make_context_rules.py from frontend/data/rules; do not edit.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "#include <string_view>",
        "",
        "namespace tavimar::frontend::ruletables {",
        "",
        "enum class CharClass : uint8_t {",
    ]
    lines += ["    %s," % name for name in order]
    lines += ["};", "", "// Members of each class, sorted.",
              "inline constexpr std::u32string_view kClassMembers[] = {"]
    lines += ["    %s," % cpp_u32("".join(sorted(classes[name], key=ord))) for name in order]
    lines += ["};", "",
              "enum class Op : uint8_t { Chars, NotChars, Words, AnyHan, Edge, WordEdge, SameWord };",
              "// chars: a sorted set, or for Words the strings joined by |.",
              "struct Token {", "    Op op;", "    uint8_t min;", "    uint8_t max;",
              "    std::u32string_view chars;", "};",
              "struct Rule {", "    char32_t ch;", "    std::string_view reading;", "    std::string_view id;",
              "    uint32_t line;", "    uint16_t specificity;",
              "    uint16_t left; // nearest token first", "    uint16_t leftCount;",
              "    uint16_t right;", "    uint16_t rightCount;", "};",
              "struct Example {", "    uint16_t rule;", "    bool positive;", "    uint32_t line;",
              "    std::u32string_view text;", "    uint16_t index;", "};",
              "",
              "inline constexpr std::string_view kRulesFile = %s;" % cpp_str(rules_name),
              "inline constexpr Token kTokens[] = {"]
    lines += tokens or ["    { Op::Edge, 1, 1, U\"\" },"]
    lines += ["};", "// Sorted by character, then by line.", "inline constexpr Rule kRules[] = {"]
    lines += rows
    lines += ["};", "inline constexpr Example kExamples[] = {"]
    lines += examples
    lines += ["};", "", "} // namespace tavimar::frontend::ruletables", ""]
    text = "\n".join(lines)
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out_path)


def load(rules_dir, char_defaults, overrides=()):
    readings_of = None
    if char_defaults:
        readings_of = {c: list(s) for c, s in zhdata.read_char_defaults(char_defaults).items()}
        for path in overrides:
            for w, syls in zhdata.read_overrides(path).items():
                for c, s in zip(w, syls):
                    readings_of.setdefault(c, [])
                    if s not in readings_of[c]:
                        readings_of[c].append(s)
    classes, order = read_classes(os.path.join(rules_dir, "classes.txt"))
    rules = parse_rules(os.path.join(rules_dir, "rules.txt"), classes, readings_of)
    check_ties(rules, "rules.txt")
    return classes, order, rules


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rules", required=True, help="frontend/data/rules")
    ap.add_argument("--char-defaults", help="the usual readings of each character")
    ap.add_argument("--overrides", nargs="*", default=[], help="curated word lists")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    try:
        classes, order, rules = load(a.rules, a.char_defaults, a.overrides)
    except Refused as e:
        print("%s/%s" % (os.path.relpath(a.rules), e), file=sys.stderr)
        sys.exit(1)
    write_header(a.out, classes, order, rules, "rules.txt")


if __name__ == "__main__":
    main()
