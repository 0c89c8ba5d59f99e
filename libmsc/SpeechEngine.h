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
    Crashed, // the engine died or stopped answering; a fresh one takes the next piece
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
    // Called after a piece the engine crashed on: brings it back before it is needed.
    virtual void recover() {}
};

} // namespace tavimar::msc
