// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioFormat.h"

#include <string>
#include <string_view>

namespace tavimar::say {

struct AudioTags {
    std::string title;
    std::string artist;
    std::string album;
    int track = 0; // 0: none
};

// A title or name as a player shows it: on one line, each run of spaces (no-break and
// ideographic ones too) one plain space, none at the ends.
std::string tagText(std::string_view utf8);

// Writes the tags into a finished audio file at path, in UTF-8, replacing what it had:
// ID3v2.4 for MP3 (any ID3v1 or APE tag removed: they cut UTF-8 at 30 bytes), Vorbis
// comments for Ogg Vorbis, Opus and FLAC (TRACKNUMBER among them). WAV gets none. False when
// the file cannot be read or written.
bool writeTags(const std::string& path, AudioFormat format, const AudioTags& tags);

} // namespace tavimar::say
