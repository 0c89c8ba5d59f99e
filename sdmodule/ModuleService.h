// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/AudioSink.h"
#include "sdmodule/ModuleProtocol.h"
#include "sdmodule/PieceSynthesizer.h"
#include "sdmodule/ProtocolWriter.h"
#include "sdmodule/Speaker.h"
#include "sdmodule/VoiceSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace tavimar::sdmodule {

// How the module gets its synthesiser and its audio output, so tests can hand in fakes.
struct ModuleParts {
    // Null and the reason when the library cannot start.
    std::function<std::unique_ptr<PieceSynthesizer>(std::string* error)> startSynthesizer;
    // The sink for Speech Dispatcher's AUDIO settings: its own server audio, or our direct
    // output; null and the reason when neither works.
    std::function<std::unique_ptr<AudioSink>(const SettingLines& settings, ProtocolWriter& writer, std::string* error)> openSink;
    std::function<void(int level, const std::string& line)> log;
};

// The module's commands over the speech library: settings kept between messages, one
// speaker thread, the library started once at INIT.
class ModuleService : public ModuleCommands {
public:
    ModuleService(ModuleParts parts, ProtocolWriter& writer);
    ~ModuleService() override;

    std::string init() override;
    std::string audio(const SettingLines& settings) override;
    void logLevel(int level) override;
    bool set(const SettingLines& settings) override;
    std::vector<VoiceEntry> voices() override;
    bool speak(MessageKind kind, std::string text) override;
    void stop() override;
    void pause() override;
    void quit() override;

    const VoiceSettings& settings() const { return m_settings; }

private:
    void log(int level, const std::string& line);

    ModuleParts m_parts;
    ProtocolWriter& m_writer;
    VoiceSettings m_settings;
    int m_logLevel = 0;
    // Declared in this order so the speaker, which uses the other two, goes first.
    std::unique_ptr<PieceSynthesizer> m_synthesizer;
    std::unique_ptr<AudioSink> m_sink;
    std::unique_ptr<Speaker> m_speaker;
};

} // namespace tavimar::sdmodule
