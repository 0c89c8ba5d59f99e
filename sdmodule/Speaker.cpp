// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/Speaker.h"

#include "sdmodule/MarkTiming.h"
#include "sdmodule/VoiceSettings.h"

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
// What a message with nothing to say lasts (50 ms).
constexpr size_t kSoundlessSamples = kSampleRate / 20;
// After a message's first sound, audio goes to the sink in batches of this much (128 ms): each
// hand-over wakes the sound server's thread, and the library hands out small chunks.
constexpr size_t kBatchSamples = 2048;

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
        interruptCurrent();
    }
    m_wake.notify_all();
    m_thread.join();
}

void Speaker::interruptCurrent()
{
    if (m_current != 0)
        m_sink.interrupt();
}

void Speaker::speak(SpeechJob job)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopUpTo = m_lastId;
        interruptCurrent();
        m_jobs.emplace_back(++m_lastId, std::move(job));
    }
    m_wake.notify_all();
}

void Speaker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopUpTo = m_lastId;
        interruptCurrent();
    }
    m_wake.notify_all();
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
    return id <= m_stopUpTo || (id == m_current && m_pausedAtMark);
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
            m_wake.wait(lock, [&] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            next = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_current = next.first;
            m_pausedAtMark = false;
        }
        const uint64_t id = next.first;
        bool begun = false;
        Outcome outcome = speakJob(next.second, id, begun);
        {
            // Over: a stop from now on has nothing of it to drop.
            std::lock_guard lock(m_mutex);
            if (m_pausedAtMark)
                outcome = Outcome::Pause;
            m_current = 0;
        }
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
    // A mark is told once the sound before it has been heard; a pause asked for meanwhile
    // ends the message right there.
    const std::function<void(const std::string&)> setMark = [&](const std::string& name) {
        begin();
        m_sink.mark([this, id, name] {
            m_writer.event(ProtocolWriter::markEvent(name));
            std::lock_guard lock(m_mutex);
            if (id == m_current && id <= m_pauseUpTo && id > m_stopUpTo && !m_pausedAtMark) {
                m_pausedAtMark = true;
                m_sink.interrupt();
            }
        });
    };

    if (!job.icon.empty()) {
        begin();
        m_writer.event(ProtocolWriter::iconEvent(job.icon));
        return Outcome::End;
    }
    size_t leadingSilence = 0; // samples skipped so far; past the limit once sound has begun
    bool sounded = false;
    bool handedOver = false; // the message's first sound went out at once
    for (const auto& piece : job.pieces) {
        if (isCancelled())
            return Outcome::Stop;
        // Marks before the piece's sound are heard as it starts, those after it as it ends;
        // marks inside it wait for the piece's whole audio, which places them.
        const auto inside = [&](const PieceMark& m) { return m.at > 0 && m.at < piece.weight; };
        const bool marksInside = !piece.ssml.empty() && std::any_of(piece.marks.begin(), piece.marks.end(), inside);
        // Marks before the piece's text go out with its first sound (so BEGIN and they follow
        // the server's answer that queued the message, which a client waits for).
        bool startMarksSet = false;
        const auto setStartMarks = [&] {
            if (startMarksSet)
                return;
            startMarksSet = true;
            for (const auto& m : piece.marks) {
                if (piece.ssml.empty() || m.at <= 0)
                    setMark(m.name);
            }
        };
        if (piece.ssml.empty()) {
            setStartMarks();
            continue;
        }
        bool played = true;
        std::vector<int16_t> whole;
        size_t wholeSent = 0;
        std::vector<int16_t> batch;
        const std::string error = m_synthesizer.synthesize(piece.plainText ? job.textParams : job.params, piece.ssml,
            [&](std::span<const int16_t> samples) {
                if (leadingSilence < kMaxLeadingSilence && !samples.empty()) {
                    const auto quiet = static_cast<size_t>(std::find_if(samples.begin(), samples.end(),
                        [](int16_t x) { return std::abs(x) >= kSilenceLevel; }) - samples.begin());
                    const size_t skip = std::min(quiet, kMaxLeadingSilence - leadingSilence);
                    leadingSilence = skip == samples.size() ? leadingSilence + skip : kMaxLeadingSilence;
                    samples = samples.subspan(skip);
                }
                if (marksInside) {
                    // The first sound goes out at once; the rest waits for the piece's whole
                    // audio, which places the marks inside it.
                    whole.insert(whole.end(), samples.begin(), samples.end());
                    if (wholeSent == 0 && !whole.empty()) {
                        begin();
                        sounded = true;
                        setStartMarks();
                        played = m_sink.play(whole, isCancelled);
                        wholeSent = whole.size();
                    }
                    return played && !isCancelled();
                }
                if (!samples.empty()) {
                    begin();
                    sounded = true;
                }
                batch.insert(batch.end(), samples.begin(), samples.end());
                if (!batch.empty() && (!handedOver || batch.size() >= kBatchSamples)) {
                    setStartMarks();
                    played = m_sink.play(batch, isCancelled);
                    batch.clear();
                    handedOver = true;
                }
                return played && !isCancelled();
            },
            isCancelled);
        if (isCancelled())
            return Outcome::Stop;
        setStartMarks();
        if (played && !batch.empty())
            played = m_sink.play(batch, isCancelled);
        if (played && error.empty() && marksInside) {
            sounded = sounded || !whole.empty();
            played = playWithMarks(piece, whole, wholeSent, isCancelled, begin, setMark);
        }
        if (isCancelled())
            return Outcome::Stop;
        if (!error.empty() || !played) {
            if (m_log)
                m_log(error.empty() ? "the audio could not be played" : "synthesis failed: " + error);
            // What was made so far is still heard; the message ends as stopped.
            m_sink.waitPlayed(isCancelled);
            return Outcome::Stop;
        }
        for (const auto& m : piece.marks) {
            if (m.at > 0 && !inside(m))
                setMark(m.name);
        }
    }
    if (!sounded && !isCancelled()) {
        const std::vector<int16_t> silence(kSoundlessSamples, 0);
        begin();
        m_sink.play(silence, isCancelled);
    }
    m_sink.waitPlayed(isCancelled);
    return isCancelled() ? Outcome::Stop : Outcome::End;
}

bool Speaker::playWithMarks(const MessagePiece& piece, std::span<const int16_t> audio, size_t sent,
    const Cancelled& isCancelled, const std::function<void()>& begin,
    const std::function<void(const std::string&)>& setMark)
{
    // A mark that falls in what already went out is told as soon as that has been heard.
    const auto playUpTo = [&](size_t end) {
        if (end <= sent)
            return true;
        begin();
        const bool played = m_sink.play(audio.subspan(sent, end - sent), isCancelled);
        sent = end;
        return played;
    };
    for (const auto& m : piece.marks) {
        if (m.at <= 0 || m.at >= piece.weight)
            continue;
        if (!playUpTo(markSample(audio, m.at / piece.weight, kSampleRate)))
            return false;
        setMark(m.name);
        if (isCancelled())
            return false;
    }
    return playUpTo(audio.size());
}

} // namespace tavimar::sdmodule
