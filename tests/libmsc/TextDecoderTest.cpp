// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/TextDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimar::msc {
namespace {

using namespace std::string_view_literals;

// 我想去北京看大山。 — the same characters in simplified and traditional writing.
constexpr auto kUtf8 = "\xE6\x88\x91\xE6\x83\xB3\xE5\x8E\xBB\xE5\x8C\x97\xE4\xBA\xAC\xE7\x9C\x8B\xE5\xA4\xA7\xE5\xB1\xB1\xE3\x80\x82"sv;
constexpr auto kGbk = "\xCE\xD2\xCF\xEB\xC8\xA5\xB1\xB1\xBE\xA9\xBF\xB4\xB4\xF3\xC9\xBD\xA1\xA3"sv;
constexpr auto kBig5 = "\xA7\xDA\xB7\x51\xA5\x68\xA5\x5F\xA8\xCA\xAC\xDD\xA4\x6A\xA4\x73\xA1\x43"sv;
constexpr auto kUtf16Le = "\x11\x62\xF3\x60\xBB\x53\x17\x53\xAC\x4E\x0B\x77\x27\x59\x71\x5C\x02\x30"sv;
constexpr auto kUtf16Be = "\x62\x11\x60\xF3\x53\xBB\x53\x17\x4E\xAC\x77\x0B\x59\x27\x5C\x71\x30\x02"sv;

std::string cat(std::string_view a, std::string_view b)
{
    return std::string(a) + std::string(b);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string expected;
};

class DecodeTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, GivesUtf8)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeText(c.bytes, c.encoding), c.expected);
}

std::string PrintCaseName(const testing::TestParamInfo<DecodeCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeTextTest,
    testing::Values(
        DecodeCase{"Gb2312", std::string(kGbk), TextEncoding::Gb2312, std::string(kUtf8)},
        DecodeCase{"Gbk", std::string(kGbk), TextEncoding::Gbk, std::string(kUtf8)},
        DecodeCase{"Gb18030", std::string(kGbk), TextEncoding::Gb18030, std::string(kUtf8)},
        // GB2312 text may carry GB18030's four-byte forms: € is A2E3, 😀 is 9439FC36.
        DecodeCase{"Gb2312HoldsFourByteForms", "\xA2\xE3\x94\x39\xFC\x36", TextEncoding::Gb2312, "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        DecodeCase{"Big5", std::string(kBig5), TextEncoding::Big5, std::string(kUtf8)},
        DecodeCase{"Utf16WithoutMarkIsLittleEndian", std::string(kUtf16Le), TextEncoding::Unicode, std::string(kUtf8)},
        DecodeCase{"Utf16LittleEndianMark", cat("\xFF\xFE", kUtf16Le), TextEncoding::Unicode, std::string(kUtf8)},
        DecodeCase{"Utf16BigEndianMark", cat("\xFE\xFF", kUtf16Be), TextEncoding::Unicode, std::string(kUtf8)},
        DecodeCase{"Utf16OddLastByteSkipped", cat(kUtf16Le, "\x41"), TextEncoding::Unicode, std::string(kUtf8)},
        DecodeCase{"Utf16LoneSurrogateSkipped", cat("\x00\xD8"sv, kUtf16Le), TextEncoding::Unicode, std::string(kUtf8)},
        DecodeCase{"Utf16AsciiKeepsNoNul", std::string("H\0i\0"sv), TextEncoding::Unicode, "Hi"},
        DecodeCase{"Utf8", std::string(kUtf8), TextEncoding::Utf8, std::string(kUtf8)},
        DecodeCase{"Utf8MarkDropped", cat("\xEF\xBB\xBF", kUtf8), TextEncoding::Utf8, std::string(kUtf8)},
        DecodeCase{"Utf8InvalidBytesSkipped", "a\xFF" "b\xC3(c\xE4\xBD", TextEncoding::Utf8, "ab(c"},
        DecodeCase{"Utf8OverlongAndSurrogateSkipped", "a\xC0\xAF" "b\xED\xA0\x80" "c", TextEncoding::Utf8, "abc"},
        DecodeCase{"NulDropped", std::string("a\0b"sv), TextEncoding::Utf8, "ab"},
        DecodeCase{"GbkStrayBytesSkipped", cat("\x80", cat(kGbk, "\xFF")), TextEncoding::Gbk, std::string(kUtf8)},
        DecodeCase{"GbkCutOffLeadByteSkipped", cat(kGbk, "\xCE"), TextEncoding::Gbk, std::string(kUtf8)},
        DecodeCase{"AutoUtf8Mark", cat("\xEF\xBB\xBF", kUtf8), TextEncoding::Auto, std::string(kUtf8)},
        DecodeCase{"AutoUtf16LittleEndianMark", cat("\xFF\xFE", kUtf16Le), TextEncoding::Auto, std::string(kUtf8)},
        DecodeCase{"AutoUtf16BigEndianMark", cat("\xFE\xFF", kUtf16Be), TextEncoding::Auto, std::string(kUtf8)},
        DecodeCase{"AutoValidUtf8", std::string(kUtf8), TextEncoding::Auto, std::string(kUtf8)},
        DecodeCase{"AutoFallsBackToGb18030", std::string(kGbk), TextEncoding::Auto, std::string(kUtf8)},
        DecodeCase{"AutoPlainAscii", "Hello, world.", TextEncoding::Auto, "Hello, world."},
        DecodeCase{"Empty", "", TextEncoding::Gbk, ""}),
    PrintCaseName);

TEST(NextCodePointTest, ReadsOneCharacterOrNothing)
{
    struct Case {
        std::string_view text;
        std::optional<char32_t> value;
        size_t length;
    };
    const Case cases[] = {
        {"A"sv, U'A', 1},
        {"\xC3\xA9"sv, U'é', 2},
        {"\xE4\xBD\xA0"sv, U'你', 3},
        {"\xF0\x9F\x98\x80"sv, U'😀', 4},
        {"\xC0\x80"sv, std::nullopt, 0},         // overlong NUL
        {"\xE0\x80\xAF"sv, std::nullopt, 0},     // overlong '/'
        {"\xED\xB0\x80"sv, std::nullopt, 0},     // surrogate
        {"\xF4\x90\x80\x80"sv, std::nullopt, 0}, // beyond U+10FFFF
        {"\xE4\xBD"sv, std::nullopt, 0},         // cut off
        {"\x80"sv, std::nullopt, 0},             // continuation byte alone
        {"\xF8\x88\x80\x80\x80"sv, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto cp = nextCodePoint(c.text, 0);
        ASSERT_EQ(cp.has_value(), c.value.has_value()) << testing::PrintToString(std::string(c.text));
        if (cp) {
            EXPECT_EQ(cp->value, *c.value);
            EXPECT_EQ(cp->length, c.length);
        }
    }
}

} // namespace
} // namespace tavimar::msc
