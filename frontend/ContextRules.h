// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Reading.h"
#include "frontend/Segmenter.h"

#include <string_view>
#include <vector>

namespace tavimar::frontend {

// The context rules of data/rules/rules.txt, compiled into the program: the reading of a
// character settled by the characters and word edges around it. A rule looks at the text
// only, never at a reading another stage set, so the order of the stages cannot switch one
// off.
struct RuleMatch {
    std::string_view id;
    std::string_view reading;
    uint32_t line = 0; // in rules.txt
};

// The rule that wins at text[index] (the most specific of those that match), or nullopt-like
// empty id. edges[k] tells whether a word starts at k (k in 0..text.size()).
RuleMatch matchRule(std::u32string_view text, const std::vector<bool>& edges, size_t index);

// Whether the rule with this id matches at text[index] (whether or not it wins).
bool ruleMatches(std::string_view id, std::u32string_view text, const std::vector<bool>& edges, size_t index);

// Whether a word starts at each position 0..text.size() (true at both ends).
std::vector<bool> wordEdges(size_t size, const std::vector<WordSpan>& words);

// Sets every reading a rule settles; the source is the rule, its id the detail.
void applyContextRules(std::u32string_view text, const std::vector<WordSpan>& words, Readings& readings);

// What the classes file says of a character.
enum class CharClassName { Numeral, Count, Number, Aspect, Preverbal, Structural };
bool inClass(CharClassName name, char32_t c);

// The rules' own examples, for the tests and the build's check: the rule's id, whether the
// rule must win (+) or must not (-), the line in rules.txt, the text and where to look.
struct RuleExample {
    std::string_view id;
    std::string_view reading;
    bool positive;
    uint32_t line;
    std::u32string_view text;
    size_t index;
};
std::vector<RuleExample> ruleExamples();
std::string_view rulesFile();

} // namespace tavimar::frontend
