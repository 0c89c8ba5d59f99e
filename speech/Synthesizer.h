// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "settings/SettingsPanel.h"
#include "speech/SpeechLibrary.h"
#include "speech/SynthesisMachine.h"
#include "speech/SynthesisStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavimar {

// Drives synthesis requests through the SynthesisMachine: checks a request, talks to the
// speech library, runs the collection loop (letting the window's events run between chunks,
// so it stays responsive) and feeds what happens to the machine, doing what it answers. Owns
// the life of the library's engine and the id of the session opened last. Shows nothing
// itself: every step is reported as a SynthesisStatus.
//
// Takeover: a request that passes its checks while a collection runs (from the events the
// collection lets through) replaces it. The collection returns at once, dropping its audio,
// and the request runs afresh from the event loop, with the edit box's text of that moment.
// So one collection at most is ever on the stack, however fast requests come.
class Synthesizer {
public:
    using AudioHandler = std::function<void(ByteBuffer audio)>;
    using StatusHandler = std::function<void(SynthesisStatus status)>;

    // A collection that gets no audio and no end of synthesis for this long gives up.
    static constexpr std::int64_t kCollectTimeoutMs = 10000;
    // The most audio one request keeps (about nine hours at 16000 Hz). Beyond it a text is cut
    // rather than taking all memory; it also keeps the WAV sizes far inside their 32 bits.
    static constexpr std::size_t kMaxAudioBytes = std::size_t{1} << 30;

    struct Deps {
        SpeechLibrary& library;
        SettingsPanel& settings;
        TextBox& editBox;
        EventPump& events;
        Clock& clock;
        StatusHandler report;
        AudioHandler output;
        Text engineConfig;
        std::size_t maxAudioBytes = kMaxAudioBytes;
    };

    explicit Synthesizer(Deps deps);

    // Initialises the library with the engine config; its result.
    int initialise();

    // Checks the input and the settings, then asks for synthesis: at once when nothing
    // collects, else as a takeover of the running collection.
    void StartSynthesis();

    // Ends the session opened last; 0 when none was open or ending it succeeded.
    int EndSession();

    // Makes a running collection return without touching the library again, and drops a
    // request waiting for its turn. For shutdown.
    void stopCollection();

    // Finalises the library (once). A later request initialises it again first.
    void finalise();

    bool collecting() const { return SynthesisMachine::collecting(m_machine.state()); }
    // The id of the session opened last; empty when none is open.
    const Text& sessionId() const { return m_sessionId; }

private:
    static bool onlySpaces(const Text& text);
    SynthesisAction handle(SynthesisEvent event);
    void start();
    void collect(std::size_t textBytes);
    void fail(SynthesisStatus status);

    Deps m_deps;
    SynthesisMachine m_machine;
    Text m_sessionId;
    bool m_finalised = false;
};

}  // namespace tavimar
