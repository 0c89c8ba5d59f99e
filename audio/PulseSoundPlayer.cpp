#include "PulseSoundPlayer.h"

#include "WavImage.h"

#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
};

namespace {

// The whole sound is in memory, so a deep server-side buffer filled in large writes costs
// nothing in delay and keeps both our worker and the client library asleep most of the time.
// A stop request is seen at the next write, within about one write's length.
constexpr pa_usec_t kTargetLatencyUsec = 2000 * 1000;
constexpr pa_usec_t kWriteChunkUsec = 1000 * 1000;
constexpr std::chrono::milliseconds kShutdownWait{2000};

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

void playImage(const ByteBuffer& image, const std::atomic<bool>& stopping)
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

    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "Tavimar", PA_STREAM_PLAYBACK, nullptr, "speech", &sampleSpec,
                                 nullptr, &attr, &error);
    if (!s)
        return;

    const std::size_t chunk = std::max(frame, pa_usec_to_bytes(kWriteChunkUsec, &sampleSpec));
    const std::uint8_t* data = image.data() + stream->dataOffset;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < dataSize && !stopping.load()) {
        const std::size_t n = std::min(chunk, dataSize - done);
        ok = pa_simple_write(s, data + done, n, &error) == 0;
        done += n;
    }
    // An abandoned stream is freed at once: the server drops what it still holds.
    if (ok && !stopping.load())
        pa_simple_drain(s, &error);
    pa_simple_free(s);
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
            playImage(*image, shared->stopping);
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
