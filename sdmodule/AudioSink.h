// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace tavimar::sdmodule {

// Whether the speaker should give up what it is doing (checked often, from its thread).
using Cancelled = std::function<bool()>;

// Where the speaker's audio goes: straight to the sound server, or to Speech Dispatcher.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Queues 16-bit mono samples at kSampleRate; may wait while the device is full. False when
    // cancelled meanwhile or the audio could not be played. Also gives the sink a moment to
    // report marks whose audio has been heard (no samples: only that).
    virtual bool play(std::span<const int16_t> samples, const Cancelled& cancelled) = 0;
    // Calls `reached` (on the caller's thread, from play or waitPlayed) once everything queued
    // so far has been heard; never after an interrupt.
    virtual void mark(std::function<void()> reached) = 0;
    // Returns once everything queued so far has been heard (or at once when the sink cannot
    // tell, because someone else plays it), or when cancelled.
    virtual void waitPlayed(const Cancelled& cancelled) = 0;
    // From any thread: drops what is queued and wakes the speaker's waits.
    virtual void interrupt() = 0;
};

} // namespace tavimar::sdmodule
