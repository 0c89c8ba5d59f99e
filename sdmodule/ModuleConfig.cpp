// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/ModuleConfig.h"

#include <algorithm>
#include <cctype>

namespace tavimar::sdmodule {

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view setting(const SettingLines& settings, std::string_view name)
{
    for (const auto& [key, value] : settings) {
        if (key == name)
            return value;
    }
    return {};
}

} // namespace

ModuleConfig parseModuleConfig(std::string_view text, std::string* warnings)
{
    ModuleConfig config;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        const size_t space = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view name = line.substr(0, space);
        std::string_view value = trim(line.substr(space));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const auto warn = [&] {
            if (warnings)
                warnings->append("ignored: ").append(line).append("\n");
        };
        if (name == "TavimarAudioOutput") {
            const std::string v = lower(value);
            if (v == "server")
                config.audio = AudioOutput::Server;
            else if (v == "pulse")
                config.audio = AudioOutput::Pulse;
            else
                warn();
        } else if (name != "Debug") {
            warn();
        }
    }
    return config;
}

AudioOutput chooseAudioOutput(const ModuleConfig& config, const SettingLines& audioSettings)
{
    const std::string methods = lower(setting(audioSettings, "audio_output_method"));
    const bool serverOffered = methods.find("server") != std::string::npos;
    return serverOffered && config.audio == AudioOutput::Server ? AudioOutput::Server : AudioOutput::Pulse;
}

std::string pulseServer(const SettingLines& audioSettings)
{
    const std::string_view server = setting(audioSettings, "audio_pulse_server");
    return server == "default" || server == "NULL" ? std::string() : std::string(server);
}

} // namespace tavimar::sdmodule
