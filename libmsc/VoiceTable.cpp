#include "libmsc/VoiceTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavimar::msc {

namespace {

// espeak-ng 1.51 reads Han characters as English with plain "cmn"; the pinyin voice
// has proper tones. Variants give sex and timbre; pitch and range separate the rest.
constexpr std::array kProfiles{
    VoiceProfile{"intp65", "xiaoyan", Script::Han, {"cmn-latn-pinyin+f2", 55, 50}, {"en-us+f2", 55, 50}, 1.0, "Mandarin", "female", "young adult", ""},
    VoiceProfile{"intp65", "xiaoyu", Script::Han, {"cmn-latn-pinyin+m3", 50, 50}, {"en-us+m3", 50, 50}, 1.0, "Mandarin", "male", "young adult", ""},
    VoiceProfile{"intp65_en", "Catherine", Script::Latin, {"en+f3", 50, 50}, {"cmn-latn-pinyin+f3", 50, 50}, 1.0, "English", "female", "adult", ""},
    VoiceProfile{"intp65_en", "henry", Script::Latin, {"en-us+m1", 45, 50}, {"cmn-latn-pinyin+m1", 45, 50}, 1.0, "English", "male", "adult", ""},
    VoiceProfile{"vivi21", "vixm", Script::Han, {"yue+f1", 55, 55}, {"en-us+f1", 55, 55}, 1.0, "Cantonese", "female", "adult", ""},
    VoiceProfile{"vivi21", "vixl", Script::Han, {"cmn-latn-pinyin+f4", 62, 65}, {"en-us+f4", 62, 65}, 0.95, "Mandarin", "female", "adult", "Taiwan accent"},
    VoiceProfile{"vivi21", "vixr", Script::Han, {"cmn-latn-pinyin+f1", 46, 55}, {"en-us+f1", 46, 55}, 1.05, "Mandarin", "female", "adult", "Sichuan accent"},
    VoiceProfile{"vivi21", "vixyun", Script::Han, {"cmn-latn-pinyin+f3", 42, 40}, {"en-us+f3", 42, 40}, 1.0, "Mandarin", "female", "adult", "north-eastern accent"},
    VoiceProfile{"vivi21", "vixk", Script::Han, {"cmn-latn-pinyin+m2", 45, 45}, {"en-us+m2", 45, 45}, 0.95, "Mandarin", "male", "adult", "Henan accent"},
    VoiceProfile{"vivi21", "vixqiang", Script::Han, {"cmn-latn-pinyin+m4", 68, 65}, {"en-us+m4", 68, 65}, 1.05, "Mandarin", "male", "adult", "Hunan accent"},
    VoiceProfile{"vivi21", "vixying", Script::Han, {"cmn-latn-pinyin+f5", 48, 50}, {"en-us+f5", 48, 50}, 1.0, "Mandarin", "female", "adult", "Shaanxi accent"},
    VoiceProfile{"vivi21", "vixq", Script::Han, {"cmn-latn-pinyin+f2", 64, 55}, {"en-us+f2", 64, 55}, 1.0, "Mandarin", "female", "young adult", ""},
    VoiceProfile{"vivi21", "vixf", Script::Han, {"cmn-latn-pinyin+m6", 56, 50}, {"en-us+m6", 56, 50}, 1.0, "Mandarin", "male", "young adult", ""},
    VoiceProfile{"vivi21", "vinn", Script::Han, {"cmn-latn-pinyin+f5", 95, 70}, {"en-us+f5", 95, 70}, 1.05, "Mandarin", "female", "child", ""},
    VoiceProfile{"vivi21", "vixjia", Script::Han, {"cmn-latn-pinyin+f4", 80, 60}, {"en-us+f4", 80, 60}, 1.05, "Mandarin", "female", "teenager", ""},
    VoiceProfile{"vivi21", "vitch", Script::Han, {"cmn-latn-pinyin+f1", 58, 45}, {"en-us+f1", 58, 45}, 1.0, "Mandarin", "female", "young adult", ""},
    VoiceProfile{"vivi21", "vils", Script::Han, {"cmn-latn-pinyin+m1", 20, 35}, {"en-us+m1", 20, 35}, 0.82, "Mandarin", "male", "elderly", ""},
    VoiceProfile{"vivi21", "viterry", Script::Latin, {"en-us+f4", 60, 55}, {"cmn-latn-pinyin+f4", 60, 55}, 1.0, "English", "female", "young adult", ""},
    VoiceProfile{"vivi21", "viyping", Script::Han, {"cmn-latn-pinyin+f3", 56, 85}, {"en-us+f3", 56, 85}, 1.0, "Mandarin", "female", "young adult", "expressive"},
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
