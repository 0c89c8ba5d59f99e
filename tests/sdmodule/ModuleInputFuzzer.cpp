// SPDX-License-Identifier: GPL-3.0-or-later
// What any Speech Dispatcher client can put in front of the module: protocol lines, settings,
// and message text (SSML or not) in every kind of message, through the protocol and the
// message handling, with the speaking left out.
#include "sdmodule/MessageBuilder.h"
#include "sdmodule/ModuleProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace tavimar::sdmodule;

class BuildingCommands : public ModuleCommands {
public:
    std::string init() override { return {}; }
    std::string audio(const SettingLines&) override { return {}; }
    void logLevel(int) override { }
    bool set(const SettingLines& settings) override
    {
        bool ok = true;
        for (const auto& [name, value] : settings)
            ok = applySetting(m_settings, name, value) && ok;
        return ok;
    }
    std::vector<VoiceEntry> voices() override { return voiceList(); }
    bool speak(MessageKind kind, std::string text) override
    {
        const SpeechJob job = buildJob(kind, text, m_settings);
        return !job.params.empty() || !job.icon.empty();
    }
    void stop() override { }
    void pause() override { }
    void quit() override { }

private:
    VoiceSettings m_settings;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    BuildingCommands commands;
    ProtocolWriter writer([](std::string_view) { return true; });
    ModuleProtocol protocol(commands, writer);
    size_t start = 0;
    while (start <= input.size()) {
        const size_t end = std::min(input.find('\n', start), input.size());
        protocol.handleLine(input.substr(start, end - start));
        start = end + 1;
    }
    // The whole input as one message of each kind, whatever state the protocol ended in.
    VoiceSettings settings;
    settings.punctuation = PunctuationMode::All;
    for (const auto kind : {MessageKind::Speak, MessageKind::Char, MessageKind::Key})
        buildJob(kind, input, settings);
    return 0;
}
