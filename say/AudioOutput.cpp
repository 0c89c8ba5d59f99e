// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/AudioOutput.h"

#include "say/EncoderThread.h"
#include "say/OggOpusWriter.h"
#include "say/WavWriter.h"

namespace tavimar::say {

std::unique_ptr<AudioOutput> AudioOutput::open(const std::string& path, const EncoderSettings& settings, std::string* error)
{
    auto output = std::make_unique<AudioOutput>();
    if (!output->m_file.open(path, error))
        return nullptr;
    if (settings.format == AudioFormat::Wav) {
        auto wav = std::make_unique<WavWriter>(output->m_file, settings.sampleRate);
        if (!wav->start(error))
            return nullptr;
        output->m_encoder = std::move(wav);
    } else if (settings.format == AudioFormat::Opus) {
        auto encoder = std::make_unique<OggOpusWriter>(output->m_file);
        if (!encoder->start(settings, error))
            return nullptr;
        output->m_encoder = std::make_unique<EncoderThread>(std::move(encoder));
    } else {
        auto encoder = std::make_unique<SndfileWriter>(output->m_file);
        if (!encoder->start(settings, error))
            return nullptr;
        output->m_encoder = std::make_unique<EncoderThread>(std::move(encoder));
    }
    return output;
}

} // namespace tavimar::say
