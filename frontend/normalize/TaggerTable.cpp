// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/normalize/TaggerTable.h"

namespace tavimar::frontend::norm {

using words::kCurrencyFirst;

namespace {

// The taggers, most specific first: the first that finds its kind at a position wins. Each
// looks only at positions that can start its kind (a digit, a sign, a letter ...).
constexpr NamedTagger kTaggers[] = {
    { "range dash", tagRangeDash }, // 3天-5天, 8:00-下午5:30
    { "english ordinal", tagEnglishOrdinal }, // 1st, 1990s
    { "named day", tagNamedDay }, // 9·11
    { "year span", tagYearSpan }, // 2016/17赛季
    { "date", tagDate }, // 2031-06-09
    { "dotted code", tagDottedCode }, // 192.168.1.1
    { "telephone", tagTelephone }, // 13812345678, +86 10 1234 5678
    { "time or ratio", tagTimeOrRatio }, // 9:30, 比分3:1
    { "fraction", tagFraction }, // 3/4, 12/1
    { "vulgar fraction", tagVulgarFraction }, // ½, 2¾
    { "power", tagPower }, // 2^10
    { "hyphen code", tagHyphenCode }, // 3-2-1-5
    { "area code", tagAreaCode }, // (010)12345678
    { "dash code", tagDashCode }, // 9600-0019
    { "dash score", tagDashScore }, // 比分2-1
    { "range", tagRange }, // 3-5天
    { "money", tagMoney }, // ¥3.5万
    { "percent", tagPercent }, // 20%
    { "measure", tagMeasure }, // 3kg
    { "decimal", tagDecimal }, // 3.14
    { "cardinal", tagCardinal }, // 25, 1+1=2
    { "latin", tagLatin }, // MP3, SF1234567890, No.5
    { "list number", tagListNumber }, // ①, Ⅳ
};

} // namespace

std::span<const NamedTagger> taggers() { return kTaggers; }

bool mayStartToken(char32_t c)
{
    return isAlnum(c) || isVulgarFraction(c) || isRangeDash(c) || c == U'+' || c == 0x2212 || c == 0xB1 || c == U'('
        || kCurrencyFirst.find(c) != View::npos || (c >= 0x2460 && c <= 0x2473) || (c >= 0x2160 && c <= 0x217B);
}

std::optional<Tagged> tagAt(const Scanner& s, size_t i)
{
    if (!mayStartToken(s.at(i)))
        return std::nullopt;
    for (const NamedTagger& t : kTaggers)
        if (auto found = t.tag(s, i))
            return found;
    return std::nullopt;
}

} // namespace tavimar::frontend::norm
