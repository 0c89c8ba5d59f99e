#pragma once

// A synthesis request wired to in-memory fakes: the settings panel, the speech library and
// every control it touches. The option lists start empty; the audio it outputs is kept.

#include "tests/support/FakeSpeechLibrary.h"
#include "tests/support/Fakes.h"
#include "platform/ProgramGlobals.h"
#include "tests/support/SettingsFixture.h"
#include "speech/Synthesizer.h"

#include <string>
#include <vector>

namespace tavimar::test {

struct SynthesisRig {
    FakePanel panel;
    FakeSpeechLibrary lib;
    ProgramGlobals globals;
    FakeTextBox edit;
    FakeTextLine status;
    FakeEventPump pump;
    FakeClock clock;
    FakeFatalError fatal;
    std::vector<std::string> outputs;
    Synthesizer synth;

    explicit SynthesisRig(std::size_t maxAudioBytes = Synthesizer::kMaxAudioBytes)
        : synth({lib, globals, panel.panel, edit, status, pump, clock, fatal,
                 [this](const ByteBuffer& a) { outputs.emplace_back(a.begin(), a.end()); }, "cfg", maxAudioBytes})
    {
    }
    SynthesisRig(const SynthesisRig&) = delete;
    SynthesisRig& operator=(const SynthesisRig&) = delete;
};

}  // namespace tavimar::test
