// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/PulseAudioSink.h"

#include <pulse/context.h>
#include <pulse/rtclock.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

namespace tavimar::sdmodule {

namespace {

// How far the speaker may run ahead of what is heard, and how much is played before the server
// asks for more. Every request wakes the module (writing 10 ms at a time, that was most of its
// work), so they are few; a stop drops the queue at once whatever its size, and a message only
// starts once the last one has played out or been dropped. The sound server sizes the sound
// card's own latency, which every message's start waits for, as (buffer - 2 * request) / 2:
// 20 ms.
constexpr int kBufferMs = 1000;
constexpr int kRequestMs = 480;
// Playback starts once this much is there (the end of a message is played by a drain, however
// short it is).
constexpr int kStartMs = 20;

// The main loop's lock, held for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // Lets go of the lock while `reached` runs: a mark's report writes to Speech Dispatcher.
    template <typename Reached>
    void report(Reached& reached)
    {
        if (reached.empty())
            return;
        pa_threaded_mainloop_unlock(m_loop);
        for (auto& callback : reached)
            callback();
        reached.clear();
        pa_threaded_mainloop_lock(m_loop);
    }

private:
    pa_threaded_mainloop* m_loop;
};

void finish(pa_operation* operation)
{
    if (!operation)
        return;
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

} // namespace

std::unique_ptr<PulseAudioSink> PulseAudioSink::open(int sampleRate, const std::string& server, std::string* error)
{
    std::unique_ptr<PulseAudioSink> sink(new PulseAudioSink(sampleRate, server));
    if (!sink->m_loop || pa_threaded_mainloop_start(sink->m_loop) < 0) {
        if (error)
            *error = "cannot start the sound server's main loop";
        return nullptr;
    }
    Locked lock(sink->m_loop);
    if (!sink->connect(error))
        return nullptr;
    return sink;
}

PulseAudioSink::PulseAudioSink(int sampleRate, std::string server)
    : m_sampleRate(sampleRate)
    , m_server(std::move(server))
    , m_loop(pa_threaded_mainloop_new())
{
}

PulseAudioSink::~PulseAudioSink()
{
    if (!m_loop)
        return;
    {
        Locked lock(m_loop);
        disconnect();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseAudioSink::connect(std::string* error)
{
    disconnect();
    const auto fail = [&](int code) {
        if (error)
            *error = pa_strerror(code);
        disconnect();
        return false;
    };
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tavimar");
    if (!m_context)
        return fail(PA_ERR_INTERNAL);
    pa_context_set_state_callback(m_context, &PulseAudioSink::onContextState, this);
    if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail(pa_context_errno(m_context));
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(pa_context_errno(m_context));
        pa_threaded_mainloop_wait(m_loop);
    }

    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.channels = 1;
    format.rate = static_cast<uint32_t>(m_sampleRate);
    const auto bytes = [&](int ms) { return static_cast<uint32_t>(m_sampleRate / 1000 * ms * 2); };
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes(kBufferMs);
    attr.prebuf = bytes(kStartMs);
    attr.minreq = bytes(kRequestMs);
    attr.fragsize = static_cast<uint32_t>(-1);
    m_stream = pa_stream_new(m_context, "speech", &format, nullptr);
    if (!m_stream)
        return fail(pa_context_errno(m_context));
    pa_stream_set_state_callback(m_stream, &PulseAudioSink::onStreamEvent, this);
    pa_stream_set_write_callback(m_stream, &PulseAudioSink::onStreamRequest, this);
    // No timing updates of its own accord (they woke the module ten times a second): the play
    // position is asked for when a mark is due.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return fail(pa_context_errno(m_context));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return fail(pa_context_errno(m_context));
        pa_threaded_mainloop_wait(m_loop);
    }
    m_unheard = false;
    return true;
}

void PulseAudioSink::wakeForNextMark()
{
    if (m_marks.empty() || !m_context || !m_stream)
        return;
    const std::optional<uint64_t> heard = heardBytes();
    if (!heard) {
        updateTiming(); // its answer wakes the waiter
        return;
    }
    const uint64_t ahead = m_marks.front().position > *heard ? m_marks.front().position - *heard : 0;
    const pa_usec_t delay = ahead * 1000000 / (2 * static_cast<uint64_t>(m_sampleRate)) + 1000;
    if (m_markTimer)
        pa_context_rttime_restart(m_context, m_markTimer, pa_rtclock_now() + delay);
    else
        m_markTimer = pa_context_rttime_new(m_context, pa_rtclock_now() + delay, &PulseAudioSink::onMarkTimer, this);
}

void PulseAudioSink::updateTiming()
{
    if (m_timingUpdate || !usable())
        return;
    m_timingUpdate = pa_stream_update_timing_info(m_stream, &PulseAudioSink::onTimingUpdated, this);
}

void PulseAudioSink::onMarkTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    // The play position is interpolated from the server's last report, which a stall or a
    // new start makes stale: the mark's time asks the server again, and its answer wakes.
    static_cast<PulseAudioSink*>(self)->updateTiming();
}

