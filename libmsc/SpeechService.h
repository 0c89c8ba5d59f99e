#pragma once

#include "libmsc/EngineSettings.h"
#include "libmsc/Session.h"
#include "libmsc/SpeechEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tavimar::msc {

// The library behind the six exports: the sessions, and the one engine thread that
// runs every synthesis, taking one request from each waiting session in turn.
class SpeechService {
public:
    static constexpr std::chrono::milliseconds kPollWait{5};
    static constexpr double kMaxChunkSeconds = 0.2;
    // The engine runs far ahead of real time; past this much unread audio it lets a
    // session wait, so a book-length text does not fill the memory.
    static constexpr size_t kMaxBufferedSamples = 60 * AudioPipeline::kEngineRate;

    // reader prepares the Chinese runs of every session; null leaves them as written.
    explicit SpeechService(std::unique_ptr<SpeechEngine> engine, std::shared_ptr<const ChineseReader> reader = nullptr);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // Starts the engine thread; MscOk, or MscEngineUnavailable when the engine cannot speak.
    int start(const EngineSettings& settings);
    // Ends every session and the engine thread. Later calls fail.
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
    std::shared_ptr<Session> findSession(std::string_view id);
    void queueForEngine(const std::shared_ptr<Session>& session);
    void run(std::promise<bool>& started);
    std::shared_ptr<Session> nextSession(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<SpeechEngine> m_engine;
    std::shared_ptr<const ChineseReader> m_reader;
    EngineSettings m_settings;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::shared_ptr<Session>, std::less<>> m_sessions;
    std::deque<std::shared_ptr<Session>> m_ready;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
    std::atomic<Session::Clock::rep> m_engineProgress{0};
};

} // namespace tavimar::msc
