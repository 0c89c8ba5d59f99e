// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/Session.h"

#include "libmsc/SsmlFilter.h"
#include "libmsc/TextDecoder.h"
#include "libmsc/TextSplitter.h"

#include "frontend/FrontEnd.h"
#include "frontend/Normalizer.h"
#include "frontend/UserReadings.h"
#include "frontend/Utf8.h"

#include <algorithm>

namespace tavimar::msc {

namespace {

frontend::SayAs frontEndKind(SsmlSayAs kind)
{
    switch (kind) {
    case SsmlSayAs::Digits:
        return frontend::SayAs::Digits;
    case SsmlSayAs::Telephone:
        return frontend::SayAs::Telephone;
    case SsmlSayAs::Date:
        return frontend::SayAs::Date;
    case SsmlSayAs::Cardinal:
        break;
    }
    return frontend::SayAs::Cardinal;
}

// Chinese text nodes of a document get the front end's normalisation, say-as content is
// normalised as the kind it names, and Latin words go to the voice that reads them in
// plain text.
SsmlTextHandlers ssmlTextHandlers(const VoiceProfile& voice, const ChineseReader* reader, const frontend::UserReadings* user)
{
    return SsmlTextHandlers{
        [reader, user](std::string_view text) { return prepareRun(reader, Reading::Pinyin, text, user); },
        [reader](std::string_view text) { return prepareRun(reader, Reading::HanText, text); },
        [](std::string_view text, SsmlSayAs kind) {
            return frontend::encodeUtf8(frontend::normalizeAs(frontend::decodeUtf8(text), frontEndKind(kind)));
        },
        voice.script == Script::Han ? voice.foreign.name : voice.native.name,
        [reader, user](std::string_view text, const std::vector<SsmlPhoneme>& phonemes) {
            if (!reader)
                return std::string(text);
            frontend::ReadingRequest request;
            request.user = user;
            for (const SsmlPhoneme& p : phonemes)
                request.fixed.push_back({p.begin, p.end, p.ph});
            return reader->pinyin(text, request);
        },
    };
}

} // namespace

Session::Session(std::string id, const SessionOptions& options, int maxTextSize,
    std::shared_ptr<const ChineseReader> reader, size_t maxInFlight,
    std::shared_ptr<const frontend::UserReadings> userReadings)
    : m_id(std::move(id))
    , m_options(options)
    , m_pieceBytes(std::min(static_cast<size_t>(std::max(maxTextSize, 1)), kPieceBytes))
    , m_maxInFlight(std::max<size_t>(maxInFlight, 1))
    , m_slotCapacity(kMaxBufferedSamples / (m_maxInFlight + 1))
    , m_reader(std::move(reader))
    , m_userReadings(std::move(userReadings))
    , m_lastActivity(Clock::now())
    , m_pipeline(options.sampleRate, options.volume, options.background)
{
}

void Session::queueText(std::string_view bytes)
{
    const VoiceProfile& voice = *m_options.voice;
    const std::string text = decodeText(bytes, m_options.textEncoding);

    std::deque<std::vector<Run>> pieces;
    const auto makeRun = [&](std::string_view runText, const EspeakVoice& espeakVoice, bool ssml, bool endPause) {
        SynthRequest request;
        request.text = std::string(runText);
        request.voice = espeakVoice.name;
        request.pitch = espeakVoice.pitch;
        request.range = espeakVoice.range;
        request.rateWpm = speakingRate(m_options.speed, voice.rateFactor);
        request.ssml = ssml;
        request.endPause = endPause;
        const Reading reading = ssml ? Reading::AsWritten : readingOf(espeakVoice.name);
        return Run{std::move(request), reading};
    };

    if (m_options.ssml) {
        // Markup cannot be cut safely; espeak-ng takes the document whole, but only
        // after everything in it that is not speech has gone.
        const std::string document = prepareSsml(text, languageOfEspeakVoice(voice.native.name), ssmlTextHandlers(voice, m_reader.get(), m_userReadings.get()));
        if (!document.empty())
            pieces.push_back({makeRun(document, voice.native, true, true)});
    } else {
        for (std::string_view pieceText : splitPieces(text, m_pieceBytes)) {
            const auto runs = splitScriptRuns(pieceText, voice.script);
            std::vector<Run> piece;
            for (size_t i = 0; i < runs.size(); ++i)
                piece.push_back(makeRun(runs[i].text, runs[i].foreign ? voice.foreign : voice.native, false, i + 1 == runs.size()));
            if (!piece.empty())
                pieces.push_back(std::move(piece));
        }
    }

    std::lock_guard lock(m_mutex);
    for (auto& piece : pieces)
        m_pending.push_back(std::move(piece));
    m_lastActivity = Clock::now();
}

Session::Slot* Session::slotOf(uint64_t seq)
{
    if (seq < m_headSeq || seq - m_headSeq >= m_slots.size())
        return nullptr;
    return &m_slots[static_cast<size_t>(seq - m_headSeq)];
}

bool Session::hasRoom(uint64_t seq) const
{
    const Slot* slot = const_cast<Session*>(this)->slotOf(seq);
    return slot && slot->available() < m_slotCapacity;
}

bool Session::dropFinishedHead()
{
    bool dropped = false;
    while (!m_slots.empty() && m_slots.front().done && m_slots.front().available() == 0) {
        if (m_slots.front().crashed) {
            // Everything after the piece the engine died on goes; its audio up to there
            // has been handed out.
            m_crashed = true;
            m_pending.clear();
            m_putBack.clear();
            m_headSeq = m_nextSeq;
            m_slots.clear();
            m_roomMade.notify_all();
            return true;
        }
        m_slots.pop_front();
        ++m_headSeq;
        dropped = true;
    }
    return dropped;
}

Session::Audio Session::takeAudio(size_t maxSamples, std::chrono::milliseconds wait)
{
    std::lock_guard reader(m_readerMutex);
    // Room for what the converter releases at the end of a text.
    constexpr size_t kFlushMargin = AudioPipeline::kMaxHeldSamples;
    const size_t maxEngineSamples = maxSamples > kFlushMargin
        ? (maxSamples - kFlushMargin) * AudioPipeline::kEngineRate / static_cast<size_t>(m_pipeline.outputRate())
        : 1;

    Audio audio;
    bool endOfText = false;
    {
        std::unique_lock lock(m_mutex);
        audio.freedSlot = dropFinishedHead();
        const auto ready = [&] {
            return m_crashed || cancelled() || !busy()
                || (!m_slots.empty() && (m_slots.front().available() > 0 || m_slots.front().done));
        };
        if (!ready())
            m_audioReady.wait_for(lock, wait, ready);
        audio.freedSlot = dropFinishedHead() || audio.freedSlot;

        m_taken.clear();
        if (!m_crashed && !m_slots.empty()) {
            Slot& head = m_slots.front();
            const size_t count = std::min(head.available(), maxEngineSamples);
            const auto from = head.samples.begin() + static_cast<std::ptrdiff_t>(head.readPos);
            m_taken.assign(from, from + static_cast<std::ptrdiff_t>(count));
            head.readPos += count;
            if (head.available() == 0) {
                head.samples.clear();
                head.readPos = 0;
            } else if (head.readPos > (1u << 16) && head.readPos > head.samples.size() / 2) {
                head.samples.erase(head.samples.begin(), head.samples.begin() + static_cast<std::ptrdiff_t>(head.readPos));
                head.readPos = 0;
            }
            if (count > 0) {
                m_roomMade.notify_all();
                // A piece put back may go on now.
                audio.freedSlot = audio.freedSlot || !m_putBack.empty();
            }
            audio.freedSlot = dropFinishedHead() || audio.freedSlot;
        }
        endOfText = m_crashed || !busy();
        audio.failed = m_failed;
        audio.crashed = m_crashed;
        audio.lastActivity = m_lastActivity;
    }

    m_handedOut.clear();
    if (!m_taken.empty()) {
        m_pipeline.push(m_taken, m_handedOut);
        m_pipelineHoldsAudio = true;
    }
    if (endOfText && m_pipelineHoldsAudio) {
        // Let the converter hand over what it still holds, and start the next text afresh.
        m_pipeline.finish(m_handedOut);
        m_pipelineHoldsAudio = false;
    }
    audio.samples = m_handedOut;
    audio.complete = endOfText;
    return audio;
}

void Session::cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    m_putBack.clear();
    m_audioReady.notify_all();
    m_roomMade.notify_all();
}

