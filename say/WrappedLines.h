// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavimar::say {

// Plain text broken at a fixed width, as books and manuals are, put back into paragraphs: a
// line break inside a paragraph becomes nothing between Chinese characters and a space
// between Latin words. A paragraph ends at a blank line, before a line indented further (with
// ASCII or ideographic spaces), before a list item ("* ", "- ", "1.2. ", "（3）"), after a line
// that ends a sentence, after a line clearly shorter than the text's width, and around a
// chapter heading. Paragraphs come out one a line, each with its first line's indentation.
std::string joinWrappedLines(std::string_view utf8);

} // namespace tavimar::say
