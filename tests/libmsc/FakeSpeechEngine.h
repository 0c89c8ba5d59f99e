// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SpeechEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavimar::msc::test {

// Speaks a 440 Hz tone, samplesPerByte samples for each byte of text, in blocks the size
// espeak-ng uses. It can be held at the start of a synthesis, and slowed down, to show
// what the service does with a stuck or a long-running engine.
class FakeSpeechEngine : public SpeechEngine {
public:
    static constexpr size_t kBlock = 1081;

    bool startResult = true;
    size_t samplesPerByte = 2000;
    std::chrono::microseconds blockDelay{0};
    SynthOutcome outcome = SynthOutcome::Done; // how every synthesis ends
    // The next `crashes` syntheses die after this many blocks, as a killed worker would.
    std::atomic<int> crashes{0};
    size_t crashAfterBlocks = 2;
    // Every synthesis of a text holding this dies after crashAfterBlocks blocks, however often.
    std::string crashOn;
    // start() waits until released, when set before the service starts.
    bool holdStart = false;
    std::atomic<int> recoveries{0};
    // A failed start leaves the engine without its worker until recovered; the first
    // `failedRecoveries` tries do not bring it back.
    std::atomic<bool> workerDown{false};
    std::atomic<int> failedRecoveries{0};

    bool start() override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !holdStart; });
        workerDown = !startResult;
        return startResult;
    }
    void releaseStart()
    {
        std::lock_guard lock(m_mutex);
        holdStart = false;
        m_changed.notify_all();
    }
    void recover() override
    {
        ++recoveries;
        if (failedRecoveries > 0)
            --failedRecoveries;
        else
            workerDown = false;
    }
    bool lostWhileIdle() override { return workerDown; }

    SynthOutcome synthesize(const SynthRequest& request, const SampleSink& sink) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_requests.push_back(request);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held; });
        }
        const size_t total = request.text.size() * samplesPerByte;
        std::vector<int16_t> block;
        const bool crashOnText = !crashOn.empty() && request.text.find(crashOn) != std::string::npos;
        const bool crash = crashOnText || crashes.load() > 0;
        if (crash && !crashOnText)
            --crashes;
        for (size_t done = 0; done < total; done += kBlock) {
            if (crash && done / kBlock == crashAfterBlocks)
                return SynthOutcome::Crashed;
            block.clear();
            for (size_t i = done; i < std::min(total, done + kBlock); ++i)
                block.push_back(static_cast<int16_t>(16000 * std::sin(2 * 3.14159265 * 440 * i / 22050.0)));
            if (blockDelay.count())
                std::this_thread::sleep_for(blockDelay);
            const bool taken = sink(block);
            if (taken)
                m_delivered += block.size();
            if (!taken) {
                std::lock_guard lock(m_mutex);
                ++m_aborts;
                m_changed.notify_all();
                return SynthOutcome::Done;
            }
        }
        return outcome;
    }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

    // Samples the sink has taken, over all syntheses.
    size_t deliveredSamples() const { return m_delivered.load(); }

    std::vector<SynthRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Waits, bounded, until the engine has seen n requests.
    bool waitForRequests(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_requests.size() >= n; });
    }

    // Waits, bounded, until a synthesis has been stopped through its sink.
    bool waitForAbort()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_aborts > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SynthRequest> m_requests;
    bool m_held = false;
    int m_aborts = 0;
    std::atomic<size_t> m_delivered{0};
};

} // namespace tavimar::msc::test
