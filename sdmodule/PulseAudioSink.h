// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/AudioSink.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_time_event;
struct pa_stream;
struct pa_threaded_mainloop;

namespace tavimar::sdmodule {

// Plays straight through the sound server on one stream kept open for the module's life (and
// opened again when the server went away). The speaker runs a short buffer ahead of what is
// heard, so the next sentence is ready when the last one ends; a stop drops that buffer at
// once. A mark is reported when the stream's play position (what was written less the
// latency, asked of the server when a mark is due) passes the place it was set; the end of a message is the server's word that the
// stream has played out (a drain), never a guess from the latency, which never falls below the
// sound card's own. Every wait is woken by the server or by an interrupt: nothing polls.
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
    PulseAudioSink(int sampleRate, std::string server);

    using Reached = std::vector<std::function<void()>>;

    // All of these run under the main loop's lock.
    bool connect(std::string* error);
    void disconnect();
    bool usable() const;
    std::optional<uint64_t> heardBytes() const;
    // Moves the marks whose sound has been heard (all of them with `all`) into `out`.
    void takeHeardMarks(Reached& out, bool all = false);
    // Sets a timer for when the first mark not yet heard will have been heard (or asks the
    // server where it plays, when that is not known).
    void wakeForNextMark();
    void updateTiming();

    static void onContextState(pa_context* context, void* self);
    static void onStreamEvent(pa_stream* stream, void* self);
    static void onStreamRequest(pa_stream* stream, size_t bytes, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onMarkTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void onTimingUpdated(pa_stream* stream, int success, void* self);

    struct Mark {
        uint64_t position; // bytes written when it was set
        std::function<void()> reached;
    };

    const int m_sampleRate;
    const std::string m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_markTimer = nullptr;
    pa_operation* m_timingUpdate = nullptr;
    uint64_t m_written = 0;
    bool m_unheard = false; // audio written since the last drain or flush
    bool m_drained = false;
    std::deque<Mark> m_marks;
    uint64_t m_interrupts = 0;
};

} // namespace tavimar::sdmodule
