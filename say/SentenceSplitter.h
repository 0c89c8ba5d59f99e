// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <vector>

namespace tavimar::say {

// A sentence of a UTF-8 text and where it starts in it.
struct Sentence {
    std::string_view text;
    std::size_t offset = 0;
};

// Cuts a UTF-8 text after each sentence end (text/SentenceEnd.h: 。！？；… and a line break;
// . ! ? ; before a space or the end), closing quotes and brackets staying with their sentence. Sentences of
// only white space are left out; a sentence keeps its surrounding spaces.
std::vector<Sentence> splitSentences(std::string_view utf8);

} // namespace tavimar::say
