// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/AudioSink.h"
#include "sdmodule/ProtocolWriter.h"

namespace tavimar::sdmodule {

// Hands the audio to Speech Dispatcher, which plays it and keeps events in step with it: marks
// and the end follow the audio on the same pipe, so nothing waits here.
class ServerAudioSink : public AudioSink {
public:
    ServerAudioSink(ProtocolWriter& writer, int sampleRate);

    bool play(std::span<const int16_t> samples, const Cancelled& cancelled) override;
    // The mark goes out right behind the audio before it; Speech Dispatcher reports it in step.
    void mark(std::function<void()> reached) override { reached(); }
    void waitPlayed(const Cancelled&) override { }
    void interrupt() override { }

private:
    ProtocolWriter& m_writer;
    const int m_sampleRate;
};

} // namespace tavimar::sdmodule
