#pragma once

#include "platform/Controls.h"
#include "platform/ProgramGlobals.h"
#include "settings/SettingsPanel.h"
#include "speech/SpeechLibrary.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavimar {

// One synthesis request at a time, from the edit box to the collected audio, and the life of
// the speech library's engine and sessions.
class Synthesizer {
public:
    using AudioHandler = std::function<void(ByteBuffer audio)>;

    // A collection that gets no audio and no end of synthesis for this long gives up.
    static constexpr std::int64_t kCollectTimeoutMs = 10000;
    // The most audio one request keeps (about nine hours at 16000 Hz). Beyond it a text is cut
    // rather than taking all memory; it also keeps the WAV sizes far inside their 32 bits.
    static constexpr std::size_t kMaxAudioBytes = std::size_t{1} << 30;

    struct Deps {
        SpeechLibrary& library;
        ProgramGlobals& globals;
        SettingsPanel& settings;
        TextBox& editBox;
        TextLine& status;
        EventPump& events;
        Clock& clock;
        FatalError& fatal;
        AudioHandler output;
        Text engineConfig;
        std::size_t maxAudioBytes = kMaxAudioBytes;
    };

    explicit Synthesizer(Deps deps);

    // Initialises the library with the engine config; its result.
    int initialise();

    // Checks the input and the settings, ends the previous session, opens a new one, sends the
    // text and collects the audio, which goes to the output handler. Asked while a collection
    // runs (from the events it lets through), a request that passes its checks replaces that
    // collection: the collection returns at once, dropping its audio, and the request starts
    // afresh from the event loop, with the edit box's text of that moment. So one collection at
    // most is ever on the stack, however fast requests come.
    void StartSynthesis();

    // Ends the session opened last; 0 when none was open or ending it succeeded.
    int EndSession();

    // Makes a running collection return without touching the library again, and drops a
    // request waiting for it to return. For shutdown.
    void stopCollection();

    // Finalises the library (once). A later request initialises it again first.
    void finalise();

    bool collecting() const { return m_collectingDepth > 0; }

private:
    static bool onlySpaces(const Text& text);
    void request();
    void collect(std::uint64_t generation);
    void runWaitingRequest();

    Deps m_deps;
    std::uint64_t m_generation = 0;
    int m_collectingDepth = 0;
    bool m_finalised = false;
    // A request that replaced the running collection, waiting for it to return.
    bool m_requestWaiting = false;
    // Whether that wait is already queued on the event loop.
    bool m_requestQueued = false;
    // Set when shutdown stopped the running collection rather than a newer request.
    bool m_stopped = false;
};

}  // namespace tavimar