void PulseAudioSink::onTimingUpdated(pa_stream*, int, void* self)
{
    auto* sink = static_cast<PulseAudioSink*>(self);
    if (sink->m_timingUpdate) {
        pa_operation_unref(sink->m_timingUpdate);
        sink->m_timingUpdate = nullptr;
    }
    pa_threaded_mainloop_signal(sink->m_loop, 0);
}

void PulseAudioSink::disconnect()
{
    finish(m_timingUpdate);
    m_timingUpdate = nullptr;
    if (m_markTimer) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_markTimer);
        m_markTimer = nullptr;
    }
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
}

bool PulseAudioSink::usable() const
{
    return m_stream && m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY
        && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

std::optional<uint64_t> PulseAudioSink::heardBytes() const
{
    // Once drained (or flushed), all that was written has been heard or dropped; the latency
    // would still count the sound card's own buffer.
    if (!m_unheard)
        return m_written;
    pa_usec_t latency = 0;
    int negative = 0;
    if (!m_stream || pa_stream_get_latency(m_stream, &latency, &negative) < 0)
        return std::nullopt; // not known yet (after a flush, until the server has told)
    const uint64_t unheard = negative ? 0 : latency * static_cast<uint64_t>(m_sampleRate) / 1000000 * 2;
    return m_written - std::min(m_written, unheard);
}

void PulseAudioSink::takeHeardMarks(Reached& out, bool all)
{
    if (m_marks.empty())
        return;
    const std::optional<uint64_t> heard = all ? std::optional<uint64_t>(m_written) : heardBytes();
    if (!heard)
        return;
    while (!m_marks.empty() && m_marks.front().position <= *heard) {
        out.push_back(std::move(m_marks.front().reached));
        m_marks.pop_front();
    }
}

bool PulseAudioSink::play(std::span<const int16_t> samples, const Cancelled& cancelled)
{
    if (cancelled())
        return false;
    Reached reached;
    bool ok = true;
    {
        Locked lock(m_loop);
        const uint64_t interrupts = m_interrupts;
        // The server went away (restarted, say): a new stream for the new server.
        if (!usable() && !connect(nullptr))
            return false;
        const auto* data = reinterpret_cast<const uint8_t*>(samples.data());
        const size_t total = samples.size_bytes();
        size_t done = 0;
        for (;;) {
            takeHeardMarks(reached);
            lock.report(reached);
            if (m_interrupts != interrupts || !usable()) {
                ok = false;
                break;
            }
            if (done == total)
                break;
            const size_t writable = pa_stream_writable_size(m_stream);
            if (writable == static_cast<size_t>(-1)) {
                ok = false;
                break;
            }
            // Whole samples only.
            const size_t n = std::min(writable, total - done) & ~static_cast<size_t>(1);
            if (n == 0) {
                // Woken by the server's next request, its answer on the play position when a
                // mark is due, or an interrupt.
                wakeForNextMark();
                pa_threaded_mainloop_wait(m_loop);
                continue;
            }
            if (pa_stream_write(m_stream, data + done, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                ok = false;
                break;
            }
            done += n;
            m_written += n;
            m_unheard = true;
        }
    }
    return ok && !cancelled();
}

void PulseAudioSink::mark(std::function<void()> reached)
{
    Reached heard;
    Locked lock(m_loop);
    m_marks.push_back({m_written, std::move(reached)});
    takeHeardMarks(heard);
    lock.report(heard);
}

void PulseAudioSink::waitPlayed(const Cancelled& cancelled)
{
    if (cancelled())
        return;
    Reached reached;
    Locked lock(m_loop);
    const uint64_t interrupts = m_interrupts;
    pa_operation* drain = nullptr;
    if (m_unheard && usable()) {
        m_drained = false;
        // A drain also starts a stream that holds less than its start threshold.
        drain = pa_stream_drain(m_stream, &PulseAudioSink::onDrained, this);
    }
    for (;;) {
        if (m_interrupts != interrupts)
            break;
        if (!drain || m_drained || !usable()) {
            // Played out (or it never will be): every mark set so far lies behind.
            m_unheard = false;
            takeHeardMarks(reached, true);
            lock.report(reached);
            break;
        }
        takeHeardMarks(reached);
        if (!reached.empty()) {
            lock.report(reached);
            continue;
        }
        wakeForNextMark();
        pa_threaded_mainloop_wait(m_loop);
    }
    finish(drain);
}

void PulseAudioSink::interrupt()
{
    Locked lock(m_loop);
    if (usable()) {
        finish(pa_stream_flush(m_stream, nullptr, nullptr));
        // The play position is unknown until the server tells it again.
        finish(m_timingUpdate);
        m_timingUpdate = nullptr;
        updateTiming();
    }
    m_unheard = false;
    m_marks.clear();
    ++m_interrupts;
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseAudioSink::onContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioSink*>(self)->m_loop, 0);
}

void PulseAudioSink::onStreamEvent(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioSink*>(self)->m_loop, 0);
}

void PulseAudioSink::onStreamRequest(pa_stream*, size_t, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioSink*>(self)->m_loop, 0);
}

void PulseAudioSink::onDrained(pa_stream*, int, void* self)
{
    auto* sink = static_cast<PulseAudioSink*>(self);
    sink->m_drained = true;
    pa_threaded_mainloop_signal(sink->m_loop, 0);
}

} // namespace tavimar::sdmodule
