// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/SentenceEnd.h"

namespace tavimar::text {

namespace {

// Marks that end a sentence only where no word or number goes on after them.
bool isAmbiguousMark(char32_t c)
{
    return c == U'.' || c == U'!' || c == U'?' || c == U';' || c == U'．';
}

} // namespace

bool isSentenceMark(char32_t c)
{
    switch (c) {
    case U'。': case U'！': case U'？': case U'；': case U'…': case U'｡': case U'\n':
        return true;
    default:
        return isAmbiguousMark(c);
    }
}

bool isSentenceSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\f' || c == U'\v' || c == U'\u3000';
}

bool endsSentence(char32_t c, char32_t next)
{
    if (!isSentenceMark(c))
        return false;
    if (!isAmbiguousMark(c))
        return true;
    return next == 0 || next == U' ' || next == U'\t' || next == U'\r' || next == U'\n';
}

bool closesSentence(char32_t c)
{
    switch (c) {
    case U'”': case U'’': case U'」': case U'』': case U'）': case U'》': case U'"': case U'\'': case U')':
    case U'。': case U'！': case U'？': case U'…':
        return true;
    default:
        return false;
    }
}

} // namespace tavimar::text
