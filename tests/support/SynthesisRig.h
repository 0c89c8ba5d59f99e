// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A synthesis request wired to in-memory fakes: the settings panel, the speech library and
// every control it touches, with its statuses shown on `status` as the window shows them. The
// option lists start empty; the audio it outputs is kept.

#include "tests/support/FakeSpeechLibrary.h"
#include "tests/support/Fakes.h"
#include "tests/support/SettingsFixture.h"
#include "speech/SynthesisStatusLine.h"
#include "speech/Synthesizer.h"

#include <string>
#include <vector>

namespace tavimar::test {

struct SynthesisRig {
    FakePanel panel;
    FakeSpeechLibrary lib;
    FakeTextBox edit;
    FakeTextLine status;
    FakeEventPump pump;
    FakeClock clock;
    FakeFatalError fatal;
    SynthesisStatusLine statusLine{status, fatal};
    std::vector<std::string> outputs;
    Synthesizer synth;

    explicit SynthesisRig(std::size_t maxAudioBytes = Synthesizer::kMaxAudioBytes)
        : synth({lib, panel.panel, edit, pump, clock, [this](SynthesisStatus s) { statusLine.show(s); },
                 [this](const ByteBuffer& a) { outputs.emplace_back(a.begin(), a.end()); }, "cfg", maxAudioBytes})
    {
    }
    SynthesisRig(const SynthesisRig&) = delete;
    SynthesisRig& operator=(const SynthesisRig&) = delete;
};

}  // namespace tavimar::test
