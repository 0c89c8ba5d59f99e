// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavimar::say {

// The text with ASCII letters in lower case, for names and extensions.
std::string asciiLower(std::string_view s);

enum class AudioFormat { Wav, Flac, Vorbis, Opus, Mp3 };

// "wav", "flac", "ogg"/"vorbis", "opus", "mp3", any letter case.
std::optional<AudioFormat> audioFormatNamed(std::string_view name);
// By the file name's extension (.wav .flac .ogg .oga .opus .mp3); nullopt for others.
std::optional<AudioFormat> audioFormatOfPath(std::string_view path);
// The usual extension, with its dot.
std::string_view extensionOf(AudioFormat format);
std::string_view nameOf(AudioFormat format);

// Whether a bit rate (kbit/s) can be chosen, and the default for speech; 0 when it cannot.
int defaultBitrate(AudioFormat format);
// Whether a quality (0 to 10) can be chosen, and the default; -1 when it cannot.
int defaultQuality(AudioFormat format);

} // namespace tavimar::say
