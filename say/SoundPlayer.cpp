// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/SoundPlayer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace tavimar::say {

SoundPlayer::~SoundPlayer()
{
    if (m_stream)
        pa_simple_free(m_stream);
}

bool SoundPlayer::open(const char* name, int rate, std::string* error)
{
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.channels = 1;
    format.rate = static_cast<uint32_t>(rate);
    int code = 0;
    m_stream = pa_simple_new(nullptr, name, PA_STREAM_PLAYBACK, nullptr, "speech", &format, nullptr, nullptr, &code);
    if (!m_stream)
        *error = std::string("cannot play through the sound server: ") + pa_strerror(code);
    return m_stream != nullptr;
}

bool SoundPlayer::write(const std::uint8_t* pcm, std::size_t bytes, std::string* error)
{
    int code = 0;
    if (pa_simple_write(m_stream, pcm, bytes, &code) < 0) {
        *error = std::string("cannot play through the sound server: ") + pa_strerror(code);
        return false;
    }
    return true;
}

bool SoundPlayer::finish(std::string* error)
{
    int code = 0;
    if (pa_simple_drain(m_stream, &code) < 0) {
        *error = std::string("cannot play through the sound server: ") + pa_strerror(code);
        return false;
    }
    return true;
}

} // namespace tavimar::say
