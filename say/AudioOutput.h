// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioSink.h"
#include "say/OutputFile.h"
#include "say/SndfileWriter.h"

#include <memory>
#include <string>

namespace tavimar::say {

// An audio file being written: the place (OutputFile) and its encoder (WAV written by us,
// Opus by libopus, the other compressed formats by libsndfile).
class AudioOutput : public AudioSink {
public:
    // Opens path and starts the encoder; nullptr and one line in *error when it cannot.
    static std::unique_ptr<AudioOutput> open(const std::string& path, const EncoderSettings& settings, std::string* error);

    bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) override
    {
        return m_encoder->write(pcm, bytes, error);
    }
    bool finish(std::string* error) override { return m_encoder->finish(error); }

private:
    OutputFile m_file;
    std::unique_ptr<AudioSink> m_encoder;
};

} // namespace tavimar::say
