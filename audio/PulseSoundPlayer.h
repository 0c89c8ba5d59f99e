// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/System.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace tavimar {

// Plays WAV images through the sound server, one stream and one worker thread per image, so
// sounds overlap and the server mixes them.
//
// A sound server that is gone, restarting or frozen loses nothing at once: a sound that cannot
// reach the server, or loses it while it plays, waits in line. The sounds in line are tried in
// the order they were given, one at a time, each as soon as the server answers again (a sound
// cut off is played again from its start, a long one from shortly before where it was cut).
// While the line is not empty, new sounds join it behind the others. A sound dropped because
// the server stayed silent for `maxWait` since it was given (or cut off), or because more than
// `maxWaitingBytes` of sound waited behind it, or that cannot be played at all, is told on
// standard error, one line per sound.
class PulseSoundPlayer : public SoundPlayer {
public:
    struct Options {
        // How long a sound waits for a sound server that is gone or does not answer.
        std::chrono::milliseconds maxWait{30000};
        // How much sound may wait in line at most: beyond it, the oldest sounds in line are
        // dropped first (each told), and a sound bigger than this does not wait at all, so an
        // outage cannot fill the memory. 4 MiB is over two minutes of speech at 16000 samples
        // per second: a long line of announcements.
        std::size_t maxWaitingBytes = 4 * 1024 * 1024;
        // How often the first sound in line knocks on the server again.
        std::chrono::milliseconds retryEvery{250};
        // How long a server may take to accept a connection or a stream before the sound goes
        // in line (and the next try starts afresh), and how long it may leave a playing stream
        // without asking for more before the stream counts as cut off.
        std::chrono::milliseconds answerWithin{3000};
        std::chrono::milliseconds silenceWithin{5000};
    };

    PulseSoundPlayer();
    explicit PulseSoundPlayer(Options options);
    // Cuts off whatever still plays and waits a short, bounded time for the workers to let go
    // of their streams; a worker stuck in the sound server is left behind, never waited for.
    // Sounds still waiting in line are dropped, each with its line on standard error.
    ~PulseSoundPlayer() override;
    PulseSoundPlayer(const PulseSoundPlayer&) = delete;
    PulseSoundPlayer& operator=(const PulseSoundPlayer&) = delete;

    void playShared(std::shared_ptr<const ByteBuffer> wavImage) override;

    // True once no worker is left, false if some still run after `bound`.
    bool waitUntilIdle(std::chrono::milliseconds bound);

    // Sounds played to their end, and sounds given up (dropped or unplayable), so far.
    int soundsPlayed() const;
    int soundsLost() const;

    // What the player and its workers share (opaque).
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}  // namespace tavimar