bool Session::canTakePiece() const
{
    std::lock_guard lock(m_mutex);
    if (stopped())
        return false;
    if (!m_putBack.empty() && hasRoom(m_putBack.front().seq))
        return true;
    // Pieces waiting in memory for the caller count too, so a caller that stops reading
    // holds at most this many slots.
    if (m_pending.empty() || m_slots.size() > m_maxInFlight)
        return false;
    // The text's first audio comes first: until the first piece has some, no second engine
    // competes with it (and with the caller who waits for it) for the cores.
    return m_nextSeq != 1 || m_headSeq != 0 || m_slots.empty() || m_slots.front().started || m_slots.front().done;
}

std::optional<Session::Piece> Session::takePiece()
{
    std::lock_guard lock(m_mutex);
    if (stopped())
        return std::nullopt;
    if (!m_putBack.empty() && hasRoom(m_putBack.front().seq)) {
        Piece piece = std::move(m_putBack.front());
        m_putBack.pop_front();
        m_lastActivity = Clock::now();
        return piece;
    }
    if (m_pending.empty())
        return std::nullopt;
    Piece piece{m_nextSeq++, std::move(m_pending.front())};
    m_pending.pop_front();
    m_slots.emplace_back();
    m_lastActivity = Clock::now();
    return piece;
}

