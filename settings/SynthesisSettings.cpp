// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SynthesisSettings.h"

#include "settings/SettingsTexts.h"

#include <string>

namespace tavimar {

namespace T = settings_texts;

namespace {

constexpr int kDefaultEngine = 2;  // the personalised engine

std::optional<int> number(const Text& item)
{
    if (item.empty() || item.size() > 3 || item.find_first_not_of("0123456789") != Text::npos)
        return std::nullopt;
    return std::stoi(item);
}

Text selected(const OptionList& list)
{
    return list.itemText(list.selection());
}

}  // namespace

SynthesisSettings defaultSettings()
{
    const auto& engine = T::voiceTables()[kDefaultEngine];
    SynthesisSettings s;
    s.engine = engine.engineCode;
    s.voice = engine.defaultVoiceCode;
    s.speed = 6;
    s.volume = 8;
    s.ssml = false;
    s.textEncoding = "GB2312";
    s.backgroundSound = 0;
    s.audioEncoding = "speex";
    s.compression = 7;
    s.sampleRate = 16000;
    return s;
}

std::optional<SynthesisSettings> settingsShown(const SettingsPanel& p)
{
    const auto& engines = T::voiceTables();
    const int engine = p.engineType.selection();
    if (engine < 0 || static_cast<size_t>(engine) >= engines.size())
        return std::nullopt;
    const auto& codes = engines[static_cast<size_t>(engine)].voiceCodes;
    const int voice = p.voice.selection();
    const int textType = p.textType.selection();
    if (voice < 0 || static_cast<size_t>(voice) >= codes.size() || textType < 0 ||
        static_cast<size_t>(textType) >= T::textTypes().size())
        return std::nullopt;

    SynthesisSettings s;
    s.engine = engines[static_cast<size_t>(engine)].engineCode;
    s.voice = codes[static_cast<size_t>(voice)];
    s.speed = number(selected(p.speed)).value_or(0);
    s.volume = number(selected(p.volume)).value_or(0);
    s.ssml = textType == 1;
    s.textEncoding = selected(p.textEncoding);
    s.backgroundSound = number(selected(p.backgroundSound)).value_or(0);
    s.audioEncoding = selected(p.audioEncoding);
    if (p.audioEncoding.selection() != 0)
        s.compression = number(selected(p.compressionLevel));
    const Text format = selected(p.audioFormat);
    s.sampleRate = format.ends_with("rate=8000") ? 8000 : 16000;
    return s;
}

Text sessionParamsOf(const SynthesisSettings& s)
{
    Text aue = s.audioEncoding;
    if (s.audioEncoding != "raw")
        aue += ";" + (s.compression ? std::to_string(*s.compression) : Text());

    Text out = "ssm=1";
    out += ",ent=" + s.engine;
    out += ",vcn=" + s.voice;
    out += ",spd=" + std::to_string(s.speed);
    out += ",vol=" + std::to_string(s.volume);
    out += std::string(",ttp=") + (s.ssml ? "ssml" : "text");
    out += ",tte=" + s.textEncoding;
    out += ",bgs=" + std::to_string(s.backgroundSound);
    out += ",aue=" + aue;
    out += ",auf=audio/L16;rate=" + std::to_string(s.sampleRate);
    return out;
}

}  // namespace tavimar
