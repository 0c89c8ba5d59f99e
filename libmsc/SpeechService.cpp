// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SpeechService.h"

#include "libmsc/MscStatus.h"
#include "libmsc/SessionOptions.h"

#include <algorithm>
#include <cerrno>
#include <future>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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

SpeechService::SpeechService(EngineFactory makeEngine, std::shared_ptr<const ChineseReader> reader)
    : m_makeEngine(std::move(makeEngine))
    , m_reader(std::move(reader))
{
}

SpeechService::SpeechService(std::unique_ptr<SpeechEngine> engine, std::shared_ptr<const ChineseReader> reader)
    : m_singleEngine(true)
    , m_reader(std::move(reader))
{
    auto shared = std::make_shared<std::unique_ptr<SpeechEngine>>(std::move(engine));
    m_makeEngine = [shared] { return std::move(*shared); };
}

SpeechService::~SpeechService()
{
    stop();
    if (m_watchWake >= 0)
        close(m_watchWake);
}

int SpeechService::start(const EngineSettings& settings)
{
    std::unique_lock lock(m_mutex);
    if (m_running || m_stopping || !m_threads.empty())
        return MscAlreadyInitialised;
    m_settings = settings;
    m_userReadings = settings.readingsFile.empty() ? nullptr : std::make_unique<UserReadingsFile>(settings.readingsFile);
    m_workers = m_singleEngine ? 1 : static_cast<size_t>(std::clamp(settings.workers, 1, kMaxWorkers));
    if (m_engines.empty()) {
        for (size_t i = 0; i < m_workers; ++i) {
            auto engine = m_makeEngine();
            if (!engine)
                return MscEngineUnavailable;
            m_engines.push_back(std::move(engine));
        }
    }
    m_states.clear();
    for (size_t i = 0; i < m_engines.size(); ++i)
        m_states.push_back(std::make_unique<EngineState>());
    m_enginesReady = 0;
    m_enginesFailed = 0;
    m_enginesDown = 0;
    if (m_watchWake < 0)
        m_watchWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Each engine starts on its own thread, all at once: a worker process belongs to the
    // thread that started it.
    for (size_t i = 0; i < m_engines.size(); ++i)
        m_threads.emplace_back([this, engine = m_engines[i].get(), state = m_states[i].get()] { run(*engine, *state); });
    if (m_watchWake >= 0)
        m_watcher = std::thread([this] { watchIdleEngines(); });
    // Ready with the first engine that is: a caller need not wait for every worker to warm
    // up, the others take pieces as they come.
    m_engineStarted.wait(lock, [&] { return m_enginesReady > 0 || m_enginesFailed == m_engines.size(); });
    if (m_enginesReady == 0) {
        m_stopping = true;
        lock.unlock();
        joinEngines();
        lock.lock();
        m_stopping = false;
        return MscEngineUnavailable;
    }
    m_running = true;
    return MscOk;
}

void SpeechService::joinEngines()
{
    m_wake.notify_all();
    wakeWatcher();
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
    if (m_watcher.joinable())
        m_watcher.join();
}

void SpeechService::wakeWatcher()
{
    if (m_watchWake < 0)
        return;
    const uint64_t one = 1;
    // Cannot fail but for a counter at its top, which wakes the watcher all the same.
    [[maybe_unused]] const auto written = write(m_watchWake, &one, sizeof one);
}

void SpeechService::watchIdleEngines()
{
    std::vector<pollfd> watches;
    std::vector<std::pair<EngineState*, unsigned long long>> watched;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        watches.assign(1, pollfd{m_watchWake, POLLIN, 0});
        watched.clear();
        for (const auto& state : m_states) {
            if (state->idleWatch >= 0 && !state->lost) {
                watches.push_back(pollfd{state->idleWatch, POLLIN, 0});
                watched.emplace_back(state.get(), state->turn);
            }
        }
        lock.unlock();
        const int ready = poll(watches.data(), watches.size(), -1);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (watches[0].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const auto got = read(m_watchWake, &count, sizeof count);
        }
        lock.lock();
        bool anyLost = false;
        for (size_t i = 1; ready > 0 && i < watches.size(); ++i) {
            auto [state, turn] = watched[i - 1];
            // Only while the same idle spell lasts: a busy engine's socket speaks, of course.
            if (watches[i].revents != 0 && state->turn == turn && state->idleWatch >= 0) {
                state->lost = true;
                anyLost = true;
            }
        }
        if (anyLost)
            m_wake.notify_all();
    }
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
    // The engines, and with them their worker processes, go with the service.
    joinEngines();
}

