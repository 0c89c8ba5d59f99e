// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PulseSoundPlayer.h"

#include "audio/WavImage.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tavimar {

// Lives as long as the longest of the player and its workers, so a worker that outlives the
// player still has somewhere to report its end.
struct PulseSoundPlayer::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::atomic<bool> stopping{false};
    // A server that stopped answering is told about once, not once per sound.
    std::atomic<bool> silenceReported{false};
};

namespace {

// The whole sound is in memory, so a deep server-side buffer filled in large writes costs
// nothing in delay and keeps both our worker and the client library asleep most of the time.
// A stop request is seen at the next write, within about one write's length.
constexpr pa_usec_t kTargetLatencyUsec = 2000 * 1000;
constexpr pa_usec_t kWriteChunkUsec = 1000 * 1000;
constexpr std::chrono::milliseconds kShutdownWait{2000};
// Longer than the server ever stays quiet while it plays our buffer (it asks for more about
// once a second), far shorter than "for ever".
constexpr std::chrono::seconds kServerSilence{5};

std::optional<pa_sample_format_t> sampleFormatOf(const WavStream& s)
{
    if (s.formatTag != 1)  // integer PCM only
        return std::nullopt;
    switch (s.bitsPerSample) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return std::nullopt;
    }
}

// One stream's conversation with the sound server, on the worker's own main loop, so that
// every wait is bounded: a server that takes no notice of us for kServerSilence is given up.
class Playback {
public:
    Playback(const std::atomic<bool>& stopping, std::atomic<bool>& silenceReported)
        : m_stopping(stopping), m_silenceReported(silenceReported), m_loop(pa_mainloop_new())
    {
    }
    ~Playback()
    {
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    void play(const std::uint8_t* data, std::size_t size, const pa_sample_spec& format, const pa_buffer_attr& attr,
              std::size_t chunk)
    {
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Tavimar");
        // No server at all fails here or soon after, quietly: silence, as before.
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return;
        if (!waitFor("connecting", [this] { return contextState(); }))
            return;
        m_stream = pa_stream_new(m_context, "speech", &format, nullptr);
        if (!m_stream ||
            pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return;
        if (!waitFor("opening a stream", [this] { return streamState(); }))
            return;

        std::size_t done = 0;
        while (done < size) {
            std::size_t room = 0;
            if (!waitFor("taking sound", [&] {
                    if (!alive())
                        return Wait::Failed;
                    room = pa_stream_writable_size(m_stream);
                    return room == static_cast<std::size_t>(-1) ? Wait::Failed
                           : room > 0                           ? Wait::Done
                                                                : Wait::Pending;
                }))
                return;
            while (room > 0 && done < size) {
                const std::size_t n = std::min({chunk, room, size - done});
                if (pa_stream_write(m_stream, data + done, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return;
                done += n;
                room -= n;
            }
        }
        // A stream given up or stopped is freed at once (by the destructor): the server drops
        // what it still holds.
        pa_operation* drain = pa_stream_drain(
            m_stream, [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; }, &m_drained);
        if (!drain)
            return;
        // The server still holds up to one buffer of sound to play before it answers.
        const bool drained = waitFor(
            "finishing the sound", [&] { return m_drained ? Wait::Done : alive() ? Wait::Pending : Wait::Failed; },
            kServerSilence + std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::microseconds(kTargetLatencyUsec)));
        if (!drained)
            pa_operation_cancel(drain);  // its callback never runs after this
        pa_operation_unref(drain);
    }

private:
    enum class Wait { Pending, Done, Failed };
    static constexpr std::chrono::milliseconds kPollStep{100};

    Wait contextState() const
    {
        switch (pa_context_get_state(m_context)) {
        case PA_CONTEXT_READY:
            return Wait::Done;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            return Wait::Failed;
        default:
            return Wait::Pending;
        }
    }
    Wait streamState() const
    {
        switch (pa_stream_get_state(m_stream)) {
        case PA_STREAM_READY:
            return Wait::Done;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            return Wait::Failed;
        default:
            return alive() ? Wait::Pending : Wait::Failed;
        }
    }
    bool alive() const
    {
        return pa_context_get_state(m_context) == PA_CONTEXT_READY &&
               (!m_stream || pa_stream_get_state(m_stream) == PA_STREAM_READY ||
                pa_stream_get_state(m_stream) == PA_STREAM_CREATING);
    }

    // Runs the loop until `check` is done (true) or failed, the player stops, or the server
    // has left the step undone for too long (false; said once on stderr). Each step needs one
    // answer from the server: while it plays our buffer it asks for more about once a second.
    template <typename Check>
    bool waitFor(const char* step, Check check, std::chrono::milliseconds patience = kServerSilence)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const Wait w = check();
            if (w != Wait::Pending)
                return w == Wait::Done;
            if (m_stopping.load())
                return false;
            if (std::chrono::steady_clock::now() >= deadline) {
                reportSilentServer(step);
                return false;
            }
            if (iterateBriefly() < 0)
                return false;
        }
    }

    // One turn of the loop that waits at most kPollStep, so stopping and the deadline are seen.
    int iterateBriefly()
    {
        if (pa_mainloop_prepare(m_loop, static_cast<int>(std::chrono::microseconds(kPollStep).count())) < 0)
            return -1;
        if (pa_mainloop_poll(m_loop) < 0)
            return -1;
        return pa_mainloop_dispatch(m_loop);
    }

    void reportSilentServer(const char* step)
    {
        if (m_silenceReported.exchange(true))
            return;
        std::fprintf(stderr,
                     "Tavimar: the sound server stopped answering while %s; sounds it does not take "
                     "within %lld s are given up.\n",
                     step, static_cast<long long>(kServerSilence.count()));
        std::fflush(stderr);
    }

    const std::atomic<bool>& m_stopping;
    std::atomic<bool>& m_silenceReported;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_drained = false;
};

void playImage(const ByteBuffer& image, const std::atomic<bool>& stopping, std::atomic<bool>& silenceReported)
{
    const auto stream = readWavStream(image);
    if (!stream)
        return;
    const auto format = sampleFormatOf(*stream);
    if (!format)
        return;
    pa_sample_spec sampleSpec{};
    sampleSpec.format = *format;
    sampleSpec.rate = stream->sampleRate;
    sampleSpec.channels = static_cast<std::uint8_t>(std::min<std::uint16_t>(stream->channels, 255));
    if (sampleSpec.channels != stream->channels || !pa_sample_spec_valid(&sampleSpec))
        return;

    const std::size_t frame = pa_frame_size(&sampleSpec);
    const std::size_t dataSize = stream->dataSize - stream->dataSize % frame;
    if (dataSize == 0)
        return;

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUsec, &sampleSpec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kWriteChunkUsec, &sampleSpec));
    attr.fragsize = static_cast<std::uint32_t>(-1);

    const std::size_t chunk = std::max(frame, pa_usec_to_bytes(kWriteChunkUsec, &sampleSpec));
    // Whole frames only, whatever room the server offers.
    Playback(stopping, silenceReported)
        .play(image.data() + stream->dataOffset, dataSize, sampleSpec, attr, chunk - chunk % frame);
}

}  // namespace

PulseSoundPlayer::PulseSoundPlayer() : m_shared(std::make_shared<Shared>()) {}

PulseSoundPlayer::~PulseSoundPlayer()
{
    m_shared->stopping = true;
    waitUntilIdle(kShutdownWait);
}

void PulseSoundPlayer::playShared(std::shared_ptr<const ByteBuffer> wavImage)
{
    auto shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        ++shared->running;
    }
    try {
        std::thread([shared, image = std::move(wavImage)] {
            playImage(*image, shared->stopping, shared->silenceReported);
            std::lock_guard lock(shared->mutex);
            if (--shared->running == 0)
                shared->idle.notify_all();
        }).detach();
    } catch (const std::exception&) {
        // No thread to be had: this sound stays silent, like any other playback failure.
        std::lock_guard lock(shared->mutex);
        if (--shared->running == 0)
            shared->idle.notify_all();
    }
}

bool PulseSoundPlayer::waitUntilIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, bound, [&] { return m_shared->running == 0; });
}

}  // namespace tavimar