SynthRequest Session::prepare(Run run) const
{
    if (run.reading != Reading::AsWritten)
        run.request.text = prepareRun(m_reader.get(), run.reading, run.request.text, m_userReadings.get());
    return std::move(run.request);
}

Session::Delivery Session::deliver(uint64_t seq, std::span<const int16_t> samples)
{
    std::unique_lock lock(m_mutex);
    const auto full = [&] {
        const Slot* slot = slotOf(seq);
        return slot && slot->available() >= m_slotCapacity;
    };
    if (full()) {
        ++m_waitingForRoom;
        m_roomMade.wait(lock, [&] { return stopped() || m_giveUpAsked || !full(); });
        --m_waitingForRoom;
        const bool giveUp = m_giveUpAsked && !stopped() && full();
        m_giveUpAsked = false;
        if (giveUp)
            return Delivery::GiveUp;
    }
    Slot* slot = slotOf(seq);
    if (stopped() || !slot)
        return Delivery::Stopped;
    const bool firstOfText = seq == 0 && !slot->started;
    slot->started = true;
    slot->samples.insert(slot->samples.end(), samples.begin(), samples.end());
    m_lastActivity = Clock::now();
    m_audioReady.notify_all();
    if (firstOfText && m_firstAudio) {
        lock.unlock();
        m_firstAudio();
    }
    return Delivery::Taken;
}

void Session::pieceDone(uint64_t seq, SynthOutcome outcome)
{
    std::lock_guard lock(m_mutex);
    if (Slot* slot = slotOf(seq)) {
        slot->done = true;
        slot->crashed = outcome == SynthOutcome::Crashed;
    }
    if (outcome == SynthOutcome::Failed)
        m_failed = true;
    m_lastActivity = Clock::now();
    m_audioReady.notify_all();
}

void Session::putBack(Piece piece)
{
    std::lock_guard lock(m_mutex);
    if (stopped() || !slotOf(piece.seq))
        return;
    const auto at = std::find_if(m_putBack.begin(), m_putBack.end(), [&](const Piece& p) { return p.seq > piece.seq; });
    m_putBack.insert(at, std::move(piece));
    m_lastActivity = Clock::now();
}

bool Session::hasPending() const
{
    std::lock_guard lock(m_mutex);
    return !m_pending.empty() || !m_putBack.empty();
}

bool Session::askToGiveUp()
{
    std::lock_guard lock(m_mutex);
    if (m_waitingForRoom == 0 || m_giveUpAsked)
        return false;
    m_giveUpAsked = true;
    m_roomMade.notify_all();
    return true;
}

} // namespace tavimar::msc
