// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Han.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace tavimar::text {
namespace {

TEST(HanTest, TheBlocksAndTheirEdges)
{
    struct Case {
        char32_t c;
        bool han;
    };
    const Case cases[] = {
        {U'中', true}, {0x4E00, true}, {0x9FFF, true}, {0x3400, true}, {0x4DBF, true},
        {0x4DC0, false}, // a hexagram between the extension and the unified block
        {0xF900, true}, {0xFAFF, true}, {0x20000, true}, {0x2FA1F, true}, {0x30000, true}, {0x323AF, true}, {U'〇', true},
        {U'。', false}, {U'A', false}, {U'あ', false}, {0x33FF, false}, {0xFB00, false}, {0x2FA20, false}, {0x323B0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isHan(c.c), c.han) << std::hex << static_cast<unsigned>(c.c);
}

TEST(Utf8Test, EveryBadByteBecomesOneReplacementAndGoodTextComesBackWhole)
{
    struct Case {
        std::string_view bytes;
        std::u32string text;
    };
    const Case cases[] = {
        {"a\xE4\xB8\xAD\xF0\xA0\x80\x80", U"a中\U00020000"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},         // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xE4\xB8", U"\uFFFD\uFFFD"},         // cut off
        {"\x80" "b", U"\uFFFDb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeUtf8(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(isValidUtf8(c.bytes), c.text.find(U'\uFFFD') == std::u32string::npos) << c.bytes;
    }
    EXPECT_EQ(encodeUtf8(U"a中\U00020000"), "a\xE4\xB8\xAD\xF0\xA0\x80\x80");
    EXPECT_EQ(encodeUtf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace tavimar::text
