// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// UTF-8 both ways, for every part of the program that reads or writes it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavimar::text {

struct CodePoint {
    char32_t value;
    std::size_t length; // bytes taken from the UTF-8 text
};

// The code point at pos of a UTF-8 text; nothing for an invalid or cut-off sequence
// (overlong forms, surrogates and values past U+10FFFF count as invalid).
std::optional<CodePoint> nextCodePoint(std::string_view utf8, std::size_t pos);

bool isValidUtf8(std::string_view text);

// Calls visit(codePoint, bytes) for each valid character of a UTF-8 text, in order, where
// bytes is the character's own UTF-8; a byte that starts no valid sequence is skipped.
template <typename Visit>
void forEachValidCodePoint(std::string_view utf8, Visit&& visit)
{
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto cp = nextCodePoint(utf8, pos);
        if (!cp) {
            ++pos;
            continue;
        }
        visit(cp->value, utf8.substr(pos, cp->length));
        pos += cp->length;
    }
}

// The length of the sequence a lead byte announces, without looking further: 1 for ASCII and
// for a byte that cannot lead.
constexpr std::size_t leadLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Decodes UTF-8; every byte that does not start a valid sequence becomes U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

// Encodes code points as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t c);

} // namespace tavimar::text
