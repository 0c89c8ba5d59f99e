// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/AudioSink.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavimar::say {

// Hands the audio to another sink on a thread of its own, so encoding (Opus is costly) runs
// beside the synthesis instead of after it. At most kMaxQueued bytes wait; write blocks
// beyond that, so memory stays bounded whatever the length of the text.
class EncoderThread : public AudioSink {
public:
    // About a minute of 16 kHz audio: room enough to even out the encoder's pace, and no more
    // memory than that held while the encoder is behind.
    static constexpr std::size_t kMaxQueued = 2u << 20;

    explicit EncoderThread(std::unique_ptr<AudioSink> inner);
    ~EncoderThread() override; // stops the thread; what was not finished is dropped with the inner sink

    bool write(const std::uint8_t* pcm, std::size_t bytes, std::string* error) override;
    bool finish(std::string* error) override; // everything written has gone to the inner sink, which is finished

private:
    void run();

    std::unique_ptr<AudioSink> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_queue;
    std::size_t m_queued = 0;
    bool m_closing = false;
    bool m_failed = false;
    std::string m_error;
    std::thread m_thread;
};

} // namespace tavimar::say
