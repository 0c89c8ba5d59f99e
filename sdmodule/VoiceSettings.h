// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/VoiceTable.h"
#include "sdmodule/SpokenSymbols.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::sdmodule {

// What Speech Dispatcher last set, in its own terms. Every SET may name only some of them;
// the others keep their values. "NULL" (or an empty value) returns one to its default.
struct VoiceSettings {
    int rate = 0;   // -100..100
    int pitch = 0;  // -100..100
    int volume = 0; // -100..100
    PunctuationMode punctuation = PunctuationMode::None;
    bool spelling = false;
    CapitalLetters capitals = CapitalLetters::None;
    std::string voiceType;      // "male1", "female2", "child_female", ...
    std::string language;       // "zh", "zh-CN", "yue", "en-US", ...
    std::string synthesisVoice; // one of our voice names, as a client asked for it
};

// Applies one "name=value" line of a SET block. False when the value is not one the name
// takes (the setting keeps its value); unknown names are ignored and give true.
bool applySetting(VoiceSettings& settings, std::string_view name, std::string_view value);

enum class VoiceLanguage { Mandarin, Cantonese, English };

// The language of a Speech Dispatcher language code; Mandarin for any other.
VoiceLanguage voiceLanguage(std::string_view code);

// The voice to speak with: the synthesis voice when it is one of ours, else the voice type's
// voice for the language, else the language's default.
const msc::VoiceProfile& chooseVoice(const VoiceSettings& settings);

// The language names and key words are said in with this voice.
NameLanguage nameLanguage(const msc::VoiceProfile& voice);

// The library's session parameters for a voice: speed and volume from the settings, SSML (or
// plain text) in UTF-8, 16-bit audio at kSampleRate.
inline constexpr int kSampleRate = 16000;
std::string sessionParams(const msc::VoiceProfile& voice, const VoiceSettings& settings, bool ssml = true);

// A prosody start tag for the pitch (empty when it is the voice's own).
std::string pitchElement(const VoiceSettings& settings);

struct VoiceEntry {
    std::string name;
    std::string language; // "zh", "yue" or "en"
    std::string variant;  // sex and age, e.g. "female-young-adult"
};

// Every voice once, in the library's order.
std::vector<VoiceEntry> voiceList();

} // namespace tavimar::sdmodule
