// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/System.h"

#include <chrono>
#include <memory>

namespace tavimar {

// Plays WAV images through the sound server, one stream and one worker thread per image, so
// sounds overlap and the server mixes them. Nothing is reported: no server, a bad image or a
// broken stream just means silence.
class PulseSoundPlayer : public SoundPlayer {
public:
    PulseSoundPlayer();
    // Cuts off whatever still plays and waits a short, bounded time for the workers to let go
    // of their streams; a worker stuck in the sound server is left behind, never waited for.
    ~PulseSoundPlayer() override;
    PulseSoundPlayer(const PulseSoundPlayer&) = delete;
    PulseSoundPlayer& operator=(const PulseSoundPlayer&) = delete;

    void playShared(std::shared_ptr<const ByteBuffer> wavImage) override;

    // True once no worker is left, false if some still run after `bound`.
    bool waitUntilIdle(std::chrono::milliseconds bound);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace tavimar
