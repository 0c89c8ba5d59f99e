#include "libmsc/Session.h"

#include "libmsc/SsmlFilter.h"
#include "libmsc/TextDecoder.h"
#include "libmsc/TextSplitter.h"

#include "frontend/FrontEnd.h"
#include "frontend/Normalizer.h"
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
SsmlTextHandlers ssmlTextHandlers(const VoiceProfile& voice, const ChineseReader* reader)
{
    return SsmlTextHandlers{
        [reader](std::string_view text) { return prepareRun(reader, Reading::Pinyin, text); },
        [reader](std::string_view text) { return prepareRun(reader, Reading::HanText, text); },
        [](std::string_view text, SsmlSayAs kind) {
            return frontend::encodeUtf8(frontend::normalizeAs(frontend::decodeUtf8(text), frontEndKind(kind)));
        },
        voice.script == Script::Han ? voice.foreign.name : voice.native.name,
    };
}

} // namespace

Session::Session(std::string id, const SessionOptions& options, int maxTextSize,
    std::shared_ptr<const ChineseReader> reader)
    : m_id(std::move(id))
    , m_options(options)
    , m_maxTextSize(static_cast<size_t>(std::max(maxTextSize, 1)))
    , m_reader(std::move(reader))
    , m_lastActivity(Clock::now())
    , m_pipeline(options.sampleRate, options.volume, options.background)
{
}

void Session::queueText(std::string_view bytes)
{
    const VoiceProfile& voice = *m_options.voice;
    const std::string text = decodeText(bytes, m_options.textEncoding);

    std::vector<Pending> requests;
    const auto makeRequest = [&](std::string_view runText, const EspeakVoice& espeakVoice, bool ssml, bool endPause) {
        SynthRequest request;
        request.text = std::string(runText);
        request.voice = espeakVoice.name;
        request.pitch = espeakVoice.pitch;
        request.range = espeakVoice.range;
        request.rateWpm = speakingRate(m_options.speed, voice.rateFactor);
        request.ssml = ssml;
        request.endPause = endPause;
        const Reading reading = ssml ? Reading::AsWritten : readingOf(espeakVoice.name);
        requests.push_back({std::move(request), reading});
    };

    if (m_options.ssml) {
        // Markup cannot be cut safely; espeak-ng takes the document whole, but only
        // after everything in it that is not speech has gone.
        const std::string document = prepareSsml(text, languageOfEspeakVoice(voice.native.name), ssmlTextHandlers(voice, m_reader.get()));
        if (!document.empty())
            makeRequest(document, voice.native, true, true);
    } else {
        for (std::string_view piece : splitPieces(text, m_maxTextSize)) {
            const auto runs = splitScriptRuns(piece, voice.script);
            for (size_t i = 0; i < runs.size(); ++i)
                makeRequest(runs[i].text, runs[i].foreign ? voice.foreign : voice.native, false, i + 1 == runs.size());
        }
    }

    std::lock_guard lock(m_mutex);
    for (auto& request : requests)
        m_pending.push_back(std::move(request));
    m_lastActivity = Clock::now();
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
        if (available() == 0 && busy() && !cancelled())
            m_audioReady.wait_for(lock, wait, [&] { return available() > 0 || !busy() || cancelled(); });
        const size_t count = std::min(available(), maxEngineSamples);
        const auto from = m_engineAudio.begin() + static_cast<std::ptrdiff_t>(m_readPos);
        m_taken.assign(from, from + static_cast<std::ptrdiff_t>(count));
        m_readPos += count;
        if (m_readPos == m_engineAudio.size()) {
            m_engineAudio.clear();
            m_readPos = 0;
        } else if (m_readPos > (1u << 20) && m_readPos > m_engineAudio.size() / 2) {
            m_engineAudio.erase(m_engineAudio.begin(), m_engineAudio.begin() + static_cast<std::ptrdiff_t>(m_readPos));
            m_readPos = 0;
        }
        endOfText = available() == 0 && !busy();
        audio.failed = m_failed;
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
    m_audioReady.notify_all();
}

std::optional<SynthRequest> Session::takeRequest()
{
    Pending next;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty() || cancelled())
            return std::nullopt;
        next = std::move(m_pending.front());
        m_pending.pop_front();
        m_inFlight = true;
        m_lastActivity = Clock::now();
    }
    if (next.reading != Reading::AsWritten)
        next.request.text = prepareRun(m_reader.get(), next.reading, next.request.text);
    return std::move(next.request);
}

bool Session::deliver(std::span<const int16_t> samples)
{
    if (cancelled())
        return false;
    std::lock_guard lock(m_mutex);
    m_engineAudio.insert(m_engineAudio.end(), samples.begin(), samples.end());
    m_lastActivity = Clock::now();
    m_audioReady.notify_all();
    return true;
}

void Session::requestDone(bool ok)
{
    std::lock_guard lock(m_mutex);
    if (!ok)
        m_failed = true;
    m_inFlight = false;
    m_lastActivity = Clock::now();
    m_audioReady.notify_all();
}

bool Session::hasPending() const
{
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

size_t Session::bufferedSamples() const
{
    std::lock_guard lock(m_mutex);
    return available();
}

} // namespace tavimar::msc
