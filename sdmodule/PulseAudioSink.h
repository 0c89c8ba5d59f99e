// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/AudioSink.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

struct pa_simple;

namespace tavimar::sdmodule {

// Plays straight through the sound server on one stream kept open for the module's life. The
// speaker may run a short buffer ahead of what is heard, so the next sentence is ready when the
// last one ends; a stop drops that buffer at once. A mark is reported when the stream's
// read position (what was written less the latency) passes the place it was set.
class PulseAudioSink : public AudioSink {
public:
    // Null and the reason when the sound server cannot be reached.
    static std::unique_ptr<PulseAudioSink> open(int sampleRate, const std::string& server, std::string* error);
    ~PulseAudioSink() override;

    bool play(std::span<const int16_t> samples, const Cancelled& cancelled) override;
    void mark(std::function<void()> reached) override;
    void waitPlayed(const Cancelled& cancelled) override;
    void interrupt() override;

private:
    PulseAudioSink(pa_simple* stream, int sampleRate);

    // Bytes written that have not been heard yet; -1 when the server cannot tell.
    int64_t unheardBytes();
    void reportHeardMarks();

    struct Mark {
        uint64_t position; // bytes written when it was set
        std::function<void()> reached;
    };

    pa_simple* const m_stream;
    const int m_sampleRate;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_written = 0;
    bool m_unheard = false; // audio written since the last flush or wait
    std::deque<Mark> m_marks;
    uint64_t m_interrupts = 0;
};

} // namespace tavimar::sdmodule
