// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/normalize/Scanner.h"
#include "frontend/normalize/Token.h"

#include <optional>

namespace tavimar::frontend::norm {

// What a tagger found at a position: the tokens and where the text they stand for ends.
struct Tagged {
    Tokens tokens;
    size_t end = 0;
    // Where the text it stands for starts; taggers of the table start where they are asked.
    size_t start = Text::npos;
    // Where the last number in it ends (a dash after it may join a range), npos for none.
    size_t numberEnd = Text::npos;
};

inline Tagged numberTagged(Tokens tokens, size_t end) { return Tagged { std::move(tokens), end, Text::npos, end }; }

// A tagger looks at position i and either finds its kind there or declines.
using Tagger = std::optional<Tagged> (*)(const Scanner& s, size_t i);

// One per kind; TaggerTable.cpp orders them.
std::optional<Tagged> tagRangeDash(const Scanner& s, size_t i);
std::optional<Tagged> tagEnglishOrdinal(const Scanner& s, size_t i);
std::optional<Tagged> tagNamedDay(const Scanner& s, size_t i);
std::optional<Tagged> tagYearSpan(const Scanner& s, size_t i);
std::optional<Tagged> tagDate(const Scanner& s, size_t i);
std::optional<Tagged> tagDottedCode(const Scanner& s, size_t i);
std::optional<Tagged> tagTelephone(const Scanner& s, size_t i);
std::optional<Tagged> tagAreaCode(const Scanner& s, size_t i);
std::optional<Tagged> tagTimeOrRatio(const Scanner& s, size_t i);
std::optional<Tagged> tagFraction(const Scanner& s, size_t i);
std::optional<Tagged> tagVulgarFraction(const Scanner& s, size_t i);
std::optional<Tagged> tagPower(const Scanner& s, size_t i);
bool isVulgarFraction(char32_t c);
// Says the operators and numbers that follow a tagged number (1+1=2), extending it.
void arithmetic(const Scanner& s, Tagged& t);
std::optional<Tagged> tagHyphenCode(const Scanner& s, size_t i);
// Numbers with what stands around them; a number at a position is of exactly one of these.
std::optional<Tagged> tagDashCode(const Scanner& s, size_t i); // 9600-0019
std::optional<Tagged> tagDashScore(const Scanner& s, size_t i); // 比分2-1
std::optional<Tagged> tagRange(const Scanner& s, size_t i); // 3-5天, ¥100-200
std::optional<Tagged> tagMoney(const Scanner& s, size_t i); // ¥3.5万, US$5
std::optional<Tagged> tagPercent(const Scanner& s, size_t i); // 20%
std::optional<Tagged> tagMeasure(const Scanner& s, size_t i); // 3kg, -5℃
std::optional<Tagged> tagDecimal(const Scanner& s, size_t i); // 3.14
std::optional<Tagged> tagCardinal(const Scanner& s, size_t i); // 25, +5, 1+1=2
std::optional<Tagged> tagLatin(const Scanner& s, size_t i);
std::optional<Tagged> tagListNumber(const Scanner& s, size_t i);

// Forced kinds, for a say-as that names one: the number at i (a digit) read that way.
std::optional<Tagged> tagAsCardinal(const Scanner& s, size_t i, size_t plainStart);
std::optional<Tagged> tagAsDigits(const Scanner& s, size_t i, size_t plainStart);
std::optional<Tagged> tagAsTelephone(const Scanner& s, size_t i, size_t plainStart);
// The whole text as a date (2031-06-09, 2031/6, 20310609, 6-9, 2031), or nothing.
std::optional<Date> tagAsDate(View folded);

} // namespace tavimar::frontend::norm
