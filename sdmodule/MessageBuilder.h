// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sdmodule/ModuleProtocol.h"
#include "sdmodule/Speaker.h"
#include "sdmodule/VoiceSettings.h"

#include <string_view>

namespace tavimar::sdmodule {

// Turns what Speech Dispatcher sent into what the speaker says, with the settings in force:
// a message's SSML cut at its marks, its punctuation read as the punctuation mode asks; a
// character by its name (a capital letter as the client wants it told); a key by its name in
// the voice's language; a sound icon for Speech Dispatcher to play.
SpeechJob buildJob(MessageKind kind, std::string_view text, const VoiceSettings& settings);

} // namespace tavimar::sdmodule
