// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace tavimar::sdmodule {

// Everything the module tells Speech Dispatcher, each reply or event written whole. Any thread
// may write. While a command is waiting for its data and its reply, events are held back and
// follow the reply, so an event never comes between a command and its answer.
class ProtocolWriter {
public:
    // Writes bytes to Speech Dispatcher; false once it is gone.
    using Output = std::function<bool(std::string_view)>;

    explicit ProtocolWriter(Output output);

    void reply(std::string_view lines);
    void holdEvents();
    // Writes what was held back; call right after the reply that ends the command.
    void releaseEvents();
    void event(std::string_view lines);

    // The blocks of the events.
    static std::string markEvent(std::string_view name);
    static std::string iconEvent(std::string_view name);
    // 16-bit mono samples for Speech Dispatcher to play, escaped as its protocol wants.
    static std::string audioEvent(std::span<const int16_t> samples, int sampleRate);

    static constexpr std::string_view kBegin = "701 BEGIN\n";
    static constexpr std::string_view kEnd = "702 END\n";
    static constexpr std::string_view kStop = "703 STOP\n";
    static constexpr std::string_view kPause = "704 PAUSE\n";

private:
    std::mutex m_mutex;
    Output m_output;
    bool m_holding = false;
    std::string m_held;
};

} // namespace tavimar::sdmodule
