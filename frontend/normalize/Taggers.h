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
std::optional<Tagged> tagHyphenCode(const Scanner& s, size_t i);
std::optional<Tagged> tagAmount(const Scanner& s, size_t i);
std::optional<Tagged> tagLatin(const Scanner& s, size_t i);
std::optional<Tagged> tagListNumber(const Scanner& s, size_t i);

// Forced kinds, for a say-as that names one: the number at i (a digit) read that way.
std::optional<Tagged> tagAsCardinal(const Scanner& s, size_t i, size_t plainStart);
std::optional<Tagged> tagAsDigits(const Scanner& s, size_t i, size_t plainStart);
std::optional<Tagged> tagAsTelephone(const Scanner& s, size_t i, size_t plainStart);
// The whole text as a date (2031-06-09, 2031/6, 20310609, 6-9, 2031), or nothing.
std::optional<Date> tagAsDate(View folded);

} // namespace tavimar::frontend::norm
