// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where an index mark falls in the audio of the text around it. The speech library reads a
// stretch of text whole and tells nothing of where its words are heard, so a mark, which is a
// place in the text and never a break in how it is read, is placed by how much of the text
// comes before it: rough syllables, Chinese characters and digits one each, a Latin word one
// per three letters, a pause at punctuation, over the stretch's sounding part, and moved into
// a pause of the audio nearby when there is one (words before and after a mark are often
// parted by one).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavimar::sdmodule {

// The rough number of syllables (and pauses) a text takes to say.
double spokenWeight(std::string_view text);

// The sample of `audio` (one piece's, whole) at which a mark is heard that has `share` (0..1)
// of the piece's spoken weight before it.
size_t markSample(std::span<const int16_t> audio, double share, int sampleRate);

} // namespace tavimar::sdmodule
