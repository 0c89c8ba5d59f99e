// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavimar {

// The life of synthesis requests as the collection loop sees it. One collection at most is
// ever on the stack: it runs in Collecting, Replaced or Stopping, and a new one starts only
// from Idle or Queued.
enum class SynthesisState {
    Idle,        // nothing collecting, nothing waiting
    Collecting,  // a collection runs and lets the window's events run between chunks
    Replaced,    // a newer request came while it ran: the collection returns at its next turn, dropping its audio
    Queued,      // the replaced collection has returned; the newer request waits for the event loop
    Stopping,    // shutdown came while it ran: the collection returns at its next turn, dropping its audio
};

enum class SynthesisEvent {
    Request,   // a request passed its checks
    Chunk,     // the collection took a chunk of audio and the window's events have run
    Done,      // the synthesis is complete, or the audio reached its cap
    Error,     // the session could not be started, the library reported an error, or the time-out ran out
    Takeover,  // the event loop runs the queued request
    Close,     // the program is shutting down
};

// What the driver does after a transition. Audio is dropped wherever a collection returns
// without Output.
enum class SynthesisAction {
    None,
    Start,          // open a session (ending the previous one), send the text and collect
    Poll,           // ask the library for the next chunk
    Output,         // hand the collected audio on
    Queue,          // have the event loop deliver a Takeover, now that the collection has returned
    Rerun,          // run the request again, checks and all, with the edit box's text of this moment
    ReportStopped,  // say that the synthesis did not finish, so the status does not stay busy
};

// A pure transition table: no library, no window, no event loop.
class SynthesisMachine {
public:
    SynthesisState state() const { return m_state; }

    // Moves to the next state and says what the driver does about it.
    SynthesisAction handle(SynthesisEvent event);

    // Whether a collection is on the stack in this state.
    static bool collecting(SynthesisState state);

private:
    SynthesisState m_state = SynthesisState::Idle;
};

}  // namespace tavimar
