// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/UserReadings.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

namespace tavimar::frontend {

void PrintTo(const ReadingsProblem& p, std::ostream* os)
{
    *os << "line " << p.line << ": " << p.reason;
}

namespace {

TEST(UserReadingsTest, GoodLinesAreKeptAndEachBadOneIsListedWithItsLine)
{
    const auto parsed = UserReadings::parse(
        "\xEF\xBB\xBF# names at the counter\n"      // 1: a comment after a byte-order mark
        "单雪\tshan4 xue3\n"                         // 2
        "\n"                                         // 3
        "  \t  \r\n"                                 // 4: blank
        "曾\tZeng1\r\n"                              // 5: capitals and CRLF
        "绿\tlu:4\n"                                 // 6
        "女\tnü3\n"                                  // 7
        "单雪 shan4 xue3\n"                          // 8: no tab
        "单雪\tshan4\n"                              // 9: one syllable for two characters
        "单雪\tshan xue\n"                           // 10: no tones
        "Tom\ttang1 mu3\n"                           // 11: not Chinese
        "单\tsh4n4\n"                                // 12: not a syllable
        "\tshan4\n"                                  // 13: no word
        "单\xff\tdan1\n"                             // 14: not UTF-8
        "重庆\tchong2 qing4\n"                       // 15
        "重庆\tzhong4 qing4");                       // 16: a later line wins; no final newline
    const std::vector<ReadingsProblem> expected = {
        {8, "no tab between the word and its reading"},
        {9, "1 syllables for the 2 characters of \"单雪\""},
        {10, "\"shan xue\" is not numbered pinyin (such as shan4 xue3)"},
        {11, "\"Tom\" is not all Chinese characters"},
        {12, "\"sh4n4\" is not numbered pinyin (such as shan4 xue3)"},
        {13, "no word before the tab"},
        {14, "not UTF-8 text"},
    };
    EXPECT_EQ(parsed.problems, expected);

    struct Lookup {
        std::u32string text;
        size_t length;
        std::vector<std::string> syllables;
    };
    const Lookup lookups[] = {
        {U"单雪到了", 2, {"shan4", "xue3"}},
        {U"曾经", 1, {"zeng1"}},
        {U"绿", 1, {"lv4"}},
        {U"女", 1, {"nv3"}},
        {U"重庆", 2, {"zhong4", "qing4"}},
        {U"单", 0, {}}, // only 单雪 starts with 单
        {U"雪", 0, {}},
    };
    for (const Lookup& l : lookups) {
        const std::vector<std::string>* syllables = nullptr;
        EXPECT_EQ(parsed.readings.longestMatch(l.text, 0, &syllables), l.length) << encodeUtf8(l.text);
        if (l.length)
            EXPECT_EQ(*syllables, l.syllables) << encodeUtf8(l.text);
    }
}

TEST(UserReadingsTest, TheLongestEntryWins)
{
    const auto parsed = UserReadings::parse("长\tzhang3\n长江\tchang2 jiang1\n长江大桥\tchang2 jiang1 da4 qiao2\n");
    ASSERT_TRUE(parsed.problems.empty());
    const std::u32string text = U"看长江大桥和长江和长";
    EXPECT_EQ(parsed.readings.longestMatch(text, 1, nullptr), 4u);
    EXPECT_EQ(parsed.readings.longestMatch(text, 6, nullptr), 2u);
    EXPECT_EQ(parsed.readings.longestMatch(text, 9, nullptr), 1u);
    EXPECT_EQ(parsed.readings.longestMatch(text, 10, nullptr), 0u); // past the end
}

} // namespace
} // namespace tavimar::frontend
