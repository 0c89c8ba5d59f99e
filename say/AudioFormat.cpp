// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/AudioFormat.h"

#include <cctype>

namespace tavimar::say {

std::string asciiLower(std::string_view s)
{
    std::string out;
    for (char c : s)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<AudioFormat> audioFormatNamed(std::string_view name)
{
    const std::string n = asciiLower(name);
    if (n == "wav" || n == "wave")
        return AudioFormat::Wav;
    if (n == "flac")
        return AudioFormat::Flac;
    if (n == "ogg" || n == "oga" || n == "vorbis")
        return AudioFormat::Vorbis;
    if (n == "opus")
        return AudioFormat::Opus;
    if (n == "mp3")
        return AudioFormat::Mp3;
    return std::nullopt;
}

std::optional<AudioFormat> audioFormatOfPath(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    return audioFormatNamed(path.substr(dot + 1));
}

std::string_view extensionOf(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav: return ".wav";
    case AudioFormat::Flac: return ".flac";
    case AudioFormat::Vorbis: return ".ogg";
    case AudioFormat::Opus: return ".opus";
    case AudioFormat::Mp3: return ".mp3";
    }
    return ".wav";
}

std::string_view nameOf(AudioFormat format) { return extensionOf(format).substr(1); }

int defaultBitrate(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Opus: return 48;
    case AudioFormat::Mp3: return 32;
    default: return 0;
    }
}

int defaultQuality(AudioFormat format) { return format == AudioFormat::Vorbis ? 3 : -1; }

} // namespace tavimar::say
