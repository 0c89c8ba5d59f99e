// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/ModuleProtocol.h"

#include <array>
#include <charconv>

namespace tavimar::sdmodule {

namespace {

struct BlockCommand {
    std::string_view name;
    std::string_view accepted; // the reply that asks for the block
};

constexpr std::string_view kReceivingMessage = "202 OK RECEIVING MESSAGE\n";

constexpr std::array kMessageCommands{
    std::pair{std::string_view("SPEAK"), MessageKind::Speak},
    std::pair{std::string_view("CHAR"), MessageKind::Char},
    std::pair{std::string_view("KEY"), MessageKind::Key},
    std::pair{std::string_view("SOUND_ICON"), MessageKind::SoundIcon},
};

std::string withMessage(std::string_view code, std::string_view message, std::string_view last)
{
    std::string out;
    if (!message.empty()) {
        out.append(code).append("-");
        for (char c : message)
            out += c == '\n' ? ' ' : c;
        out += '\n';
    }
    out.append(last).append("\n");
    return out;
}

} // namespace

ModuleProtocol::ModuleProtocol(ModuleCommands& commands, ProtocolWriter& writer)
    : m_commands(commands)
    , m_writer(writer)
{
}

void ModuleProtocol::handleLine(std::string_view line)
{
    if (m_finished)
        return;
    if (m_block == Block::None) {
        command(line);
        return;
    }
    if (line == ".") {
        endBlock();
        return;
    }
    if (m_block == Block::Message) {
        // A line of the text that is a single dot comes with a second one before it.
        if (line == "..")
            line = ".";
        if (m_messageLines > 0 && m_message.size() < kMaxMessageBytes)
            m_message += '\n';
        if (m_message.size() < kMaxMessageBytes)
            m_message.append(line.substr(0, kMaxMessageBytes - m_message.size()));
        ++m_messageLines;
        return;
    }
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos)
        m_settings.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
}

void ModuleProtocol::command(std::string_view line)
{
    const auto startBlock = [&](Block block, std::string_view reply) {
        m_writer.holdEvents();
        m_writer.reply(reply);
        m_block = block;
        m_settings.clear();
        m_message.clear();
        m_messageLines = 0;
    };

    if (line == "INIT") {
        const std::string error = m_commands.init();
        m_writer.reply(error.empty() ? withMessage("299", "Tavimar: ready.", "299 OK LOADED SUCCESSFULLY")
                                     : withMessage("399", error, "399 ERR CANT INIT MODULE"));
    } else if (line == "AUDIO") {
        startBlock(Block::Audio, "207 OK RECEIVING AUDIO SETTINGS\n");
    } else if (line == "LOGLEVEL") {
        startBlock(Block::LogLevel, "207 OK RECEIVING LOGLEVEL SETTINGS\n");
    } else if (line == "SET") {
        startBlock(Block::Set, "203 OK RECEIVING SETTINGS\n");
    } else if (line == "STOP") {
        m_commands.stop();
    } else if (line == "PAUSE") {
        m_commands.pause();
    } else if (line == "LIST VOICES") {
        std::string reply;
        for (const auto& voice : m_commands.voices())
            reply += "200-" + voice.name + "\t" + voice.language + "\t" + voice.variant + "\n";
        reply += "200 OK VOICE LIST SENT\n";
        m_writer.reply(reply);
    } else if (line == "QUIT") {
        m_commands.quit();
        m_writer.reply("210 OK QUIT\n");
        m_finished = true;
    } else if (line.starts_with("DEBUG")) {
        // Logging goes to standard error, which Speech Dispatcher keeps already.
        m_writer.reply("200 OK DEBUGGING ON\n");
    } else {
        for (const auto& [name, kind] : kMessageCommands) {
            if (line == name) {
                startBlock(Block::Message, kReceivingMessage);
                m_kind = kind;
                return;
            }
        }
        m_writer.reply("300 ERR UNKNOWN COMMAND\n");
    }
}

void ModuleProtocol::endBlock()
{
    const Block block = m_block;
    m_block = Block::None;
    switch (block) {
    case Block::Audio: {
        const std::string error = m_commands.audio(m_settings);
        m_writer.reply(error.empty() ? "203 OK AUDIO INITIALIZED\n" : withMessage("300", error, "300 MODULE ERROR"));
        break;
    }
    case Block::LogLevel:
        for (const auto& [name, value] : m_settings) {
            int level = 0;
            if (name == "log_level" && std::from_chars(value.data(), value.data() + value.size(), level).ec == std::errc())
                m_commands.logLevel(level);
        }
        m_writer.reply("203 OK LOGLEVEL SET\n");
        break;
    case Block::Set:
        m_writer.reply(m_commands.set(m_settings) ? "203 OK SETTINGS RECEIVED\n" : "303 ERROR INVALID PARAMETER OR VALUE\n");
        break;
    case Block::Message:
        if (m_kind != MessageKind::Speak && m_messageLines != 1)
            m_writer.reply("305 DATA MORE THAN ONE LINE\n");
        else
            m_writer.reply(m_commands.speak(m_kind, std::move(m_message)) ? "200 OK SPEAKING\n" : "301 ERROR CANT SPEAK\n");
        m_message.clear();
        break;
    case Block::None:
        break;
    }
    m_settings.clear();
    m_writer.releaseEvents();
}

} // namespace tavimar::sdmodule
