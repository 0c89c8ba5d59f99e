#include "sdmodule/PulseAudioSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tavimar::sdmodule {

namespace {

// Written a slice at a time, so a stop never waits for more than one slice to be taken.
constexpr int kSliceMs = 10;
// What the server keeps ahead of the speakers.
constexpr int kBufferMs = 60;
// Playback starts once this much is there; every message ends with as much silence so its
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

bool PulseAudioSink::play(std::span<const int16_t> samples, const Cancelled& cancelled)
{
    const size_t slice = static_cast<size_t>(m_sampleRate / 1000 * kSliceMs);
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
            m_queued = true;
        }
        // A stop that came while the slice was being written must not let it be heard.
        if (cancelled()) {
            pa_simple_flush(m_stream, &code);
            return false;
        }
    }
    return true;
}

void PulseAudioSink::waitPlayed(const Cancelled& cancelled)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_queued)
            return;
        m_queued = false;
    }
    // The tail: playback only starts once a little is buffered.
    const std::vector<int16_t> silence(static_cast<size_t>(m_sampleRate / 1000 * kStartMs), 0);
    if (!play(silence, cancelled))
        return;
    std::unique_lock lock(m_mutex);
    m_queued = false;
    for (;;) {
        int code = 0;
        const pa_usec_t latency = pa_simple_get_latency(m_stream, &code);
        if (latency == static_cast<pa_usec_t>(-1))
            return;
        // The padding itself need not be heard.
        const auto left = std::chrono::microseconds(latency) - std::chrono::milliseconds(kStartMs);
        if (left <= std::chrono::milliseconds(1))
            return;
        if (m_wake.wait_for(lock, std::min<std::chrono::microseconds>(left, std::chrono::milliseconds(50)), cancelled))
            return;
    }
}

void PulseAudioSink::interrupt()
{
    int code = 0;
    pa_simple_flush(m_stream, &code);
    {
        std::lock_guard lock(m_mutex);
        m_queued = false;
    }
    m_wake.notify_all();
}

} // namespace tavimar::sdmodule
