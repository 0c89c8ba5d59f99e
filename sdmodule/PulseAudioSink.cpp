// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/PulseAudioSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tavimar::sdmodule {

namespace {

// Written a slice at a time, so marks are reported and a stop is seen between slices.
constexpr int kSliceMs = 10;
// How far the speaker may run ahead of what is heard: enough to hide the start of the next
// sentence's synthesis (a millisecond or two as plain text), and small, because the sound server
// sizes its own latency, and so the start of every message, by its streams' buffers.
constexpr int kBufferMs = 60;
// Playback starts once this much is there; the end of a message gets as much silence, so its
// tail is always played.
constexpr int kStartMs = 20;

} // namespace

std::unique_ptr<PulseAudioSink> PulseAudioSink::open(int sampleRate, const std::string& server, std::string* error)
{
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.channels = 1;
    format.rate = static_cast<uint32_t>(sampleRate);
    const auto bytes = [&](int ms) { return static_cast<uint32_t>(sampleRate / 1000 * ms * 2); };
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes(kBufferMs);
    attr.prebuf = bytes(kStartMs);
    attr.minreq = bytes(kSliceMs);
    attr.fragsize = static_cast<uint32_t>(-1);
    int code = 0;
    pa_simple* stream = pa_simple_new(server.empty() ? nullptr : server.c_str(), "Tavimar", PA_STREAM_PLAYBACK, nullptr,
        "speech", &format, nullptr, &attr, &code);
    if (!stream) {
        if (error)
            *error = pa_strerror(code);
        return nullptr;
    }
    return std::unique_ptr<PulseAudioSink>(new PulseAudioSink(stream, sampleRate));
}

PulseAudioSink::PulseAudioSink(pa_simple* stream, int sampleRate)
    : m_stream(stream)
    , m_sampleRate(sampleRate)
{
}

PulseAudioSink::~PulseAudioSink()
{
    pa_simple_free(m_stream);
}

int64_t PulseAudioSink::unheardBytes()
{
    int code = 0;
    const pa_usec_t latency = pa_simple_get_latency(m_stream, &code);
    if (latency == static_cast<pa_usec_t>(-1))
        return -1;
    return static_cast<int64_t>(latency * static_cast<pa_usec_t>(m_sampleRate) / 1000000) * 2;
}

void PulseAudioSink::reportHeardMarks()
{
    std::unique_lock lock(m_mutex);
    if (m_marks.empty())
        return;
    const uint64_t interrupts = m_interrupts;
    lock.unlock();
    const int64_t unheard = unheardBytes();
    lock.lock();
    if (interrupts != m_interrupts)
        return;
    const uint64_t heard = unheard < 0 ? m_written : m_written - std::min<uint64_t>(m_written, static_cast<uint64_t>(unheard));
    while (!m_marks.empty() && m_marks.front().position <= heard) {
        const auto reached = std::move(m_marks.front().reached);
        m_marks.pop_front();
        lock.unlock();
        reached();
        lock.lock();
        if (interrupts != m_interrupts)
            return;
    }
}

bool PulseAudioSink::play(std::span<const int16_t> samples, const Cancelled& cancelled)
{
    const size_t slice = static_cast<size_t>(m_sampleRate / 1000 * kSliceMs);
    reportHeardMarks();
    for (size_t done = 0; done < samples.size();) {
        if (cancelled())
            return false;
        const size_t n = std::min(slice, samples.size() - done);
        int code = 0;
        if (pa_simple_write(m_stream, samples.data() + done, n * sizeof(int16_t), &code) < 0)
            return false;
        done += n;
        {
            std::lock_guard lock(m_mutex);
            m_written += n * sizeof(int16_t);
            m_unheard = true;
        }
        // A stop that came while the slice was being written must not let it be heard.
        if (cancelled()) {
            pa_simple_flush(m_stream, &code);
            return false;
        }
        reportHeardMarks();
    }
    return true;
}

void PulseAudioSink::mark(std::function<void()> reached)
{
    {
        std::lock_guard lock(m_mutex);
        m_marks.push_back({m_written, std::move(reached)});
    }
    reportHeardMarks();
}

void PulseAudioSink::waitPlayed(const Cancelled& cancelled)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_unheard && m_marks.empty())
            return;
    }
    // The tail: playback only starts once a little is buffered.
    const std::vector<int16_t> silence(static_cast<size_t>(m_sampleRate / 1000 * kStartMs), 0);
    if (!play(silence, cancelled))
        return;
    const int64_t padding = static_cast<int64_t>(silence.size() * sizeof(int16_t));
    for (;;) {
        reportHeardMarks();
        const int64_t unheard = unheardBytes();
        std::unique_lock lock(m_mutex);
        if (unheard < 0 || unheard <= padding) {
            m_unheard = false;
            lock.unlock();
            // Every mark set so far lies before the padding.
            while (true) {
                std::unique_lock marks(m_mutex);
                if (m_marks.empty())
                    return;
                const auto reached = std::move(m_marks.front().reached);
                m_marks.pop_front();
                marks.unlock();
                reached();
            }
        }
        const auto left = std::chrono::microseconds((unheard - padding) * 1000000 / (2 * m_sampleRate));
        if (m_wake.wait_for(lock, std::min<std::chrono::microseconds>(left, std::chrono::milliseconds(10)), cancelled))
            return;
    }
}

void PulseAudioSink::interrupt()
{
    int code = 0;
    pa_simple_flush(m_stream, &code);
    {
        std::lock_guard lock(m_mutex);
        m_unheard = false;
        m_marks.clear();
        ++m_interrupts;
    }
    m_wake.notify_all();
}

} // namespace tavimar::sdmodule
