// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tavimar::msc {

// One call of the synthesiser: a run of text in one voice.
struct SynthRequest {
    std::string text; // UTF-8
    std::string voice;
    int pitch = 50;
    int range = 50;
    int rateWpm = 175;
    bool ssml = false;
    bool endPause = false; // a sentence-end pause after the text
};

// Receives 22050 Hz mono samples; returning false stops the synthesis.
using SampleSink = std::function<bool(std::span<const int16_t>)>;

// How a synthesis ended. An abort through the sink counts as Done.
enum class SynthOutcome {
    Done,
    Failed,  // the engine refused the text; it can go on with the next one
    Crashed, // the engine died or stopped answering; the piece is tried once more on a fresh one
};

// The synthesiser behind the library. Each engine is used by one thread at a time.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Loads voice data; false when the engine cannot speak.
    virtual bool start() = 0;
    virtual SynthOutcome synthesize(const SynthRequest& request, const SampleSink& sink) = 0;
    // Called after the last run of a piece of text: the next piece starts from a clean
    // state, so its audio never depends on what was synthesised before.
    virtual SynthOutcome finishPiece() { return SynthOutcome::Done; }
    // Called after a piece the engine crashed on, or when it was lost while idle: brings it
    // back before it is needed.
    virtual void recover() {}
    // While the engine is idle: a descriptor that becomes readable or hangs up when the engine
    // is lost (its worker ended), so it can be recovered at once; -1 when there is none.
    virtual int idleWatch() const { return -1; }
    // Whether the idle engine has been lost and needs recover() before its next piece.
    virtual bool lostWhileIdle() { return false; }
};

} // namespace tavimar::msc
