// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioSink.h"
#include "say/OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavimar::say {

// Writes 16-bit mono PCM WAV as the audio arrives. Into a regular file the header's sizes are
// filled in at the end, and audio past what a WAV can declare (4 GB) makes the file RF64
// (header with a "ds64" chunk); into a pipe or device the sizes stay 0xFFFFFFFF, as streaming
// writers mark an unknown length.
class WavWriter : public AudioSink {
public:
    static constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFu;

    // riffLimit: the largest RIFF size a plain WAV declares (smaller in tests).
    WavWriter(OutputFile& file, int sampleRate, std::uint64_t riffLimit = kRiffLimit);

    bool start(std::string* error); // writes the header
    bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) override;
    bool finish(std::string* error) override; // completes the header and commits the file

private:
    bool flush(std::string* error);
    bool becomeRf64(std::string* error);

    OutputFile& m_file;
    int m_rate;
    std::uint64_t m_riffLimit;
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_headerSize = 44;
    // Audio not yet written to a seekable file.
    std::vector<std::uint8_t> m_pending;
    static constexpr std::size_t kBlockBytes = 256 * 1024;
};

} // namespace tavimar::say
