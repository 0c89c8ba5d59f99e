// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The messages between the library and its engine workers, over a SOCK_SEQPACKET socket:
// each message arrives whole or not at all, so a worker that dies in the middle of a send
// never leaves half a message behind.
//
//   library -> worker: TextPart* Synth (one run), Cancel, EndPiece
//   worker -> library: Ready (once), Audio* Done (per Synth), Ended (per piece)
//
// A worker keeps one process per piece of text: the piece's runs are synthesised in it,
// EndPiece ends it, and the worker reports its end (clean, or the signal that killed it)
// with Ended before a fresh process takes the next piece.

#include "libmsc/SpeechEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavimar::msc::worker {

enum class MessageKind : uint32_t {
    Ready = 1,
    TextPart = 2,
    Synth = 3,
    Cancel = 4,
    EndPiece = 5,
    Audio = 6,
    Done = 7,
    Ended = 8,
};

// The largest message either side sends; longer texts go as several TextParts.
constexpr size_t kMaxMessage = 32 * 1024;

// A received message. Reused from one message to the next, so receiving allocates nothing.
struct Message {
    MessageKind kind{};
    std::span<const char> payload; // into buffer, valid until the next receive

    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kMaxMessage);
};

enum class Received {
    Message,
    Closed,   // the other side is gone
    TimedOut,
    Error,    // a malformed message or a socket error
};

// Sends one message; false when the other side is gone. Never raises SIGPIPE.
bool sendMessage(int fd, MessageKind kind, std::span<const char> payload = {});
// Waits up to timeoutMs (negative: no limit) for the next message.
Received receiveMessage(int fd, Message& message, int timeoutMs);
// The next message if one is waiting, without blocking.
Received pollMessage(int fd, Message& message);

// A run as TextPart messages and a final Synth.
bool sendSynth(int fd, const SynthRequest& request);
// Parses a Synth message; textSoFar holds the text of the TextParts before it.
std::optional<SynthRequest> parseSynth(std::span<const char> payload, std::string textSoFar);

bool sendAudio(int fd, std::span<const int16_t> samples);
std::span<const int16_t> audioSamples(const Message& message);

// How a piece's process ended: 0 for a clean end, else the signal number or 1000 + exit status.
bool sendEnded(int fd, int how);
int endedHow(const Message& message);

bool sendDone(int fd, SynthOutcome outcome);
SynthOutcome doneOutcome(const Message& message);

} // namespace tavimar::msc::worker
