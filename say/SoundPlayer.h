// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioSink.h"

struct pa_simple;

namespace tavimar::say {

// Plays 16-bit mono audio through the sound server as it arrives.
class SoundPlayer : public AudioSink {
public:
    SoundPlayer() = default;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    ~SoundPlayer() override;

    bool open(const char* name, int rate, std::string* error);
    bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) override;
    // Returns once everything written has been heard.
    bool finish(std::string* error) override;

private:
    pa_simple* m_stream = nullptr;
};

} // namespace tavimar::say
