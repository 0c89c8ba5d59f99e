// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/WorkerProtocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tavimar::msc::worker {

namespace {

constexpr size_t kHeader = sizeof(uint32_t);

void putU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t getU32(std::span<const char> in, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
    return value;
}

Received receiveNow(int fd, Message& message, int flags)
{
    uint32_t kind = 0;
    iovec parts[2] = {{&kind, kHeader}, {message.buffer.get(), kMaxMessage}};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = 2;
    ssize_t n;
    do {
        n = recvmsg(fd, &header, flags | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return Received::Closed;
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Received::TimedOut
            : errno == ECONNRESET                         ? Received::Closed
                                                          : Received::Error;
    if (static_cast<size_t>(n) < kHeader || (header.msg_flags & MSG_TRUNC))
        return Received::Error;
    message.kind = static_cast<MessageKind>(kind);
    message.payload = std::span<const char>(message.buffer.get(), static_cast<size_t>(n) - kHeader);
    return Received::Message;
}

} // namespace

bool sendMessage(int fd, MessageKind kind, std::span<const char> payload)
{
    auto value = static_cast<uint32_t>(kind);
    iovec parts[2] = {{&value, kHeader}, {const_cast<char*>(payload.data()), payload.size()}};
    msghdr header{};
    header.msg_iov = parts;
    header.msg_iovlen = payload.empty() ? 1 : 2;
    ssize_t n;
    do {
        n = sendmsg(fd, &header, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(kHeader + payload.size());
}

Received receiveMessage(int fd, Message& message, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return Received::Error;
    if (ready == 0)
        return Received::TimedOut;
    return receiveNow(fd, message, 0);
}

Received pollMessage(int fd, Message& message)
{
    return receiveNow(fd, message, MSG_DONTWAIT);
}

bool sendSynth(int fd, const SynthRequest& request)
{
    std::string head;
    putU32(head, static_cast<uint32_t>(request.pitch));
    putU32(head, static_cast<uint32_t>(request.range));
    putU32(head, static_cast<uint32_t>(request.rateWpm));
    putU32(head, (request.ssml ? 1u : 0u) | (request.endPause ? 2u : 0u));
    putU32(head, static_cast<uint32_t>(request.voice.size()));
    head += request.voice;
    if (head.size() >= kMaxMessage)
        return false;

    std::string_view text = request.text;
    const size_t lastRoom = kMaxMessage - head.size();
    while (text.size() > lastRoom) {
        const size_t part = std::min(text.size() - lastRoom, kMaxMessage);
        if (!sendMessage(fd, MessageKind::TextPart, std::span(text.data(), part)))
            return false;
        text.remove_prefix(part);
    }
    head += text;
    return sendMessage(fd, MessageKind::Synth, head);
}

std::optional<SynthRequest> parseSynth(std::span<const char> payload, std::string textSoFar)
{
    constexpr size_t kFixed = 5 * 4;
    if (payload.size() < kFixed)
        return std::nullopt;
    const size_t voiceLength = getU32(payload, 16);
    if (voiceLength > payload.size() - kFixed)
        return std::nullopt;
    SynthRequest request;
    request.pitch = static_cast<int>(getU32(payload, 0));
    request.range = static_cast<int>(getU32(payload, 4));
    request.rateWpm = static_cast<int>(getU32(payload, 8));
    const uint32_t flags = getU32(payload, 12);
    request.ssml = flags & 1u;
    request.endPause = flags & 2u;
    request.voice.assign(payload.data() + kFixed, voiceLength);
    request.text = std::move(textSoFar);
    request.text.append(payload.data() + kFixed + voiceLength, payload.size() - kFixed - voiceLength);
    return request;
}

bool sendAudio(int fd, std::span<const int16_t> samples)
{
    constexpr size_t kMaxSamples = kMaxMessage / sizeof(int16_t);
    while (!samples.empty()) {
        const auto part = samples.first(std::min(samples.size(), kMaxSamples));
        // The samples go in the machine's byte order: both ends are the same machine.
        if (!sendMessage(fd, MessageKind::Audio, std::span(reinterpret_cast<const char*>(part.data()), part.size_bytes())))
            return false;
        samples = samples.subspan(part.size());
    }
    return true;
}

std::span<const int16_t> audioSamples(const Message& message)
{
    // The buffer comes from operator new[], aligned for any sample type.
    return std::span(reinterpret_cast<const int16_t*>(message.payload.data()), message.payload.size() / sizeof(int16_t));
}

bool sendEnded(int fd, int how)
{
    std::string payload;
    putU32(payload, static_cast<uint32_t>(how));
    return sendMessage(fd, MessageKind::Ended, payload);
}

int endedHow(const Message& message)
{
    return message.payload.size() == 4 ? static_cast<int>(getU32(message.payload, 0)) : -1;
}

bool sendDone(int fd, SynthOutcome outcome)
{
    const char value = outcome == SynthOutcome::Done ? 0 : 1;
    return sendMessage(fd, MessageKind::Done, std::span(&value, 1));
}

SynthOutcome doneOutcome(const Message& message)
{
    return message.payload.size() == 1 && message.payload[0] == 0 ? SynthOutcome::Done : SynthOutcome::Failed;
}

} // namespace tavimar::msc::worker
