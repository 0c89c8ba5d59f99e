// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/EngineSettings.h"
#include "libmsc/Session.h"
#include "libmsc/SpeechEngine.h"
#include "libmsc/UserReadingsFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavimar::msc {

// The library behind the six exports: the sessions, and a pool of engines, each with its
// own thread. An idle engine takes the next piece of text from the waiting sessions in
// turn, so several sessions, and the pieces of one long text, are synthesised at once.
class SpeechService {
public:
    using EngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;

    static constexpr std::chrono::milliseconds kPollWait{5};
    static constexpr double kMaxChunkSeconds = 0.2;
    static constexpr int kMaxWorkers = 64;
    // An engine whose worker does not come up is tried again after this, then after twice as
    // long each time, up to the last: a passing fault costs an engine only for a while.
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{60000};

    // makeEngine gives each engine of the pool; settings.workers says how many.
    // reader prepares the Chinese runs of every session; null leaves them as written.
    explicit SpeechService(EngineFactory makeEngine, std::shared_ptr<const ChineseReader> reader = nullptr);
    // A pool of this one engine.
    explicit SpeechService(std::unique_ptr<SpeechEngine> engine, std::shared_ptr<const ChineseReader> reader = nullptr);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // Starts the engines and their threads; MscOk as soon as one engine is ready (the others
    // join the pool as they become ready), or MscEngineUnavailable when none can speak.
    int start(const EngineSettings& settings);
    // Ends every session and the engines. Later calls fail.
    void stop();

    struct BeginResult {
        int status = 0;
        const char* id = nullptr; // valid until the session ends
    };
    BeginResult beginSession(std::string_view params);

    int putText(std::string_view id, std::string_view bytes);

    struct AudioResult {
        const void* data = nullptr; // valid until the next call for the session
        unsigned length = 0;        // bytes
        int synthStatus = 0;
        int error = 0;
    };
    AudioResult getAudio(std::string_view id);

    int endSession(std::string_view id);

private:
    // What the service knows of one engine's thread, under m_mutex.
    struct EngineState {
        int idleWatch = -1;         // the engine's descriptor to watch while it is idle, else -1
        unsigned long long turn = 0; // counts the idle spells, so a late report is ignored
        bool lost = false;          // its watch fired while idle: recover before the next piece
        // Its worker did not come up (at start, or when recovered): it is tried again at this
        // time, without waiting for a piece, and at longer spells while it stays down.
        std::optional<std::chrono::steady_clock::time_point> retryAt;
        std::chrono::milliseconds retrySpell{0};
    };

    std::shared_ptr<Session> findSession(std::string_view id);
    // The caller of session waits for audio: when its next piece finds no idle engine, an
    // engine that waits for the caller of another session gives its piece up for it.
    void findEngineFor(const std::shared_ptr<Session>& session);
    void queueForEngine(const std::shared_ptr<Session>& session);
    void joinEngines();
    void run(SpeechEngine& engine, EngineState& state);
    void synthesizePiece(SpeechEngine& engine, Session& session, Session::Piece piece);
    // The next session with a piece for this engine; null when the service stops or the engine
    // was lost while it waited, or when its retry time has come.
    std::shared_ptr<Session> nextSession(std::unique_lock<std::mutex>& lock, EngineState& state);
    // After a start or a recovery (under the lock): whether the engine is down, and if so
    // when to try it again.
    void noteOutcome(EngineState& state, bool down);
    // Watches the idle engines' descriptors, so a worker's end is seen at once.
    void watchIdleEngines();
    void wakeWatcher();

    EngineFactory m_makeEngine;
    bool m_singleEngine = false;
    std::shared_ptr<const ChineseReader> m_reader;
    std::unique_ptr<UserReadingsFile> m_userReadings; // readings= of the init text; set by start()
    EngineSettings m_settings;
    size_t m_workers = 1;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::shared_ptr<Session>, std::less<>> m_sessions;
    std::deque<std::shared_ptr<Session>> m_ready;
    size_t m_idleEngines = 0; // engines waiting for a session with a piece for them
    size_t m_enginesDown = 0; // engines whose worker did not come up, waiting for their retry
    bool m_running = false;
    bool m_stopping = false;
    std::vector<std::unique_ptr<SpeechEngine>> m_engines;
    std::vector<std::unique_ptr<EngineState>> m_states;
    std::vector<std::thread> m_threads;
    // Engines whose start has ended, well or not, in the current start.
    size_t m_enginesReady = 0;
    size_t m_enginesFailed = 0;
    std::condition_variable m_engineStarted;
    int m_watchWake = -1; // an eventfd that makes the watcher look again
    std::thread m_watcher;
    std::atomic<Session::Clock::rep> m_engineProgress{0};
};

} // namespace tavimar::msc
