// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/AudioSink.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tavimar::sdmodule {

// Hands each stretch of audio on as it is made; false ends the synthesis.
using AudioChunkHandler = std::function<bool(std::span<const int16_t>)>;

// Speaks one SSML document with the library.
class PieceSynthesizer {
public:
    virtual ~PieceSynthesizer() = default;
    // Empty when the document was spoken to its end or cancelled, else why it failed.
    virtual std::string synthesize(const std::string& params, const std::string& ssml, const AudioChunkHandler& onAudio,
        const Cancelled& cancelled) = 0;
};

} // namespace tavimar::sdmodule
