// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimar::say {

// Where synthesised audio goes as it arrives: 16-bit little-endian mono PCM.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // One line in *error when it fails.
    virtual bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) = 0;
    // Everything written has been stored (the file is complete under its name) or heard.
    virtual bool finish(std::string* error) = 0;
};

// The samples of 16-bit little-endian PCM that arrives in chunks of any size: an odd byte at
// the end of a chunk waits for the next.
class PcmSamples {
public:
    void append(const std::uint8_t* pcm, std::size_t bytes, std::vector<short>& out)
    {
        std::size_t i = 0;
        if (m_odd && bytes > 0) {
            out.push_back(static_cast<short>(*m_odd | (pcm[0] << 8)));
            m_odd.reset();
            i = 1;
        }
        for (; i + 1 < bytes; i += 2)
            out.push_back(static_cast<short>(pcm[i] | (pcm[i + 1] << 8)));
        if (i < bytes)
            m_odd = pcm[i];
    }

private:
    std::optional<std::uint8_t> m_odd;
};

} // namespace tavimar::say
