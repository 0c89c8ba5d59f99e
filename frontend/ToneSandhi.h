// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Reading.h"
#include "frontend/Segmenter.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// Tone changes of 一 and 不 as spoken, over one reading per character (empty where a
// character has none; same length as text):
// 一 keeps yi1 alone, at the end of a word or phrase, inside numbers (一百, 一万) and
// scores (一比一), after 第 and in dates;
// otherwise yi2 before a 4th tone and yi4 before the other tones (yi5 between a repeated
// verb). 不 is bu2 before a 4th tone, bu4 otherwise. Neutral tones the dictionary gave stay.
// Third tones stay: the voice changes them itself.
void applyToneChanges(std::u32string_view text, const std::vector<WordSpan>& words,
    Readings& readings);

} // namespace tavimar::frontend
