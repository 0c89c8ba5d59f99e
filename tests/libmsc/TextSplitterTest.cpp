// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/TextSplitter.h"

#include "libmsc/TextDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimar::msc {
namespace {

std::vector<std::string> strings(const std::vector<std::string_view>& views)
{
    return {views.begin(), views.end()};
}

TEST(SplitPiecesTest, ShortTextIsOnePiece)
{
    EXPECT_EQ(strings(splitPieces("今天天气很好。我们去散步吧。", 2048)),
        (std::vector<std::string>{"今天天气很好。我们去散步吧。"}));
}

TEST(SplitPiecesTest, CutsAfterTheLastSentenceEndThatFits)
{
    // Each sentence is 21 bytes; 50 bytes hold two.
    EXPECT_EQ(strings(splitPieces("今天天气很好。我们去散步。明天下雨了。", 50)),
        (std::vector<std::string>{"今天天气很好。我们去散步。", "明天下雨了。"}));
    EXPECT_EQ(strings(splitPieces("One two. Three four! Five six? Seven.", 20)),
        (std::vector<std::string>{"One two. Three four!", " Five six? Seven."}));
}

TEST(SplitPiecesTest, DecimalPointIsNoSentenceEnd)
{
    EXPECT_EQ(strings(splitPieces("Pi is 3.14159 and e is 2.71828 today.", 24)),
        (std::vector<std::string>{"Pi is 3.14159 and e is ", "2.71828 today."}));
}

TEST(SplitPiecesTest, FallsBackToCommasThenCharacters)
{
    EXPECT_EQ(strings(splitPieces("一二三，四五六七八九", 15)),
        (std::vector<std::string>{"一二三，", "四五六七八", "九"}));
    EXPECT_EQ(strings(splitPieces("一二三四五六七八九十", 10)),
        (std::vector<std::string>{"一二三", "四五六", "七八九", "十"}));
}

TEST(SplitPiecesTest, BlankPiecesAreLeftOut)
{
    EXPECT_TRUE(splitPieces("\r\n\r\n  \t", 2048).empty());
    EXPECT_EQ(strings(splitPieces("你好。\n\n\n\n\n\n\n\n\n再见。", 10)),
        (std::vector<std::string>{"你好。\n", "再见。"}));
}

TEST(SplitPiecesTest, LongTextStaysWholeAndWithinTheLimit)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += i % 7 == 0 ? "Windows 10 是一个操作系统，它很好用。" : "今天天气很好,我们一起去公园散步吧!";
    for (size_t limit : {1u, 2u, 5u, 37u, 100u, 2048u}) {
        const auto pieces = splitPieces(text, limit);
        std::string joined;
        for (std::string_view piece : pieces) {
            EXPECT_TRUE(isValidUtf8(piece)) << limit;
            // A piece may only exceed the limit when one character alone does.
            if (piece.size() > limit) {
                EXPECT_EQ(nextCodePoint(piece, 0)->length, piece.size()) << limit;
            }
            joined += piece;
        }
        // Only pieces of white space may go missing.
        std::erase(joined, ' ');
        std::string expected = text;
        std::erase(expected, ' ');
        EXPECT_TRUE(joined == expected) << limit;
    }
}

struct RunsCase {
    const char* text;
    Script native;
    std::vector<std::pair<std::string, bool>> runs;
};

class SplitScriptRunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(SplitScriptRunsTest, SplitsWhereTheScriptChanges)
{
    std::vector<std::pair<std::string, bool>> runs;
    for (const ScriptRun& run : splitScriptRuns(GetParam().text, GetParam().native))
        runs.emplace_back(std::string(run.text), run.foreign);
    EXPECT_EQ(runs, GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitScriptRunsTest,
    testing::Values(
        RunsCase{"我喜欢用Windows电脑。", Script::Han, {{"我喜欢用", false}, {"Windows", true}, {"电脑。", false}}},
        RunsCase{"我用 Windows 10 系统", Script::Han, {{"我用 ", false}, {"Windows 10 ", true}, {"系统", false}}},
        RunsCase{"Office和Word。", Script::Han, {{"Office", true}, {"和", false}, {"Word。", true}}},
        RunsCase{"2024年的iPhone", Script::Han, {{"2024年的", false}, {"iPhone", true}}},
        RunsCase{"今天天气很好。", Script::Han, {{"今天天气很好。", false}}},
        RunsCase{"“Café”很好", Script::Han, {{"“Café”", true}, {"很好", false}}},
        RunsCase{"Hello 你好 world.", Script::Latin, {{"Hello ", false}, {"你好 ", true}, {"world.", false}}},
        RunsCase{"Plain English.", Script::Latin, {{"Plain English.", false}}},
        RunsCase{"123，。", Script::Han, {{"123，。", false}}},
        RunsCase{"涨到了7.25元", Script::Han, {{"涨到了7.25元", false}}},
        RunsCase{"2031年6月9日", Script::Han, {{"2031年6月9日", false}}},
        RunsCase{"重5kg，内存16GB，时速120km/h，气温25°C。", Script::Han, {{"重5kg，内存16GB，时速120km/h，气温25°C。", false}}},
        RunsCase{"买了3 kg苹果", Script::Han, {{"买了3 kg苹果", false}}},
        // Only a known unit right after a number stays: a word, or a unit after a letter, does not.
        RunsCase{"共5kgs重", Script::Han, {{"共5", false}, {"kgs", true}, {"重", false}}},
        RunsCase{"型号A5m的", Script::Han, {{"型号", false}, {"A5m", true}, {"的", false}}},
        RunsCase{"我有5 Windows", Script::Han, {{"我有5 ", false}, {"Windows", true}}},
        RunsCase{"It costs 30元 and 5kg.", Script::Latin, {{"It costs 30", false}, {"元 ", true}, {"and 5kg.", false}}},
        RunsCase{"", Script::Han, {}}));

} // namespace
} // namespace tavimar::msc
