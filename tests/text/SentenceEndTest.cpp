// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/SentenceEnd.h"

#include <gtest/gtest.h>

namespace tavimar::text {
namespace {

// The one definition the library, the command-line tool, the module and the front end share.
TEST(SentenceEndTest, WhereASentenceEnds)
{
    struct Case {
        char32_t c;
        char32_t next; // 0: the end of the text
        bool ends;
    };
    const Case cases[] = {
        // Chinese marks, the ellipsis and the line break end one whatever follows.
        {U'。', U'他', true}, {U'！', U'1', true}, {U'？', U'a', true}, {U'；', 0, true}, {U'…', U'…', true},
        {U'｡', U'x', true}, {U'\n', U'x', true},
        // ASCII marks and the full-width full stop only before white space or the end.
        {U'.', U' ', true}, {U'.', 0, true}, {U'!', U'\n', true}, {U'?', U'\t', true}, {U';', U'\r', true},
        {U'．', U' ', true},
        {U'.', U'1', false}, // 3.14
        {U'.', U'g', false}, // e.g
        {U'!', U'"', false}, {U'．', U'５', false}, {U'?', U'中', false},
        // Clause marks and everything else never do.
        {U'，', 0, false}, {U'、', 0, false}, {U':', U' ', false}, {U'a', 0, false}, {U'\r', U'x', false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endsSentence(c.c, c.next), c.ends) << std::hex << static_cast<unsigned>(c.c) << " before "
                                                     << static_cast<unsigned>(c.next);
        if (c.ends)
            EXPECT_TRUE(isSentenceMark(c.c));
    }
}

TEST(SentenceEndTest, WhatStaysWithTheSentence)
{
    for (char32_t c : {U'”', U'’', U'」', U'』', U'）', U'》', U'"', U'\'', U')', U'。', U'！', U'？', U'…'})
        EXPECT_TRUE(closesSentence(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : {U'“', U'（', U'《', U'a', U'，', U' '})
        EXPECT_FALSE(closesSentence(c)) << std::hex << static_cast<unsigned>(c);
}

} // namespace
} // namespace tavimar::text
