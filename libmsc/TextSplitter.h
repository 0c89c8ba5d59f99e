// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/VoiceTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::msc {

// Cuts a UTF-8 text into pieces of at most maxBytes: after the last sentence end that
// fits, else after the last space or comma, else at a character boundary. A single
// character longer than maxBytes still makes a piece. Pieces of only white space are left out.
std::vector<std::string_view> splitPieces(std::string_view utf8, size_t maxBytes);

struct ScriptRun {
    std::string_view text;
    bool foreign; // read by the voice of the other script
};

// Splits a text where the script changes: in Chinese text a run of Latin letters (a word
// such as "Windows") is read by an English voice, in English text a run of Han characters
// by a Mandarin one. Digits, spaces and punctuation stay with the run they follow, and a
// unit symbol right after a number in Chinese text ("5kg", "16GB", "25°C") stays Chinese.
std::vector<ScriptRun> splitScriptRuns(std::string_view utf8, Script native);

} // namespace tavimar::msc
