// SPDX-License-Identifier: GPL-3.0-or-later
// Rules for a character that stands alone as a word: what its neighbours say about the
// sense in which it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavimar::frontend::rules {

// A single character used as a verb or a measure word in its everyday sense; r is the
// reading so far and may be changed.
void readVerb(std::u32string_view text, size_t i, std::string& r);
void readEverydayWord(std::u32string_view text, size_t i, std::string& r);

} // namespace tavimar::frontend::rules
