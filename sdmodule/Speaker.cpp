// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/Speaker.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <pthread.h>

namespace tavimar::sdmodule {

namespace {

// The engine starts a message with up to a few dozen milliseconds of near silence; a screen
// reader user waits for every one of them, so they are not played (below -50 dB, at most 100 ms
// at 16 kHz).
constexpr int kSilenceLevel = 100;
constexpr size_t kMaxLeadingSilence = 1600;

} // namespace

Speaker::Speaker(PieceSynthesizer& synthesizer, AudioSink& sink, ProtocolWriter& writer, Log log)
    : m_synthesizer(synthesizer)
    , m_sink(sink)
    , m_writer(writer)
    , m_log(std::move(log))
{
    // Signals are the main thread's to take.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    m_thread = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

Speaker::~Speaker()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_stopUpTo = m_lastId;
    }
    m_wake.notify_all();
    m_sink.interrupt();
    m_thread.join();
}

void Speaker::speak(SpeechJob job)
{
    bool interrupt = false;
    {
        std::lock_guard lock(m_mutex);
        interrupt = m_current != 0 || !m_jobs.empty();
        m_stopUpTo = m_lastId;
        m_jobs.emplace_back(++m_lastId, std::move(job));
    }
    if (interrupt)
        m_sink.interrupt();
    m_wake.notify_all();
}

void Speaker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopUpTo = m_lastId;
    }
    m_wake.notify_all();
    m_sink.interrupt();
}

void Speaker::pause()
{
    std::lock_guard lock(m_mutex);
    m_pauseUpTo = m_lastId;
}

bool Speaker::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_current != 0 || !m_jobs.empty();
}

bool Speaker::cancelled(uint64_t id) const
{
    std::lock_guard lock(m_mutex);
    return id <= m_stopUpTo;
}

bool Speaker::pauseAsked(uint64_t id) const
{
    std::lock_guard lock(m_mutex);
    return id <= m_pauseUpTo;
}

void Speaker::run()
{
    for (;;) {
        std::pair<uint64_t, SpeechJob> next;
        {
            std::unique_lock lock(m_mutex);
            m_current = 0;
            m_wake.wait(lock, [&] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            next = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_current = next.first;
        }
        const uint64_t id = next.first;
        bool begun = false;
        const Outcome outcome = speakJob(next.second, id, begun);
        // Every message Speech Dispatcher handed over gets its BEGIN and exactly one ending.
        if (!begun)
            m_writer.event(ProtocolWriter::kBegin);
        switch (outcome) {
        case Outcome::End:
            m_writer.event(ProtocolWriter::kEnd);
            break;
        case Outcome::Stop:
            m_writer.event(ProtocolWriter::kStop);
            break;
        case Outcome::Pause:
            m_writer.event(ProtocolWriter::kPause);
            break;
        }
    }
}

Speaker::Outcome Speaker::speakJob(const SpeechJob& job, uint64_t id, bool& begun)
{
    const Cancelled isCancelled = [this, id] { return cancelled(id); };
    const auto begin = [&] {
        if (!begun)
            m_writer.event(ProtocolWriter::kBegin);
        begun = true;
    };

    if (!job.icon.empty()) {
        begin();
        m_writer.event(ProtocolWriter::iconEvent(job.icon));
        return Outcome::End;
    }
    size_t leadingSilence = 0; // samples skipped so far; past the limit once sound has begun
    for (const auto& piece : job.pieces) {
        if (isCancelled())
            return Outcome::Stop;
        if (!piece.ssml.empty()) {
            bool played = true;
            const std::string error = m_synthesizer.synthesize(piece.plainText ? job.textParams : job.params, piece.ssml,
                [&](std::span<const int16_t> samples) {
                    if (leadingSilence < kMaxLeadingSilence && !samples.empty()) {
                        const auto quiet = static_cast<size_t>(std::find_if(samples.begin(), samples.end(),
                            [](int16_t x) { return std::abs(x) >= kSilenceLevel; }) - samples.begin());
                        const size_t skip = std::min(quiet, kMaxLeadingSilence - leadingSilence);
                        leadingSilence = skip == samples.size() ? leadingSilence + skip : kMaxLeadingSilence;
                        samples = samples.subspan(skip);
                    }
                    if (!samples.empty())
                        begin();
                    // Also while waiting for audio: marks whose sound has been heard go out.
                    played = m_sink.play(samples, isCancelled);
                    return played && !isCancelled();
                },
                isCancelled);
            if (isCancelled())
                return Outcome::Stop;
            if (!error.empty() || !played) {
                if (m_log)
                    m_log(error.empty() ? "the audio could not be played" : "synthesis failed: " + error);
                // What was made so far is still heard; the message ends as stopped.
                m_sink.waitPlayed(isCancelled);
                return Outcome::Stop;
            }
        }
        if (!piece.markAfter.empty()) {
            begin();
            m_sink.mark([this, name = piece.markAfter] { m_writer.event(ProtocolWriter::markEvent(name)); });
            if (pauseAsked(id)) {
                // Paused exactly there: nothing after the mark is made or heard.
                m_sink.waitPlayed(isCancelled);
                return isCancelled() ? Outcome::Stop : Outcome::Pause;
            }
        }
    }
    m_sink.waitPlayed(isCancelled);
    return isCancelled() ? Outcome::Stop : Outcome::End;
}

} // namespace tavimar::sdmodule
