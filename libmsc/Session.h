// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::msc {

// One synthesis session: the pieces of text waiting for an engine and the audio waiting for
// the caller. The caller's thread queues text and takes audio; engine threads take pieces,
// several at once for a long text, and deliver their samples. Each piece's audio waits in
// its own slot and is handed out strictly in the order of the text. The engines only store
// samples: volume, filtering and resampling happen on the caller's thread as the audio is
// handed out, so the caller's thread shares the work.
class Session {
public:
    using Clock = std::chrono::steady_clock;

    // Engine samples a session holds that the caller has not taken, over all its slots.
    // An engine whose slot is full waits for the caller.
    static constexpr size_t kMaxBufferedSamples = size_t{1} << 21;
    // Long texts are cut at sentence ends into pieces of at most this many bytes (or
    // max_text_size if smaller), whatever the number of engines, so the audio of a piece is
    // the same however many engines share the text, and fits its slot.
    static constexpr size_t kPieceBytes = 512;

    // A run of text in one voice, and the reading its voice needs.
    struct Run {
        SynthRequest request;
        Reading reading = Reading::AsWritten;
    };
    // The runs of one piece, synthesised one after another by one engine.
    struct Piece {
        uint64_t seq = 0;
        std::vector<Run> runs;
        // Samples of it the session already holds, from a go that gave its engine up: the piece
        // gives the same samples however often it is spoken, so the next go passes over them.
        size_t delivered = 0;
    };

    // reader turns Chinese runs into what the voices read; null leaves every run as written.
    // maxInFlight: how many engines may work on the session's pieces at once. userReadings:
    // the user's readings in force when the session began, may be null.
    Session(std::string id, const SessionOptions& options, int maxTextSize,
        std::shared_ptr<const ChineseReader> reader = nullptr, size_t maxInFlight = 1,
        std::shared_ptr<const frontend::UserReadings> userReadings = nullptr);

    const std::string& id() const { return m_id; }
    const SessionOptions& options() const { return m_options; }
    bool valid() const { return m_pipeline.valid(); }

    // Caller side.
    void queueText(std::string_view bytes);

    struct Audio {
        std::span<const int16_t> samples; // at the output rate, valid until the next takeAudio
        bool complete = false;             // nothing more will come
        bool failed = false;               // the engine refused some of the text
        bool crashed = false;              // an engine died on the text; the rest is dropped
        bool freedSlot = false;            // a piece's slot was emptied: an engine may take more
        Clock::time_point lastActivity;
    };
    // At most maxSamples output samples; waits up to wait when none is ready but more is coming.
    Audio takeAudio(size_t maxSamples, std::chrono::milliseconds wait);

    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // Engine side.
    bool canTakePiece() const;
    std::optional<Piece> takePiece();
    // The text its voice reads; runs the front end, so it is called outside any lock.
    SynthRequest prepare(Run run) const;
    enum class Delivery {
        Taken,
        Stopped, // the session is cancelled or crashed
        GiveUp,  // the slot is full and another session needs the engine: put the piece back
    };
    // Waits while the piece's slot is full, until the caller makes room or the engine is
    // asked for elsewhere.
    Delivery deliver(uint64_t seq, std::span<const int16_t> samples);
    void pieceDone(uint64_t seq, SynthOutcome outcome);
    // A piece whose engine gave it up; it is taken again once its slot has room.
    void putBack(Piece piece);
    bool hasPending() const;
    // Asks an engine that waits for room in this session to give its piece up; false when
    // none waits.
    bool askToGiveUp();

    // Called on an engine thread, outside the session's lock, when the text's first audio
    // comes: the second piece waits for it. Set before the session is shared.
    void onFirstAudio(std::function<void()> callback) { m_firstAudio = std::move(callback); }

    // Guarded by the owning service's lock: whether the session waits in its ready list, and
    // whether its caller waits for audio that no engine is free to make.
    bool queuedForEngine = false;
    bool wanted = false;

private:
    struct Slot {
        std::vector<int16_t> samples; // at the engine's rate
        size_t readPos = 0;
        bool started = false; // some audio came
        bool done = false;
        bool crashed = false;
        size_t available() const { return samples.size() - readPos; }
    };

    bool stopped() const { return m_cancelled.load() || m_crashed; }
    bool busy() const { return !m_pending.empty() || !m_slots.empty(); }
    Slot* slotOf(uint64_t seq);
    bool hasRoom(uint64_t seq) const;
    // Drops the finished and emptied slots at the head; true when one went.
    bool dropFinishedHead();

    const std::string m_id;
    const SessionOptions m_options;
    const size_t m_pieceBytes;
    const size_t m_maxInFlight;
    const size_t m_slotCapacity;
    std::shared_ptr<const ChineseReader> m_reader;
    std::shared_ptr<const frontend::UserReadings> m_userReadings;
    std::function<void()> m_firstAudio;

    mutable std::mutex m_mutex;
    std::condition_variable m_audioReady;
    std::condition_variable m_roomMade;
    std::deque<std::vector<Run>> m_pending;
    std::deque<Piece> m_putBack; // in the order of the text
    size_t m_waitingForRoom = 0;  // engines waiting in deliver()
    bool m_giveUpAsked = false;
    std::deque<Slot> m_slots; // m_slots[i] holds piece m_headSeq + i
    uint64_t m_headSeq = 0;
    uint64_t m_nextSeq = 0;
    bool m_failed = false;
    bool m_crashed = false;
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
