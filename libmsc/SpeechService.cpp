#include "libmsc/SpeechService.h"

#include "libmsc/MscStatus.h"
#include "libmsc/SessionOptions.h"

#include <algorithm>
#include <future>

namespace tavimar::msc {

namespace {

// Ids stay unique over the whole life of the loaded library, across init and fini.
std::atomic<unsigned long long> g_sessionCounter{0};

// The clock suffix keeps ids apart also across an unload and reload of the library.
std::string makeSessionId()
{
    return "tts" + std::to_string(++g_sessionCounter) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

} // namespace

SpeechService::SpeechService(std::unique_ptr<SpeechEngine> engine, std::shared_ptr<const ChineseReader> reader)
    : m_engine(std::move(engine))
    , m_reader(std::move(reader))
{
}

SpeechService::~SpeechService()
{
    stop();
}

int SpeechService::start(const EngineSettings& settings)
{
    std::lock_guard lock(m_mutex);
    if (m_running || m_stopping)
        return MscAlreadyInitialised;
    m_settings = settings;
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    m_thread = std::thread([this, &started] { run(started); });
    if (!result.get()) {
        m_thread.join();
        return MscEngineUnavailable;
    }
    m_running = true;
    return MscOk;
}

void SpeechService::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_running = false;
        for (auto& [id, session] : m_sessions)
            session->cancel();
        m_sessions.clear();
        m_ready.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

SpeechService::BeginResult SpeechService::beginSession(std::string_view params)
{
    const auto options = parseSessionOptions(params);
    if (!options)
        return {MscBadParams, nullptr};
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return {MscNotInitialised, nullptr};
    auto session = std::make_shared<Session>(makeSessionId(), *options, m_settings.maxTextSize, m_reader);
    if (!session->valid())
        return {MscOutOfResources, nullptr};
    const char* id = session->id().c_str();
    m_sessions.emplace(session->id(), std::move(session));
    return {MscOk, id};
}

int SpeechService::putText(std::string_view id, std::string_view bytes)
{
    const auto session = findSession(id);
    if (!session)
        return MscUnknownSession;
    session->queueText(bytes);
    queueForEngine(session);
    return MscOk;
}

SpeechService::AudioResult SpeechService::getAudio(std::string_view id)
{
    const auto session = findSession(id);
    if (!session)
        return {nullptr, 0, SynthComplete, MscUnknownSession};

    const auto maxSamples = static_cast<size_t>(session->options().sampleRate * kMaxChunkSeconds);
    const size_t bufferedBefore = session->bufferedSamples();
    const Session::Audio audio = session->takeAudio(maxSamples, kPollWait);

    // A session held back for unread audio may go on now. Passing through the engine's lock
    // first means the engine is either before its check (and sees the room) or already waiting.
    if (bufferedBefore >= kMaxBufferedSamples && session->bufferedSamples() < kMaxBufferedSamples) {
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_all();
    }

    AudioResult result;
    if (!audio.samples.empty()) {
        result.data = audio.samples.data();
        result.length = static_cast<unsigned>(audio.samples.size_bytes());
    }
    if (audio.complete) {
        result.synthStatus = SynthComplete;
        result.error = audio.failed ? MscEngineUnavailable : MscOk;
        return result;
    }
    result.synthStatus = SynthInProgress;
    if (audio.samples.empty()) {
        // The engine counts as stuck only when neither this session nor any other moved.
        const auto engineProgress = Session::Clock::time_point(Session::Clock::duration(m_engineProgress.load()));
        const auto lastProgress = std::max(audio.lastActivity, engineProgress);
        if (Session::Clock::now() - lastProgress > std::chrono::milliseconds(m_settings.timeoutMs)) {
            result.synthStatus = SynthComplete;
            result.error = MscTimeout;
        }
    }
    return result;
}

int SpeechService::endSession(std::string_view id)
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(id);
        if (it == m_sessions.end())
            return m_running ? MscUnknownSession : MscNotInitialised;
        session = std::move(it->second);
        m_sessions.erase(it);
        m_ready.erase(std::remove(m_ready.begin(), m_ready.end(), session), m_ready.end());
    }
    // A synthesis under way for it stops at the engine's next block of samples.
    session->cancel();
    return MscOk;
}

std::shared_ptr<Session> SpeechService::findSession(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second;
}

void SpeechService::queueForEngine(const std::shared_ptr<Session>& session)
{
    {
        std::lock_guard lock(m_mutex);
        if (session->queuedForEngine || session->cancelled() || !m_running)
            return;
        session->queuedForEngine = true;
        m_ready.push_back(session);
    }
    m_wake.notify_all();
}

std::shared_ptr<Session> SpeechService::nextSession(std::unique_lock<std::mutex>& lock)
{
    while (!m_stopping) {
        const auto it = std::find_if(m_ready.begin(), m_ready.end(), [](const std::shared_ptr<Session>& s) {
            return s->cancelled() || s->bufferedSamples() < kMaxBufferedSamples;
        });
        if (it != m_ready.end()) {
            auto session = *it;
            m_ready.erase(it);
            session->queuedForEngine = false;
            return session;
        }
        // Woken by new text, by a reader making room, or by the service stopping.
        m_wake.wait(lock);
    }
    return nullptr;
}

void SpeechService::run(std::promise<bool>& started)
{
    const bool ok = m_engine->start();
    started.set_value(ok);
    if (!ok)
        return;

    std::unique_lock lock(m_mutex);
    while (true) {
        const auto session = nextSession(lock);
        if (!session)
            return;
        lock.unlock();

        if (auto request = session->takeRequest()) {
            m_engineProgress = Session::Clock::now().time_since_epoch().count();
            const SampleSink sink = [&](std::span<const int16_t> samples) {
                m_engineProgress = Session::Clock::now().time_since_epoch().count();
                return session->deliver(samples);
            };
            const bool synthesised = m_engine->synthesize(*request, sink);
            session->requestDone(synthesised);
            m_engineProgress = Session::Clock::now().time_since_epoch().count();
        }

        lock.lock();
        if (session->hasPending() && !session->cancelled() && !session->queuedForEngine && !m_stopping) {
            session->queuedForEngine = true;
            m_ready.push_back(session);
        }
    }
}

} // namespace tavimar::msc
