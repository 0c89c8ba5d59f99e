#pragma once

#include "libmsc/AudioPipeline.h"
#include "libmsc/ChineseReader.h"
#include "libmsc/SessionOptions.h"
#include "libmsc/SpeechEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::msc {

// One synthesis session: the requests waiting for the engine and the audio waiting for
// the caller. The caller's thread queues text and takes audio; the engine thread takes
// requests and delivers samples. The engine only stores its samples: volume, filtering
// and resampling happen on the caller's thread as the audio is handed out, so the two
// threads share the work instead of the engine doing all of it.
class Session {
public:
    using Clock = std::chrono::steady_clock;

    // reader turns Chinese runs into what the voices read; null leaves every run as written.
    Session(std::string id, const SessionOptions& options, int maxTextSize,
        std::shared_ptr<const ChineseReader> reader = nullptr);

    const std::string& id() const { return m_id; }
    const SessionOptions& options() const { return m_options; }
    bool valid() const { return m_pipeline.valid(); }

    // Caller side.
    void queueText(std::string_view bytes);

    struct Audio {
        std::span<const int16_t> samples; // at the output rate, valid until the next takeAudio
        bool complete = false;             // nothing more will come
        bool failed = false;               // the engine failed on some of the text
        Clock::time_point lastActivity;
    };
    // At most maxSamples output samples; waits up to wait when none is ready but more is coming.
    Audio takeAudio(size_t maxSamples, std::chrono::milliseconds wait);

    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // Engine side.
    std::optional<SynthRequest> takeRequest();
    bool deliver(std::span<const int16_t> samples); // false once cancelled
    void requestDone(bool ok);
    bool hasPending() const;
    // Engine samples not yet handed out.
    size_t bufferedSamples() const;

    // Guarded by the owning service's lock: whether the session waits in its ready list.
    bool queuedForEngine = false;

private:
    bool busy() const { return !m_pending.empty() || m_inFlight; }
    size_t available() const { return m_engineAudio.size() - m_readPos; }

    const std::string m_id;
    const SessionOptions m_options;
    const size_t m_maxTextSize;

    mutable std::mutex m_mutex;
    std::condition_variable m_audioReady;
    // A run waiting for the engine and what its voice needs: the reading is made when the
    // engine takes it, on the engine thread, so queueing a long text stays quick.
    struct Pending {
        SynthRequest request;
        Reading reading = Reading::AsWritten;
    };
    std::shared_ptr<const ChineseReader> m_reader;
    std::deque<Pending> m_pending;
    bool m_inFlight = false;
    bool m_failed = false;
    std::vector<int16_t> m_engineAudio; // at the engine's rate
    size_t m_readPos = 0;
    Clock::time_point m_lastActivity;
    std::atomic<bool> m_cancelled{false};

    // Held by the one reader that converts and hands out audio.
    std::mutex m_readerMutex;
    AudioPipeline m_pipeline;
    bool m_pipelineHoldsAudio = false;
    std::vector<int16_t> m_taken;
    std::vector<int16_t> m_handedOut;
};

} // namespace tavimar::msc
