// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/VoiceTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavimar::msc {

namespace {

// espeak-ng 1.51 reads Han characters as English with plain "cmn"; the pinyin voice
// has proper tones. Variants give sex and timbre; pitch and range separate the rest.
constexpr std::array kProfiles{
#define TAVIMAR_VOICE(engine, engineName, code, name, isDefault, script, native, nativePitch, nativeRange, foreign, \
                      foreignPitch, foreignRange, rate, language, sex, age, style)                                  \
    VoiceProfile{engine, code, Script::script, {native, nativePitch, nativeRange},                                 \
                 {foreign, foreignPitch, foreignRange}, rate, language, sex, age, style},
#include "voices/VoiceRows.inc"
#undef TAVIMAR_VOICE
};

static_assert(kProfiles.size() == 19);

} // namespace

std::span<const VoiceProfile> voiceProfiles()
{
    return kProfiles;
}

const VoiceProfile* findVoice(std::string_view engine, std::string_view code)
{
    const auto it = std::find_if(kProfiles.begin(), kProfiles.end(),
        [&](const VoiceProfile& p) { return p.engine == engine && p.code == code; });
    return it == kProfiles.end() ? nullptr : &*it;
}

int speakingRate(int speed, double rateFactor)
{
    // Doubles every five steps: 0 is half the normal rate, 10 twice it.
    const double wpm = 175.0 * std::pow(2.0, (std::clamp(speed, 0, 10) - 5) / 5.0) * rateFactor;
    return std::clamp(static_cast<int>(std::lround(wpm)), 80, 450);
}

} // namespace tavimar::msc
