// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/Han.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

class ReadingData;

struct WordSpan {
    size_t start = 0;
    size_t end = 0; // one past the last character
};

using text::isHan;

// Splits text into words: each run of Han characters by the most probable path through
// the graph of dictionary words (log frequencies, dynamic programming from the right);
// every other character is a word of its own.
std::vector<WordSpan> segment(const ReadingData& data, std::u32string_view text);

} // namespace tavimar::frontend
