// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/SentenceSplitter.h"

#include "text/SentenceEnd.h"

#include <algorithm>

namespace tavimar::say {

namespace {

// The code point at pos and its length; a stray byte counts as one character.
char32_t codePointAt(std::string_view s, std::size_t pos, std::size_t* length)
{
    const auto c = static_cast<unsigned char>(s[pos]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (pos + n > s.size())
        n = 1;
    char32_t value = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < n; ++i) {
        const auto t = static_cast<unsigned char>(s[pos + i]);
        if ((t >> 6) != 0x2) {
            n = 1;
            value = c;
            break;
        }
        value = (value << 6) | (t & 0x3F);
    }
    *length = n;
    return value;
}

bool blank(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        // Ideographic, no-break and zero-width spaces and the byte-order mark are no more to
        // hear than ASCII spaces.
        bool other = false;
        for (std::string_view space : {"\u3000", "\u00A0", "\u200B", "\uFEFF", "\u2002", "\u2003", "\u2009", "\u202F"}) {
            if (text.substr(i).starts_with(space)) {
                i += space.size();
                other = true;
                break;
            }
        }
        if (other)
            continue;
        const char c = text[i++];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

} // namespace

std::vector<Sentence> splitSentences(std::string_view utf8)
{
    std::vector<Sentence> sentences;
    std::size_t start = 0;
    std::size_t pos = 0;
    const auto emit = [&](std::size_t end) {
        const std::string_view piece = utf8.substr(start, end - start);
        if (!blank(piece))
            sentences.push_back({piece, start});
        start = end;
    };
    while (pos < utf8.size()) {
        std::size_t length = 0;
        const char32_t c = codePointAt(utf8, pos, &length);
        pos += length;
        std::size_t nextLength = 0;
        const char32_t next = pos < utf8.size() ? codePointAt(utf8, pos, &nextLength) : 0;
        if (!text::endsSentence(c, next))
            continue;
        // "！”" and "。）" end together.
        while (pos < utf8.size()) {
            const char32_t after = codePointAt(utf8, pos, &nextLength);
            if (!text::closesSentence(after))
                break;
            pos += nextLength;
        }
        emit(pos);
    }
    if (start < utf8.size())
        emit(utf8.size());
    return sentences;
}

} // namespace tavimar::say
