// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

namespace tavimar::msc {

enum class Script { Han, Latin };

// One espeak-ng voice with its pitch settings (espeak's 0..100 scale, 50 is the voice's own).
struct EspeakVoice {
    const char* name;
    int pitch;
    int range;
};

struct VoiceProfile {
    std::string_view engine;
    std::string_view code;
    Script script;       // the script this voice reads natively
    EspeakVoice native;
    EspeakVoice foreign;   // reads runs of the other script, same sex and age
    double rateFactor;   // applied on top of the speed setting
    // What the voice is, for people choosing one.
    std::string_view language;
    std::string_view sex;
    std::string_view age;
    std::string_view style; // accent or manner it stands for; empty when plain
};

std::span<const VoiceProfile> voiceProfiles();

// Null when the code is not a voice of that engine.
const VoiceProfile* findVoice(std::string_view engine, std::string_view code);

// Words per minute for speed 0..10; 5 is espeak-ng's normal 175.
int speakingRate(int speed, double rateFactor);

} // namespace tavimar::msc
