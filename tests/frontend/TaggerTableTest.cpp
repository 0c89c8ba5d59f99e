// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/normalize/TaggerTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavimar::frontend::norm;

namespace {

std::string firstTagger(const Scanner& s, size_t i)
{
    for (const NamedTagger& t : taggers())
        if (t.tag(s, i))
            return t.name;
    return "none";
}

// Where kinds overlap, the table's order decides; each row is text two taggers could claim.
TEST(TaggerTable, TheMoreSpecificKindWins)
{
    struct Row {
        const char32_t* text;
        size_t at;
        const char* tagger;
    };
    const Row rows[] = {
        { U"2031-06-09", 0, "date" },
        { U"400-800-1234", 0, "telephone" },
        { U"3-2-1-5", 0, "hyphen code" },
        { U"3-5天", 0, "range" },
        { U"9600-0019", 0, "dash code" },
        { U"比分2-1", 2, "dash score" },
        { U"¥3.5万", 0, "money" },
        { U"20%", 0, "percent" },
        { U"3kg", 0, "measure" },
        { U"-5℃", 0, "measure" },
        { U"3.14", 0, "decimal" },
        { U"1+1=2", 0, "cardinal" },
        { U"192.168.1.1", 0, "dotted code" },
        { U"2031.6.9", 0, "date" },
        { U"9:30", 0, "time or ratio" },
        { U"2016/17赛季", 0, "year span" },
        { U"3/4", 0, "fraction" },
        { U"½", 0, "vulgar fraction" },
        { U"2¾", 0, "vulgar fraction" },
        { U"2^10", 0, "power" },
        { U"9·11", 0, "named day" },
        { U"1990s", 0, "english ordinal" },
        { U"+86 10 1234 5678", 0, "telephone" },
        { U"+5", 0, "cardinal" },
        { U"US$5", 0, "money" },
        { U"USB", 0, "latin" },
        { U"(010)12345678", 0, "area code" },
        { U"Ⅳ", 0, "list number" },
        { U"年", 0, "none" },
    };
    for (const Row& r : rows) {
        const Scanner s(r.text);
        EXPECT_EQ(firstTagger(s, r.at), r.tagger) << static_cast<int>(r.text[0]);
    }
}

// A dash joins a range only right after a number and its measure word.
TEST(TaggerTable, RangeDashFollowsANumber)
{
    Scanner s(U"3天-5天");
    EXPECT_EQ(firstTagger(s, 2), "cardinal"); // a minus sign before a number, until a number is seen
    s.lastNumberEnd = 1;
    EXPECT_EQ(firstTagger(s, 2), "range dash");
}

} // namespace
