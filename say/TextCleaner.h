// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavimar::say {

// UTF-8 text with nothing in it a listener should hear that is not meant to be read:
// terminal control sequences (colours such as ESC[32m, titles, cursor moves) and every other
// control character (C0 and C1) but tab and line breaks, a form feed becoming a line break.
std::string withoutControls(std::string_view utf8);

// The text without its footnote reference marks: "[1]", "[23]", "［4］", "〔5〕" after a word or
// a punctuation mark. A mark that begins a line is the note itself and stays, as does one
// after a Latin letter or digit ("a[1]" is code).
std::string withoutNoteMarks(std::string_view utf8);

} // namespace tavimar::say
