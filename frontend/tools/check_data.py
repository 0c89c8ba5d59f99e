#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the hand-written Chinese reading data for format errors.

Files checked (paths relative to the project root, or given with options):
  frontend/data/everyday.sent + everyday.lb   labelled sentences: one character between two
                                              ▁ marks per line, its reading on the same line
                                              of the .lb file (numbered pinyin, ü as u:)
  frontend/data/overrides.txt                 word<TAB>syllables (ü as v), '#' comments
  tests/frontend/cases/everyday_cases.tsv     input<TAB>expected reading, '#' comments
  frontend/data/names.sent + names.lb         the name and place sentences, as the everyday ones
  tests/frontend/cases/name_cases.tsv         as everyday_cases.tsv

Prints the readings counted per marked character and exits non-zero on any error.
Standard library only.
"""

import argparse
import collections
import os
import re
import sys
import unicodedata

MARK = "\u2581"

# Every Mandarin syllable without its tone, ü written as v.
SYLLABLES = set("""
a ai an ang ao
ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
ca cai can cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou chu
chua chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo
da dai dan dang dao de dei den deng di dia dian diao die ding diu dong dou du duan dui dun duo
e ei en eng er
fa fan fang fei fen feng fo fou fu
ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo
ha hai han hang hao he hei hen heng hm hng hong hou hu hua huai huan huang hui hun huo
ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun
ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo
la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lun
luo lv lve
m ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu
n na nai nan nang nao ne nei nen neng ng ni nian niang niao nie nin ning niu nong nou nu nuan
nun nuo nv nve
o ou
pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu
qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun
ran rang rao re ren reng ri rong rou ru rua ruan rui run ruo
sa sai san sang sao se sen seng sha shai shan shang shao she shei shen sheng shi shou shu
shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo
ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo
wa wai wan wang wei wen weng wo wu
xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun
ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun
za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong
zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo
""".split())

# Readings a marked character may carry in the labelled set (ü as v). A label outside its
# character's set is an error, which catches slips such as de3 for 得 or le4 for 了.
READINGS = {
    "得": "de5 de2 dei3", "地": "de5 di4", "着": "zhe5 zhao2 zhuo2 zhao1",
    "了": "le5 liao3 liao4", "还": "hai2 huan2", "只": "zhi3 zhi1", "都": "dou1 du1",
    "和": "he2 huo2 huo4 huo5 he4 hu2", "为": "wei4 wei2", "过": "guo4 guo5 guo1",
    "的": "de5 di4 di2 di1", "要": "yao4 yao1", "便": "bian4 pian2", "没": "mei2 mo4",
    "看": "kan4 kan1", "背": "bei4 bei1", "数": "shu4 shu3 shuo4", "教": "jiao4 jiao1",
    "盛": "sheng4 cheng2", "干": "gan1 gan4", "种": "zhong3 zhong4 chong2",
    "长": "chang2 zhang3", "重": "zhong4 chong2", "行": "xing2 hang2 heng2 hang4",
    "发": "fa1 fa4 fa5", "调": "diao4 tiao2", "处": "chu4 chu3", "传": "chuan2 zhuan4",
    "好": "hao3 hao4", "少": "shao3 shao4", "空": "kong1 kong4", "当": "dang1 dang4",
    "应": "ying1 ying4 ying5", "相": "xiang1 xiang4", "分": "fen1 fen4", "朝": "chao2 zhao1",
    "乐": "le4 yue4 lao4", "觉": "jue2 jiao4", "差": "cha4 cha1 chai1 ci1",
    "量": "liang4 liang2 liang5", "结": "jie2 jie1", "藏": "cang2 zang4",
    "降": "jiang4 xiang2", "难": "nan2 nan4", "将": "jiang1 jiang4", "累": "lei4 lei3 lei2",
    "落": "luo4 la4 lao4", "冲": "chong1 chong4", "称": "cheng1 chen4 chen1",
    "担": "dan1 dan4", "供": "gong1 gong4", "间": "jian1 jian4", "率": "lv4 shuai4",
    "模": "mo2 mu2", "奇": "qi2 ji1", "强": "qiang2 qiang3 jiang4", "曲": "qu3 qu1",
    "省": "sheng3 xing3", "似": "si4 shi4", "宿": "su4 xiu3 xiu4", "提": "ti2 di1",
    "兴": "xing1 xing4", "血": "xue4 xie3", "载": "zai4 zai3", "转": "zhuan3 zhuan4",
    "作": "zuo4 zuo1", "塞": "sai1 sai4 se4", "薄": "bao2 bo2 bo4", "扎": "zha1 za1 zha2",
    "卡": "ka3 qia3", "露": "lu4 lou4", "给": "gei3 ji3", "系": "xi4 ji4", "佛": "fo2 fu2",
    "更": "geng4 geng1", "假": "jia3 jia4", "参": "can1 shen1 cen1", "大": "da4 dai4",
    "会": "hui4 kuai4", "几": "ji3 ji1", "尽": "jin3 jin4", "弹": "dan4 tan2",
    "恶": "e4 wu4 e3", "仔": "zai3 zi3", "划": "hua2 hua4", "倒": "dao3 dao4",
    "吐": "tu3 tu4", "缝": "feng2 feng4", "挣": "zheng4 zheng1", "号": "hao4 hao2",
    "卷": "juan3 juan4", "散": "san4 san3", "丧": "sang4 sang1", "鲜": "xian1 xian3",
    "折": "zhe2 zhe1 she2", "剥": "bo1 bao1", "削": "xiao1 xue1", "圈": "quan1 juan4 juan1",
    "泊": "bo2 po1", "晃": "huang4 huang3", "绿": "lv4 lu4", "咽": "yan4 yan1 ye4",
    "挨": "ai2 ai1", "闷": "men4 men1", "场": "chang3 chang2",
    "片": "pian4 pian1", "扇": "shan4 shan1", "骨": "gu3 gu1", "哄": "hong1 hong3 hong4",
    "尾": "wei3 yi3", "刹": "sha1 cha4", "屏": "ping2 bing3",
    "漂": "piao1 piao3 piao4", "正": "zheng4 zheng1", "色": "se4 shai3",
    "劲": "jin4 jing4", "铺": "pu1 pu4", "禁": "jin4 jin1", "杆": "gan1 gan3",
    "喝": "he1 he4", "夹": "jia1 jia2 ga1", "哪": "na3 na5 ne2",
    "吗": "ma5 ma2", "把": "ba3 ba4", "么": "me5 mo2", "切": "qie1 qie4",
    "中": "zhong1 zhong4", "仇": "chou2 qiu2", "校": "xiao4 jiao4",
    "壳": "ke2 qiao4", "稍": "shao1 shao4",
}
READINGS = {c: set(r.split()) for c, r in READINGS.items()}

TONED = re.compile(r"^([a-z]+)([1-5])$")
LATIN = re.compile(r"^[A-Za-z][A-Za-z'.+]*$")


def is_han(ch):
    return "CJK UNIFIED IDEOGRAPH" in unicodedata.name(ch, "") or ch == "\u3007"


class Report:
    def __init__(self):
        self.errors = []
        self.warnings = []

    def error(self, where, msg):
        self.errors.append(f"{where}: {msg}")

    def warn(self, where, msg):
        self.warnings.append(f"{where}: {msg}")


def check_syllable(tok, umlaut_colon):
    """Returns None when tok is a valid numbered-pinyin syllable, else the reason."""
    if umlaut_colon:
        if "v" in tok:
            return "write ü as u: in the labelled set"
        tok = tok.replace("u:", "v")
    elif "u:" in tok:
        return "write ü as v here"
    m = TONED.match(tok)
    if not m:
        return "not a syllable with a tone digit 1-5"
    if m.group(1) not in SYLLABLES:
        return f"'{m.group(1)}' is not a Mandarin syllable"
    return None


def read_lines(path, rep):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        rep.error(path, f"not UTF-8 ({e})")
        return []
    if text.startswith("\ufeff"):
        rep.error(path, "starts with a byte-order mark")
    if "\r" in text:
        rep.error(path, "has carriage returns")
    if text and not text.endswith("\n"):
        rep.error(path, "last line has no newline")
    return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")


def check_labelled(sent_path, lb_path, rep):
    sents = read_lines(sent_path, rep)
    labels = read_lines(lb_path, rep)
    if len(sents) != len(labels):
        rep.error(lb_path, f"{len(labels)} lines but {sent_path} has {len(sents)}")
    counts = collections.defaultdict(collections.Counter)
    seen = {}
    for i, (s, lb) in enumerate(zip(sents, labels), 1):
        where = f"{sent_path}:{i}"
        if not s.strip() or not lb.strip():
            rep.error(where, "empty line")
            continue
        if "\t" in s or "\t" in lb or s != s.strip() or lb != lb.strip():
            rep.error(where, "tab or surrounding space")
        parts = s.split(MARK)
        if len(parts) != 3:
            rep.error(where, f"needs exactly two {MARK} marks, has {len(parts) - 1}")
            continue
        marked = parts[1]
        if len(marked) != 1 or not is_han(marked):
            rep.error(where, f"the marked text '{marked}' is not one Han character")
            continue
        if (s, lb) in seen:
            rep.warn(where, f"same sentence and label as line {seen[(s, lb)]}")
        seen[(s, lb)] = i
        reason = check_syllable(lb, umlaut_colon=True)
        if reason:
            rep.error(f"{lb_path}:{i}", f"'{lb}': {reason}")
            continue
        plain = lb.replace("u:", "v")
        allowed = READINGS.get(marked)
        if allowed is None:
            rep.warn(where, f"no reading list for '{marked}' in this checker")
        elif plain not in allowed:
            rep.error(where, f"'{lb}' is not a reading of '{marked}' ({' '.join(sorted(allowed))})")
        counts[marked][lb] += 1
    return counts


def check_overrides(path, rep):
    """Returns {word: [syllables]} for the well-formed lines."""
    words = {}
    readings = {}
    for i, line in enumerate(read_lines(path, rep), 1):
        where = f"{path}:{i}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 2:
            rep.error(where, "needs word<TAB>syllables")
            continue
        word, reading = fields
        if not word or not all(is_han(c) for c in word):
            rep.error(where, f"'{word}' is not a run of Han characters")
            continue
        sylls = reading.split(" ")
        if reading != reading.strip() or "" in sylls:
            rep.error(where, "syllables need single spaces and no surrounding space")
            continue
        for tok in sylls:
            reason = check_syllable(tok, umlaut_colon=False)
            if reason:
                rep.error(where, f"'{tok}': {reason}")
        if len(sylls) != len(word):
            rep.error(where, f"{len(word)} characters but {len(sylls)} syllables")
        if word in words:
            rep.error(where, f"'{word}' already on line {words[word]}")
        words[word] = i
        readings[word] = sylls
    return readings


def cross_check(sent_path, lb_path, overrides, rep):
    """Warns where a labelled character sits only inside words of the override list that
    read it differently: one of the two is likely wrong (or the sentence is ambiguous)."""
    longest = max((len(w) for w in overrides), default=0)
    with open(sent_path, encoding="utf-8") as f:
        sents = f.read().split("\n")
    with open(lb_path, encoding="utf-8") as f:
        labels = f.read().split("\n")
    for i, (s, lb) in enumerate(zip(sents, labels), 1):
        parts = s.split(MARK)
        if len(parts) != 3 or len(parts[1]) != 1:
            continue
        text = parts[0] + parts[1] + parts[2]
        pos = len(parts[0])
        label = lb.strip().replace("u:", "v")
        agree, differ = [], []
        for n in range(2, longest + 1):
            for start in range(max(0, pos - n + 1), min(pos, len(text) - n) + 1):
                word = text[start:start + n]
                sylls = overrides.get(word)
                if sylls:
                    (agree if sylls[pos - start] == label else differ).append(word)
        # A longer or overlapping word that agrees is what a segmenter would pick.
        if differ and not agree:
            rep.warn(f"{sent_path}:{i}", f"labelled {lb} but the override "
                     f"{'/'.join(differ)} reads it otherwise")


def check_cases(path, rep, overrides=None):
    rows = 0
    inputs = {}
    for i, line in enumerate(read_lines(path, rep), 1):
        where = f"{path}:{i}"
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 2 or not fields[0] or not fields[1]:
            rep.error(where, "needs input<TAB>expected reading")
            continue
        text, reading = fields
        if reading != reading.strip() or "  " in reading:
            rep.error(where, "expected reading needs single spaces and no surrounding space")
        for tok in reading.split():
            if LATIN.match(tok) and not any(ch.isdigit() for ch in tok):
                continue
            reason = check_syllable(tok, umlaut_colon=False)
            if reason:
                rep.error(where, f"'{tok}': {reason}")
        if all(is_han(c) for c in text) and len(reading.split()) != len(text):
            rep.error(where, f"{len(text)} characters but {len(reading.split())} syllables")
        if text in inputs:
            rep.error(where, f"input already on line {inputs[text]}")
        inputs[text] = i
        rows += 1
        if overrides:
            cross_check_case(where, text, reading.split(), overrides, rep)
    return rows


def cross_check_case(where, text, sylls, overrides, rep):
    """For an all-Han case read one syllable per character, warns where a word of the
    override list reads differently from the expected reading (一 and 不 excepted: their
    tone changes in context)."""
    if len(text) != len(sylls) or not all(is_han(c) for c in text):
        return
    for start in range(len(text)):
        for end in range(start + 2, len(text) + 1):
            want = overrides.get(text[start:end])
            if not want:
                continue
            for k, (w, got) in enumerate(zip(want, sylls[start:end])):
                if w != got and text[start + k] not in "一不":
                    rep.warn(where, f"{text[start:end]} reads {' '.join(want)} in the "
                             f"overrides but {' '.join(sylls[start:end])} here")
                    break


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sent", default=os.path.join(root, "frontend/data/everyday.sent"))
    ap.add_argument("--lb", default=os.path.join(root, "frontend/data/everyday.lb"))
    ap.add_argument("--overrides", default=os.path.join(root, "frontend/data/overrides.txt"))
    ap.add_argument("--cases", default=os.path.join(root, "tests/frontend/cases/everyday_cases.tsv"))
    ap.add_argument("--names-sent", default=os.path.join(root, "frontend/data/names.sent"))
    ap.add_argument("--names-lb", default=os.path.join(root, "frontend/data/names.lb"))
    ap.add_argument("--name-cases", default=os.path.join(root, "tests/frontend/cases/name_cases.tsv"))
    ap.add_argument("-q", "--quiet", action="store_true", help="print no counts")
    args = ap.parse_args()

    rep = Report()
    counts = {}
    if os.path.exists(args.sent) or os.path.exists(args.lb):
        counts = check_labelled(args.sent, args.lb, rep)
    overrides = check_overrides(args.overrides, rep) if os.path.exists(args.overrides) else {}
    n_over = len(overrides)
    if counts and overrides:
        cross_check(args.sent, args.lb, overrides, rep)
    n_cases = check_cases(args.cases, rep, overrides) if os.path.exists(args.cases) else 0
    # The name and place sentences are scored, never trained on: checked for form only.
    if os.path.exists(args.names_sent) or os.path.exists(args.names_lb):
        check_labelled(args.names_sent, args.names_lb, rep)
    if os.path.exists(args.name_cases):
        n_cases += check_cases(args.name_cases, rep, overrides)

    if not args.quiet:
        for ch in sorted(counts, key=lambda c: -sum(counts[c].values())):
            readings = " ".join(f"{r}:{n}" for r, n in counts[ch].most_common())
            print(f"{ch} {sum(counts[ch].values()):3d}  {readings}")
        total = sum(sum(c.values()) for c in counts.values())
        print(f"labelled lines: {total} ({len(counts)} characters); "
              f"overrides: {n_over}; cases: {n_cases}")
    for w in rep.warnings:
        print("warning:", w, file=sys.stderr)
    for e in rep.errors:
        print("error:", e, file=sys.stderr)
    return 1 if rep.errors else 0


if __name__ == "__main__":
    sys.exit(main())
