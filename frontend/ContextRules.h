// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Segmenter.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// Everyday readings of a few characters that depend on the words around them: 长 after a
// degree adverb (chang2), 都 standing alone (dou1), 地 after an adjective or adverb (de5),
// 只 as a measure word (zhi1, also inside 一只), 教 before the person taught (jiao1), 得
// after a verb before its complement (de5), 得 meaning "must" (dei3), and 得了: de5 liao3
// after a verb of one character (走得了), de2 le5 otherwise (他得了第一名);
// 了 alone is liao3 only right after 得 or 不.
// Works on one reading per character, as ToneSandhi does. The rules for a character standing
// alone as a word are in rules/WordRules, those over the characters around a position whatever
// the segmentation in rules/SpanRules.
void applyContextRules(std::u32string_view text, const std::vector<WordSpan>& words,
    std::vector<std::string>& readings);

} // namespace tavimar::frontend
