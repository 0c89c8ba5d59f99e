// SPDX-License-Identifier: GPL-3.0-or-later
// Rules that look at the characters around a position whatever words the segmenter made.
#pragma once

#include "frontend/Segmenter.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend::rules {

// Runs after the rules for single-character words; readings has one entry per character.
void applySpanRules(std::u32string_view text, const std::vector<WordSpan>& words,
    std::vector<std::string>& readings);

} // namespace tavimar::frontend::rules
