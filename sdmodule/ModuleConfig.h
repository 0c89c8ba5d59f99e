// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/ModuleProtocol.h"

#include <string>
#include <string_view>

namespace tavimar::sdmodule {

enum class AudioOutput { Server, Pulse };

// The module's own configuration file (Speech Dispatcher names it on the command line).
struct ModuleConfig {
    // Where the audio goes: through Speech Dispatcher (which keeps index marks in step with
    // the sound by itself) or straight to the sound server.
    AudioOutput audio = AudioOutput::Pulse;
};

// Lines of "Name value" (values may be quoted); '#' starts a comment. Unknown names and bad
// values are left out, each with a line in *warnings.
ModuleConfig parseModuleConfig(std::string_view text, std::string* warnings = nullptr);

// The output to use for an AUDIO block: ours when the configuration asks for direct output,
// Speech Dispatcher's when it offers to play (audio_output_method=server) and we are asked to
// use it, else direct output to the sound server it names.
AudioOutput chooseAudioOutput(const ModuleConfig& config, const SettingLines& audioSettings);

// The sound server an AUDIO block names ("audio_pulse_server"); empty for the default.
std::string pulseServer(const SettingLines& audioSettings);

} // namespace tavimar::sdmodule
