// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/ModuleService.h"

#include "sdmodule/MessageBuilder.h"

namespace tavimar::sdmodule {

ModuleService::ModuleService(ModuleParts parts, ProtocolWriter& writer)
    : m_parts(std::move(parts))
    , m_writer(writer)
{
}

ModuleService::~ModuleService()
{
    quit();
}

std::string ModuleService::init()
{
    if (m_synthesizer)
        return {};
    std::string error;
    m_synthesizer = m_parts.startSynthesizer(&error);
    if (!m_synthesizer)
        log(1, "cannot start: " + error);
    return m_synthesizer ? std::string() : error;
}

std::string ModuleService::audio(const SettingLines& settings)
{
    if (m_speaker)
        return {};
    std::string error;
    m_sink = m_parts.openSink(settings, m_writer, &error);
    if (!m_sink)
        return error.empty() ? "no audio output" : error;
    if (m_synthesizer) {
        m_speaker = std::make_unique<Speaker>(*m_synthesizer, *m_sink, m_writer, [this](const std::string& line) { log(1, line); });
    }
    return {};
}

void ModuleService::logLevel(int level)
{
    m_logLevel = level;
}

bool ModuleService::set(const SettingLines& settings)
{
    bool ok = true;
    for (const auto& [name, value] : settings) {
        if (!applySetting(m_settings, name, value)) {
            log(2, "ignored " + name + "=" + value);
            ok = false;
        }
    }
    return ok;
}

std::vector<VoiceEntry> ModuleService::voices()
{
    return voiceList();
}

bool ModuleService::speak(MessageKind kind, std::string text)
{
    if (!m_speaker)
        return false;
    m_speaker->speak(buildJob(kind, text, m_settings));
    return true;
}

void ModuleService::stop()
{
    if (m_speaker)
        m_speaker->stop();
}

void ModuleService::pause()
{
    if (m_speaker)
        m_speaker->pause();
}

void ModuleService::quit()
{
    m_speaker.reset();
    m_sink.reset();
    m_synthesizer.reset();
}

void ModuleService::log(int level, const std::string& line)
{
    if (m_parts.log && level <= std::max(m_logLevel, 1))
        m_parts.log(level, line);
}

} // namespace tavimar::sdmodule
