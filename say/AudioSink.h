// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

} // namespace tavimar::say
