// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/AudioSink.h"
#include "sdmodule/MessagePieces.h"
#include "sdmodule/PieceSynthesizer.h"
#include "sdmodule/ProtocolWriter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavimar::sdmodule {

// One message as it will be spoken.
struct SpeechJob {
    std::string params;               // the library's session parameters for SSML
    std::string textParams;           // and for plain text
    std::vector<MessagePiece> pieces; // in order
    std::string icon;                 // a sound icon for Speech Dispatcher to play instead
};

// Speaks messages on its own thread, one at a time, and reports what happens as events:
// BEGIN just before the first audio, an index mark once the audio up to its place has been
// heard, then END, STOP (stopped, or the synthesis failed) or PAUSE (at the first mark heard
// after a pause was asked for; nothing after it is heard). A message with nothing to say
// still lasts a moment of silence, so that its events never overtake the server's answer that
// queued it (a client that learns the message's number from that answer would miss them).
class Speaker {
public:
    using Log = std::function<void(const std::string&)>;

    Speaker(PieceSynthesizer& synthesizer, AudioSink& sink, ProtocolWriter& writer, Log log = {});
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // A message still being spoken is stopped first.
    void speak(SpeechJob job);
    // Both return at once; the message ends on the speaker's thread.
    void stop();
    void pause();

    // True while a message is queued or being spoken (for tests and QUIT).
    bool busy() const;

private:
    enum class Outcome { End, Stop, Pause };

    void run();
    Outcome speakJob(const SpeechJob& job, uint64_t id, bool& begun);
    // Plays a piece's audio, made whole beforehand, from `sent` on, with its marks at their places.
    bool playWithMarks(const MessagePiece& piece, std::span<const int16_t> audio, size_t sent, const Cancelled& cancelled,
        const std::function<void()>& begin, const std::function<void(const std::string&)>& setMark);
    bool cancelled(uint64_t id) const;
    bool pauseAsked(uint64_t id) const;
    // Drops what the sink holds of the message being spoken, if one is: called with m_mutex
    // held, so the next message cannot have begun.
    void interruptCurrent();

    PieceSynthesizer& m_synthesizer;
    AudioSink& m_sink;
    ProtocolWriter& m_writer;
    Log m_log;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<uint64_t, SpeechJob>> m_jobs;
    // Jobs up to these ids are stopped or to pause; ids only grow, so a STOP that comes before
    // its job has started still reaches it.
    uint64_t m_lastId = 0;
    uint64_t m_stopUpTo = 0;
    uint64_t m_pauseUpTo = 0;
    uint64_t m_current = 0; // the job being spoken, 0 for none
    bool m_pausedAtMark = false; // the current job reached a mark after a pause was asked
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace tavimar::sdmodule
