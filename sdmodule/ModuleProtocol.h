// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/ProtocolWriter.h"
#include "sdmodule/VoiceSettings.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavimar::sdmodule {

enum class MessageKind { Speak, Char, Key, SoundIcon };

using SettingLines = std::vector<std::pair<std::string, std::string>>;

// What the module does for each command; the protocol answers for it.
class ModuleCommands {
public:
    virtual ~ModuleCommands() = default;
    // Empty on success, else why the module cannot work.
    virtual std::string init() = 0;
    virtual std::string audio(const SettingLines& settings) = 0;
    virtual void logLevel(int level) = 0;
    // False when a value was not accepted (the rest still apply).
    virtual bool set(const SettingLines& settings) = 0;
    virtual std::vector<VoiceEntry> voices() = 0;
    // Starts speaking; false when the message cannot be spoken. Events follow the reply.
    virtual bool speak(MessageKind kind, std::string text) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void quit() = 0;
};

// Speech Dispatcher's side of the conversation, a line at a time (without its line feed):
// commands, the settings and message blocks that follow some of them, ended by a line holding a
// single dot. Replies go to the writer, work to the commands.
class ModuleProtocol {
public:
    // A message longer than this is cut there; the rest of its lines are read and dropped.
    static constexpr size_t kMaxMessageBytes = 4 << 20;

    ModuleProtocol(ModuleCommands& commands, ProtocolWriter& writer);

    void handleLine(std::string_view line);
    bool finished() const { return m_finished; }

private:
    enum class Block { None, Audio, LogLevel, Set, Message };

    void command(std::string_view line);
    void endBlock();

    ModuleCommands& m_commands;
    ProtocolWriter& m_writer;
    Block m_block = Block::None;
    MessageKind m_kind = MessageKind::Speak;
    SettingLines m_settings;
    std::string m_message;
    size_t m_messageLines = 0;
    bool m_finished = false;
};

} // namespace tavimar::sdmodule
