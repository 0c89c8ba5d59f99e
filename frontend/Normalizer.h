// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// Rewrites what a Chinese reader does not read as written (numbers, dates, times, money,
// units, telephone numbers, signs, full-width forms) into the Han characters said for it,
// in context. Han text, Latin words and punctuation pass through.
std::u32string normalize(std::u32string_view text);
// A stretch of the text normalised, [start, end) in characters.
struct TextSpan {
    size_t start = 0;
    size_t end = 0;
};

// As above, and adds where in the result a 一 stands for a number that names something (a
// time, a date, a code, a label: 1:00, 1号, 1单元) and so keeps its first tone; with
// origins, for each character of the result the stretch of text it was said for (all the
// characters said for 2019年 point at 2019).
std::u32string normalize(std::u32string_view text, std::vector<size_t>& levelOnes,
    std::vector<TextSpan>* origins = nullptr);

// What an SSML <say-as interpret-as="..."> asks for.
enum class SayAs { Cardinal, Digits, Telephone, Date };
std::u32string normalizeAs(std::u32string_view text, SayAs kind);

} // namespace tavimar::frontend
