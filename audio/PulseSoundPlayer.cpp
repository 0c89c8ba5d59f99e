// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PulseSoundPlayer.h"

#include "audio/WavImage.h"

#include <pulse/context.h>
#include <pulse/error.h>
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
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace tavimar {

using SteadyClock = std::chrono::steady_clock;

// Lives as long as the longest of the player and its workers, so a worker that outlives the
// player still has somewhere to report its end.
struct PulseSoundPlayer::Shared {
    explicit Shared(Options o) : options(o) {}

    const Options options;
    std::mutex mutex;
    std::condition_variable idle;       // `running` reached 0
    std::condition_variable lineMoved;  // the line changed, or the player is stopping
    int running = 0;
    std::uint64_t nextSound = 0;
    // The sounds waiting for the server, by the order they were given: the first one tries.
    std::set<std::uint64_t> line;
    // The bytes of the sounds in line.
    std::size_t waitingBytes = 0;
    std::atomic<bool> stopping{false};
    // When the server last took sound from any of our streams.
    std::atomic<SteadyClock::rep> lastAnswer{0};
    std::atomic<int> played{0};
    std::atomic<int> lost{0};

    void noteAnswer() { lastAnswer = SteadyClock::now().time_since_epoch().count(); }
    SteadyClock::time_point lastAnswerTime() const
    {
        return SteadyClock::time_point(SteadyClock::duration(lastAnswer.load()));
    }
};

namespace {

// The whole sound is in memory, so a deep server-side buffer filled in large writes costs
// nothing in delay and keeps both our worker and the client library asleep most of the time.
// A stop request is seen at the next write, within about one write's length.
constexpr pa_usec_t kTargetLatencyUsec = 2000 * 1000;
constexpr pa_usec_t kWriteChunkUsec = 1000 * 1000;
constexpr std::chrono::milliseconds kShutdownWait{2000};
// A sound cut off is played again: a short one whole, a longer one from a little before the
// server's buffer (the sound written but perhaps never heard) so no word is lost.
constexpr double kReplayWholeSeconds = 10.0;
constexpr double kReplayBeforeCutSeconds = 3.0;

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

long long wholeSeconds(std::chrono::milliseconds d)
{
    return static_cast<long long>((d.count() + 999) / 1000);
}

// One line on standard error for a sound that is not heard.
void tellLost(PulseSoundPlayer::Shared& shared, std::uint64_t sound, double seconds, const std::string& why)
{
    ++shared.lost;
    std::fprintf(stderr, "Tavimar: sound %llu (%.1f s) not played: %s\n", static_cast<unsigned long long>(sound + 1),
                 seconds, why.c_str());
    std::fflush(stderr);
}

enum class Outcome {
    Played,   // drained: the server has played it all
    Stopped,  // the player is ending
    Lost,     // the server is gone, or did not answer in time, or dropped the stream
};

// One attempt at one stream's conversation with the sound server, on the worker's own main
// loop, so that every wait is bounded.
class Playback {
public:
    explicit Playback(PulseSoundPlayer::Shared& shared) : m_shared(shared), m_loop(pa_mainloop_new()) {}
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

    // Bytes the server took in this attempt, whole frames.
    std::size_t written() const { return m_written; }
    // Why the attempt was lost, for the line on standard error.
    const std::string& why() const { return m_why; }

    Outcome play(const std::uint8_t* data, std::size_t size, const pa_sample_spec& format, const pa_buffer_attr& attr,
                 std::size_t chunk, bool autospawn)
    {
        const auto& o = m_shared.options;
        if (!m_loop)
            return lose("the sound library has no memory");
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Tavimar");
        if (!m_context)
            return lose("the sound library has no memory");
        // Only the first try may start a server (where the user's libpulse is set up to): a
        // server that went away is not replaced by one of ours.
        if (pa_context_connect(m_context, nullptr, autospawn ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return lose(contextError());
        if (auto w = waitFor("connecting", [this] { return contextState(); }, o.answerWithin); w != Outcome::Played)
            return w;
        m_stream = pa_stream_new(m_context, "speech", &format, nullptr);
        if (!m_stream ||
            pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return lose(contextError());
        if (auto w = waitFor("opening a stream", [this] { return streamState(); }, o.answerWithin); w != Outcome::Played)
            return w;

        while (m_written < size) {
            std::size_t room = 0;
            const auto w = waitFor("taking sound", [&] {
                if (!alive())
                    return Wait::Failed;
                room = pa_stream_writable_size(m_stream);
                return room == static_cast<std::size_t>(-1) ? Wait::Failed
                       : room > 0                           ? Wait::Done
                                                            : Wait::Pending;
            }, o.silenceWithin);
            if (w != Outcome::Played)
                return w;
            m_shared.noteAnswer();
            while (room > 0 && m_written < size) {
                const std::size_t n = std::min({chunk, room, size - m_written});
                if (pa_stream_write(m_stream, data + m_written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return lose(contextError());
                m_written += n;
                room -= n;
            }
        }
        // A stream given up or stopped is freed at once (by the destructor): the server drops
        // what it still holds.
        pa_operation* drain = pa_stream_drain(
            m_stream, [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; }, &m_drained);
        if (!drain)
            return lose(contextError());
        // The server still holds up to one buffer of sound to play before it answers.
        const auto drained = waitFor(
            "finishing the sound", [&] { return m_drained ? Wait::Done : alive() ? Wait::Pending : Wait::Failed; },
            o.silenceWithin + std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::microseconds(kTargetLatencyUsec)));
        if (drained != Outcome::Played)
            pa_operation_cancel(drain);  // its callback never runs after this
        pa_operation_unref(drain);
        if (drained == Outcome::Played)
            m_shared.noteAnswer();
        return drained;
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

    std::string contextError() const
    {
        const int error = m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
        return std::string("the sound server: ") + pa_strerror(error);
    }

    Outcome lose(std::string why)
    {
        m_why = std::move(why);
        return Outcome::Lost;
    }

    // Runs the loop until `check` is done (Played) or failed (Lost), the player stops
    // (Stopped), or the server has left the step undone for `patience` (Lost).
    template <typename Check>
    Outcome waitFor(const char* step, Check check, std::chrono::milliseconds patience)
    {
        const auto deadline = SteadyClock::now() + patience;
        for (;;) {
            const Wait w = check();
            if (w == Wait::Done)
                return Outcome::Played;
            if (w == Wait::Failed)
                return lose(contextError() + " (" + step + ")");
            if (m_shared.stopping.load())
                return Outcome::Stopped;
            if (SteadyClock::now() >= deadline)
                return lose("the sound server did not answer within " + std::to_string(wholeSeconds(patience)) +
                            " s (" + step + ")");
            if (iterateBriefly() < 0)
                return lose(contextError() + " (" + step + ")");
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

    PulseSoundPlayer::Shared& m_shared;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_drained = false;
    std::size_t m_written = 0;
    std::string m_why;
};

// One sound from its arrival to its end: played, or told lost.
class Sound {
public:
    Sound(PulseSoundPlayer::Shared& shared, std::uint64_t number, const ByteBuffer& image)
        : m_shared(shared), m_number(number), m_image(image)
    {
    }

    void run()
    {
        if (!prepare())
            return;
        const auto& o = m_shared.options;
        auto waitingSince = SteadyClock::now();
        std::size_t from = 0;
        bool first = true;
        std::string why;
        {
            // Behind the sounds already waiting: they were given first.
            std::lock_guard lock(m_shared.mutex);
            if (!m_shared.line.empty())
                joinLine();
        }
        for (;;) {
            if (m_inLine && !waitForTurn(waitingSince, why))
                return;
            Playback playback(m_shared);
            const Outcome outcome =
                playback.play(m_data + from, m_size - from, m_format, m_attr, m_chunk, first);
            first = false;
            if (outcome == Outcome::Played) {
                ++m_shared.played;
                leaveLine();
                return;
            }
            if (outcome == Outcome::Stopped) {
                // Cut off by the player's end, as every sound playing then is; one still
                // waiting for the server is a sound lost.
                if (m_inLine) {
                    leaveLine();
                    tellLost(m_shared, m_number, seconds(), "the program ended while it waited for the sound server");
                }
                return;
            }
            why = playback.why();
            if (playback.written() > 0) {
                // It was cut off: it waits afresh, to be played again.
                waitingSince = SteadyClock::now();
                const std::size_t reached = from + playback.written();
                const auto before = static_cast<std::size_t>(kReplayBeforeCutSeconds * m_bytesPerSecond);
                from = seconds() <= kReplayWholeSeconds || reached <= before ? 0 : reached - before;
                from -= from % m_frame;
            }
            std::unique_lock lock(m_shared.mutex);
            if (!m_inLine) {
                joinLine();
            } else {
                // Knock again after a pause, unless the player ends meanwhile.
                m_shared.lineMoved.wait_for(lock, o.retryEvery, [this] { return m_shared.stopping.load(); });
            }
        }
    }

private:
    // Reads the image; false (told when it holds sound) when there is nothing we can play.
    bool prepare()
    {
        const auto stream = readWavStream(m_image);
        if (!stream) {
            if (!m_image.empty())
                tellLost(m_shared, m_number, 0.0, "not a WAV image");
            return false;
        }
        const auto format = sampleFormatOf(*stream);
        m_format.format = format.value_or(PA_SAMPLE_S16LE);
        m_format.rate = stream->sampleRate;
        m_format.channels = static_cast<std::uint8_t>(std::min<std::uint16_t>(stream->channels, 255));
        const bool valid = format && m_format.channels == stream->channels && pa_sample_spec_valid(&m_format);
        if (!valid) {
            if (stream->dataSize > 0)
                tellLost(m_shared, m_number, 0.0, "its WAV image holds no PCM format that can be played");
            return false;
        }
        m_frame = pa_frame_size(&m_format);
        m_size = stream->dataSize - stream->dataSize % m_frame;
        if (m_size == 0)
            return false;  // silence: nothing to play, nothing lost
        m_data = m_image.data() + stream->dataOffset;
        m_bytesPerSecond = static_cast<double>(pa_bytes_per_second(&m_format));

        m_attr.maxlength = static_cast<std::uint32_t>(-1);
        m_attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUsec, &m_format));
        m_attr.prebuf = static_cast<std::uint32_t>(-1);
        m_attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kWriteChunkUsec, &m_format));
        m_attr.fragsize = static_cast<std::uint32_t>(-1);
        // Whole frames only, whatever room the server offers.
        const std::size_t chunk = std::max(m_frame, pa_usec_to_bytes(kWriteChunkUsec, &m_format));
        m_chunk = chunk - chunk % m_frame;
        return true;
    }

    double seconds() const { return static_cast<double>(m_size) / m_bytesPerSecond; }

    // Under the lock.
    void joinLine()
    {
        if (m_shared.line.insert(m_number).second)
            m_shared.waitingBytes += m_image.size();
        m_inLine = true;
    }

    // Under the lock.
    void eraseFromLine()
    {
        if (m_shared.line.erase(m_number) > 0)
            m_shared.waitingBytes -= m_image.size();
        m_inLine = false;
    }

    void leaveLine()
    {
        if (!m_inLine)
            return;
        {
            std::lock_guard lock(m_shared.mutex);
            eraseFromLine();
        }
        m_shared.lineMoved.notify_all();
    }

    // Waits until this sound is the first in line; false when it was dropped (told) or the
    // player ends (told: it never played).
    bool waitForTurn(SteadyClock::time_point waitingSince, const std::string& why)
    {
        const auto maxWait = m_shared.options.maxWait;
        std::unique_lock lock(m_shared.mutex);
        for (;;) {
            const auto now = SteadyClock::now();
            if (m_shared.stopping.load()) {
                eraseFromLine();
                lock.unlock();
                m_shared.lineMoved.notify_all();
                tellLost(m_shared, m_number, seconds(), "the program ended while it waited for the sound server");
                return false;
            }
            // The server stayed silent for the whole wait: neither this sound nor any other
            // got through since this one began to wait.
            if (now - std::max(waitingSince, m_shared.lastAnswerTime()) >= maxWait) {
                eraseFromLine();
                lock.unlock();
                m_shared.lineMoved.notify_all();
                tellLost(m_shared, m_number, seconds(),
                         "dropped after waiting " + std::to_string(wholeSeconds(maxWait)) +
                             " s for the sound server (" + (why.empty() ? "it did not answer" : why) + ")");
                return false;
            }
            // Too much sound waits: the oldest in line goes first, the newest stay; a sound
            // bigger than the bound does not wait at all.
            if (*m_shared.line.begin() == m_number
                && m_shared.waitingBytes > m_shared.options.maxWaitingBytes) {
                eraseFromLine();
                lock.unlock();
                m_shared.lineMoved.notify_all();
                tellLost(m_shared, m_number, seconds(),
                         "dropped: more than " + std::to_string(m_shared.options.maxWaitingBytes / 1024)
                             + " KiB of sound waited for the sound server");
                return false;
            }
            if (*m_shared.line.begin() == m_number)
                return true;
            m_shared.lineMoved.wait_for(lock, m_shared.options.retryEvery);
        }
    }

    PulseSoundPlayer::Shared& m_shared;
    const std::uint64_t m_number;
    const ByteBuffer& m_image;
    bool m_inLine = false;
    pa_sample_spec m_format{};
    pa_buffer_attr m_attr{};
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_frame = 1;
    std::size_t m_chunk = 1;
    double m_bytesPerSecond = 1;
};

}  // namespace

PulseSoundPlayer::PulseSoundPlayer() : PulseSoundPlayer(Options{}) {}

PulseSoundPlayer::PulseSoundPlayer(Options options) : m_shared(std::make_shared<Shared>(options)) {}

PulseSoundPlayer::~PulseSoundPlayer()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->lineMoved.notify_all();
    waitUntilIdle(kShutdownWait);
}

void PulseSoundPlayer::playShared(std::shared_ptr<const ByteBuffer> wavImage)
{
    auto shared = m_shared;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(shared->mutex);
        ++shared->running;
        number = shared->nextSound++;
    }
    const auto done = [](Shared& s) {
        std::lock_guard lock(s.mutex);
        if (--s.running == 0)
            s.idle.notify_all();
    };
    try {
        std::thread([shared, number, done, image = std::move(wavImage)] {
            if (image)
                Sound(*shared, number, *image).run();
            done(*shared);
        }).detach();
    } catch (const std::exception&) {
        tellLost(*shared, number, 0.0, "no thread could be started to play it");
        done(*shared);
    }
}

bool PulseSoundPlayer::waitUntilIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, bound, [&] { return m_shared->running == 0; });
}

int PulseSoundPlayer::soundsPlayed() const
{
    return m_shared->played.load();
}

int PulseSoundPlayer::soundsLost() const
{
    return m_shared->lost.load();
}

}  // namespace tavimar
