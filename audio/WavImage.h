// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavimar {

inline constexpr std::size_t kWavHeaderSize = 44;

// The 44-byte header of 16-bit mono PCM at `sampleRate`, then `audio` unchanged. The header
// declares PCM whatever the bytes really hold: they go out exactly as the speech library gave them.
// Given the audio to keep (moved in), the header goes in front of it in place.
ByteBuffer BuildWavImage(ByteBuffer audio, int sampleRate);

// 8000 for position 0 of the audio-format list ("audio/L16;rate=8000"), 16000 otherwise,
// including no selection (-1).
int sampleRateOfAudioFormat(int audioFormatPosition);

// What a player needs from a WAV image: the "fmt " fields and where the samples are.
struct WavStream {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::size_t dataOffset = 0;
    // Clamped to the bytes the image really has, so a truncated image plays what it holds.
    std::size_t dataSize = 0;
};

// Walks the RIFF chunks of `image` for the first "fmt " and "data" chunks. nullopt when the
// image is not RIFF/WAVE, lacks either chunk, or its "fmt " chunk is shorter than 16 bytes.
// Never reads outside `image`, whatever its chunk sizes claim.
std::optional<WavStream> readWavStream(const ByteBuffer& image);

}  // namespace tavimar
