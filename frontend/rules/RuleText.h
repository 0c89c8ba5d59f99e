// SPDX-License-Identifier: GPL-3.0-or-later
// Small tests on the characters around a position, shared by the context rules.
#pragma once

#include "text/Han.h"

#include <cstddef>
#include <string_view>

namespace tavimar::frontend::rules {

using text::isHan;

inline bool oneOf(char32_t c, std::u32string_view set)
{
    return c != 0 && set.find(c) != std::u32string_view::npos;
}

inline bool startsWith(std::u32string_view text, size_t at, std::u32string_view prefix)
{
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

inline bool isNumeral(char32_t c)
{
    return c != 0 && std::u32string_view(U"零〇一二三四五六七八九十百千两").find(c) != std::u32string_view::npos;
}

// Whether the run of numerals ending just before index starts after the character lead
// (第二行: true for lead 第).
inline bool numeralsAfter(std::u32string_view text, size_t index, char32_t lead)
{
    size_t k = index;
    while (k > 0 && isNumeral(text[k - 1]))
        --k;
    return k < index && k > 0 && text[k - 1] == lead;
}

} // namespace tavimar::frontend::rules
