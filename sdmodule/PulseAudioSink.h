#pragma once

#include "sdmodule/AudioSink.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

struct pa_simple;

namespace tavimar::sdmodule {

// Plays straight through the sound server on one stream kept open for the module's life.
// The server holds only a short buffer, so a stop is heard at once; how far playback has got
// comes from the stream's latency.
class PulseAudioSink : public AudioSink {
public:
    // Null and the reason when the sound server cannot be reached.
    static std::unique_ptr<PulseAudioSink> open(int sampleRate, const std::string& server, std::string* error);
    ~PulseAudioSink() override;

    bool play(std::span<const int16_t> samples, const Cancelled& cancelled) override;
    void waitPlayed(const Cancelled& cancelled) override;
    void interrupt() override;

private:
    PulseAudioSink(pa_simple* stream, int sampleRate);

    pa_simple* const m_stream;
    const int m_sampleRate;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_queued = false; // audio written since the last flush or wait
};

} // namespace tavimar::sdmodule
