#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns voices.tsv, the one table of Tavimar's voices, into what the code and the Speech
Dispatcher configuration include:

  VoiceRows.inc        one TAVIMAR_VOICE(...) line a voice, in table order, for C++
  SpeechdVoiceTypes.inc  one TAVIMAR_SPEECHD_VOICE(language, type, code) line a Speech Dispatcher
                       voice type, by language and then in the order of SPEECHD_TYPES

Fails with one line naming the row when the table is malformed."""

import argparse
import os
import sys

COLUMNS = ["engine", "engine_name", "code", "name", "default", "script", "native", "native_pitch",
           "native_range", "foreign", "foreign_pitch", "foreign_range", "rate", "language", "sex",
           "age", "style", "speechd"]
SPEECHD_TYPES = ["MALE1", "FEMALE1", "MALE2", "FEMALE2", "MALE3", "FEMALE3", "CHILD_MALE", "CHILD_FEMALE"]


def fail(message):
    sys.exit("make_voice_tables.py: " + message)


def read_table(path):
    rows = []
    header = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                if fields != COLUMNS:
                    fail("%s:%d: the header must be: %s" % (path, number, " ".join(COLUMNS)))
                header = fields
                continue
            if len(fields) != len(COLUMNS):
                fail("%s:%d: %d fields, expected %d" % (path, number, len(fields), len(COLUMNS)))
            row = dict(zip(COLUMNS, fields))
            row["line"] = number
            rows.append(row)
    if not rows:
        fail(path + ": no voices")
    return rows


def check(rows, path):
    seen = set()
    engines = []
    for r in rows:
        where = "%s:%d" % (path, r["line"])
        if r["code"] in seen:
            fail(where + ": voice code %s twice" % r["code"])
        seen.add(r["code"])
        if r["default"] not in ("yes", "no"):
            fail(where + ": default must be yes or no")
        if r["script"] not in ("han", "latin"):
            fail(where + ": script must be han or latin")
        for column in ("native_pitch", "native_range", "foreign_pitch", "foreign_range"):
            if not r[column].isdigit() or int(r[column]) > 100:
                fail(where + ": %s must be 0..100" % column)
        try:
            float(r["rate"])
        except ValueError:
            fail(where + ": rate must be a number")
        for item in ([] if r["speechd"] == "-" else r["speechd"].split()):
            language, _, kind = item.partition(":")
            if not language or kind not in SPEECHD_TYPES:
                fail(where + ": speechd entries are language:TYPE, TYPE one of " + " ".join(SPEECHD_TYPES))
        if not engines or engines[-1][0] != r["engine"]:
            if any(e[0] == r["engine"] for e in engines):
                fail(where + ": the voices of engine %s must stand together" % r["engine"])
            engines.append((r["engine"], r["engine_name"], []))
        elif engines[-1][1] != r["engine_name"]:
            fail(where + ": engine %s has two names" % r["engine"])
        engines[-1][2].append(r)
    for code, _, voices in engines:
        if sum(v["default"] == "yes" for v in voices) != 1:
            fail("%s: engine %s needs exactly one default voice" % (path, code))


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def voice_rows(rows):
    out = ["// Generated from voices/voices.tsv by voices/gen/make_voice_tables.py. Do not edit.",
           "// TAVIMAR_VOICE(engine, engineName, code, name, isDefault, script, native, nativePitch,",
           "//               nativeRange, foreign, foreignPitch, foreignRange, rate, language, sex, age, style)"]
    for r in rows:
        style = "" if r["style"] == "-" else r["style"]
        out.append("TAVIMAR_VOICE(%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)" % (
            c_string(r["engine"]), c_string(r["engine_name"]), c_string(r["code"]), c_string(r["name"]),
            "true" if r["default"] == "yes" else "false", "Han" if r["script"] == "han" else "Latin",
            c_string(r["native"]), r["native_pitch"], r["native_range"], c_string(r["foreign"]),
            r["foreign_pitch"], r["foreign_range"], r["rate"], c_string(r["language"]), c_string(r["sex"]),
            c_string(r["age"]), c_string(style)))
    return "\n".join(out) + "\n"


def speechd_voices(rows, path):
    languages = []
    chosen = {}
    for r in rows:
        for item in ([] if r["speechd"] == "-" else r["speechd"].split()):
            language, _, kind = item.partition(":")
            if (language, kind) in chosen:
                fail("%s:%d: %s is already %s" % (path, r["line"], item, chosen[(language, kind)]))
            chosen[(language, kind)] = r["code"]
            if language not in languages:
                languages.append(language)
    out = ["// Generated from voices/voices.tsv by voices/gen/make_voice_tables.py. Do not edit.",
           "// TAVIMAR_SPEECHD_VOICE(language, type, code): per language, its first line is its default."]
    for language in languages:
        for kind in SPEECHD_TYPES:
            if (language, kind) in chosen:
                out.append("TAVIMAR_SPEECHD_VOICE(%s, %s, %s)" % (
                    c_string(language), c_string(kind.lower()), c_string(chosen[(language, kind)])))
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table")
    parser.add_argument("out_dir")
    args = parser.parse_args()
    rows = read_table(args.table)
    check(rows, args.table)
    os.makedirs(args.out_dir, exist_ok=True)
    write_if_changed(os.path.join(args.out_dir, "VoiceRows.inc"), voice_rows(rows))
    write_if_changed(os.path.join(args.out_dir, "SpeechdVoiceTypes.inc"), speechd_voices(rows, args.table))


if __name__ == "__main__":
    main()