SpeechService::BeginResult SpeechService::beginSession(std::string_view params)
{
    const auto options = parseSessionOptions(params);
    if (!options)
        return {MscBadParams, nullptr};
    // The readings file as it stands now: an edit is heard from the next session on. Read
    // outside the lock, so engines go on meanwhile; set once by start(), before any session.
    auto userReadings = m_userReadings ? m_userReadings->current() : nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return {MscNotInitialised, nullptr};
    auto session = std::make_shared<Session>(makeSessionId(), *options, m_settings.maxTextSize, m_reader, m_workers,
        std::move(userReadings));
    if (!session->valid())
        return {MscOutOfResources, nullptr};
    // An engine waiting for the second piece may take it now.
    session->onFirstAudio([this] {
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_all();
    });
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
    const Session::Audio audio = session->takeAudio(maxSamples, kPollWait);

    // A session held back for pieces waiting to be read may go on now. Passing through the
    // service's lock first means an engine is either before its check (and sees the room)
    // or already waiting.
    if (audio.freedSlot) {
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_all();
    }

    if (!audio.complete && audio.samples.empty())
        findEngineFor(session);

    AudioResult result;
    if (!audio.samples.empty()) {
        result.data = audio.samples.data();
        result.length = static_cast<unsigned>(audio.samples.size_bytes());
    }
    if (audio.complete) {
        result.synthStatus = SynthComplete;
        result.error = audio.crashed ? MscEngineFailed : audio.failed ? MscEngineUnavailable : MscOk;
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

void SpeechService::findEngineFor(const std::shared_ptr<Session>& session)
{
    std::lock_guard lock(m_mutex);
    if (m_idleEngines > 0 || !session->canTakePiece())
        return;
    // Every engine is busy, maybe each waiting for a caller that reads another session first
    // (a caller that keeps several texts begun reads the oldest): one of them gives its piece
    // up and speaks for this caller, who would otherwise wait for ever.
    for (const auto& [id, other] : m_sessions) {
        if (other != session && other->askToGiveUp()) {
            session->wanted = true;
            return;
        }
    }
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

void SpeechService::noteOutcome(EngineState& state, bool down)
{
    if (down == state.retryAt.has_value()) {
        if (down) {
            state.retrySpell = std::min(2 * state.retrySpell, kLongestRetry);
            state.retryAt = std::chrono::steady_clock::now() + state.retrySpell;
        }
        return;
    }
    if (down) {
        ++m_enginesDown;
        state.retrySpell = kFirstRetry;
        state.retryAt = std::chrono::steady_clock::now() + kFirstRetry;
    } else {
        --m_enginesDown;
        state.retryAt.reset();
    }
}

std::shared_ptr<Session> SpeechService::nextSession(std::unique_lock<std::mutex>& lock, EngineState& state)
{
    while (!m_stopping && !state.lost) {
        // A down engine leaves the sessions to those that are up; when none is, it takes them
        // and tries its worker again at the piece, so a caller is answered, if with an error.
        if (state.retryAt && m_enginesDown < m_engines.size()) {
            if (m_wake.wait_until(lock, *state.retryAt) == std::cv_status::timeout)
                return nullptr;
            continue;
        }
        std::erase_if(m_ready, [](const std::shared_ptr<Session>& s) {
            if (s->cancelled() || !s->hasPending()) {
                s->queuedForEngine = false;
                return true;
            }
            return false;
        });
        // A session whose caller asked an engine to give up its piece comes first.
        auto it = std::find_if(m_ready.begin(), m_ready.end(), [](const std::shared_ptr<Session>& s) {
            return s->wanted && s->canTakePiece();
        });
        if (it == m_ready.end()) {
            it = std::find_if(m_ready.begin(), m_ready.end(), [](const std::shared_ptr<Session>& s) {
                return s->canTakePiece();
            });
        }
        if (it != m_ready.end()) {
            auto session = *it;
            m_ready.erase(it);
            session->queuedForEngine = false;
            session->wanted = false;
            return session;
        }
        // Woken by new text, by a reader making room, by the engine's watch or by the service
        // stopping; a down engine also when it is time to try its worker again.
        ++m_idleEngines;
        const bool retryDue = state.retryAt && m_wake.wait_until(lock, *state.retryAt) == std::cv_status::timeout;
        if (!state.retryAt)
            m_wake.wait(lock);
        --m_idleEngines;
        if (retryDue)
            return nullptr;
    }
    return nullptr;
}

void SpeechService::run(SpeechEngine& engine, EngineState& state)
{
    const bool ok = engine.start();
    std::unique_lock lock(m_mutex);
    ++(ok ? m_enginesReady : m_enginesFailed);
    m_engineStarted.notify_all();
    // One that did not come up (its worker killed as it started, memory short for a moment)
    // is tried again in a while rather than lost until the library ends. When none came up
    // the service does not start, and this thread ends with it.
    noteOutcome(state, !ok);
    while (!m_stopping) {
        const bool retryDue = state.retryAt && std::chrono::steady_clock::now() >= *state.retryAt;
        if (state.lost || retryDue) {
            // Its worker ended while idle: a fresh one now, and the dead one reaped, not in
            // front of the next text.
            state.lost = false;
            lock.unlock();
            engine.recover();
            const bool down = engine.lostWhileIdle();
            lock.lock();
            noteOutcome(state, down);
        }
        state.idleWatch = engine.idleWatch();
        ++state.turn;
        wakeWatcher();
        const auto session = nextSession(lock, state);
        state.idleWatch = -1;
        ++state.turn;
        if (m_stopping)
            return;
        if (!session)
            continue; // lost while idle, or time to try a worker again
        auto piece = session->takePiece();
        // Its next piece may go to another engine at once, behind the sessions waiting.
        if (session->hasPending() && !session->queuedForEngine) {
            session->queuedForEngine = true;
            m_ready.push_back(session);
            m_wake.notify_one();
        }
        lock.unlock();
        if (piece) {
            // A worker that ended a moment ago, before its watch was seen, is replaced first.
            if (engine.lostWhileIdle())
                engine.recover();
            synthesizePiece(engine, *session, std::move(*piece));
        }
        // A worker that could not be brought back for the piece is tried again in a while.
        const bool down = engine.lostWhileIdle();
        lock.lock();
        noteOutcome(state, down);
        // Sessions take turns: the one just served goes behind those that waited meanwhile.
        const auto it = std::find(m_ready.begin(), m_ready.end(), session);
        if (it != m_ready.end()) {
            m_ready.erase(it);
            m_ready.push_back(session);
        } else if (session->hasPending() && !session->cancelled()) {
            // A piece given up waits there for its caller to make room.
            session->queuedForEngine = true;
            m_ready.push_back(session);
        }
        // The piece's slot may now let the session take another.
        m_wake.notify_all();
    }
}

void SpeechService::synthesizePiece(SpeechEngine& engine, Session& session, Session::Piece piece)
{
    const auto noteProgress = [this] { m_engineProgress = Session::Clock::now().time_since_epoch().count(); };
    noteProgress();
    // The front end runs once, so a second try speaks exactly the same requests.
    std::vector<SynthRequest> requests;
    requests.reserve(piece.runs.size());
    for (auto& run : piece.runs) {
        if (session.cancelled())
            break;
        requests.push_back(session.prepare(std::move(run)));
    }
    // Samples of this piece the session has taken, over both tries: a piece's audio is the same
    // bytes however often it is spoken, so a second try passes over what the first delivered.
    size_t delivered = piece.delivered;
    bool gaveUp = false;
    SynthOutcome outcome = SynthOutcome::Done;
    for (int attempt = 0; attempt < 2 && !gaveUp; ++attempt) {
        size_t produced = 0;
        const SampleSink sink = [&](std::span<const int16_t> samples) {
            noteProgress();
            const size_t skip = std::min(samples.size(), delivered > produced ? delivered - produced : 0);
            produced += samples.size();
            if (skip == samples.size())
                return !session.cancelled();
            const Session::Delivery delivery = session.deliver(piece.seq, samples.subspan(skip));
            if (delivery != Session::Delivery::Taken) {
                gaveUp = delivery == Session::Delivery::GiveUp;
                return false;
            }
            delivered += samples.size() - skip;
            return true;
        };
        outcome = SynthOutcome::Done;
        for (const auto& request : requests) {
            if (session.cancelled() || gaveUp)
                break;
            const SynthOutcome ran = engine.synthesize(request, sink);
            if (ran == SynthOutcome::Crashed) {
                outcome = ran;
                break;
            }
            if (ran == SynthOutcome::Failed)
                outcome = ran;
        }
        if (outcome != SynthOutcome::Crashed && engine.finishPiece() == SynthOutcome::Crashed)
            outcome = SynthOutcome::Crashed;
        if (gaveUp) {
            // Spoken again later from its start, from the same requests, passing over what the
            // session holds already.
            if (outcome == SynthOutcome::Crashed)
                engine.recover();
            piece.delivered = delivered;
            piece.runs.clear();
            for (auto& request : requests)
                piece.runs.push_back(Session::Run{std::move(request), Reading::AsWritten});
            session.putBack(std::move(piece));
            noteProgress();
            return;
        }
        if (outcome != SynthOutcome::Crashed)
            break;
        // A new worker now: for the second try, or else before the next text.
        engine.recover();
        noteProgress();
        if (session.cancelled())
            break;
    }
    session.pieceDone(piece.seq, outcome);
    noteProgress();
}

} // namespace tavimar::msc
