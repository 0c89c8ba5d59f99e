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

// The synthesiser behind the library. Every call comes from the one engine thread.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Loads voice data; false when the engine cannot speak.
    virtual bool start() = 0;
    // False when the engine failed; an abort through the sink is not a failure.
    virtual bool synthesize(const SynthRequest& request, const SampleSink& sink) = 0;
};

} // namespace tavimar::msc
