// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/VoiceSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tavimar::sdmodule {

namespace {

using msc::VoiceProfile;

struct TypeVoice {
    VoiceLanguage language;
    std::string_view type;
    std::string_view voice;
};

constexpr VoiceLanguage languageCalled(std::string_view code)
{
    return code == "yue" ? VoiceLanguage::Cantonese : code == "en" ? VoiceLanguage::English : VoiceLanguage::Mandarin;
}

// Speech Dispatcher's voice types per language, from the voice table; the first of each
// language is its default.
constexpr std::array kTypeVoices{
#define TAVIMAR_SPEECHD_VOICE(language, type, code) TypeVoice{languageCalled(language), type, code},
#include "voices/SpeechdVoiceTypes.inc"
#undef TAVIMAR_SPEECHD_VOICE
};

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isNull(std::string_view value)
{
    return value.empty() || value == "NULL";
}

bool parseNumber(std::string_view value, int& out)
{
    int v = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data() + (value.starts_with('+') ? 1 : 0), end, v);
    if (ec != std::errc() || ptr != end)
        return false;
    out = std::clamp(v, -100, 100);
    return true;
}

const VoiceProfile* voiceNamed(std::string_view name)
{
    const auto profiles = msc::voiceProfiles();
    for (const auto& p : profiles) {
        if (p.code == name)
            return &p;
    }
    const std::string wanted = lower(name);
    for (const auto& p : profiles) {
        if (lower(p.code) == wanted)
            return &p;
    }
    return nullptr;
}

VoiceLanguage languageOfVoice(const VoiceProfile& voice)
{
    if (voice.language == "Cantonese")
        return VoiceLanguage::Cantonese;
    return voice.language == "English" ? VoiceLanguage::English : VoiceLanguage::Mandarin;
}

// A volume of 0 is the window's default loudness (8 of 10); the ends are silence and full.
int libraryVolume(int volume)
{
    return static_cast<int>(std::lround(volume >= 0 ? 8.0 + volume * 2.0 / 100.0 : 8.0 + volume * 8.0 / 100.0));
}

} // namespace

bool applySetting(VoiceSettings& s, std::string_view name, std::string_view value)
{
    const auto number = [&](int& field) {
        if (isNull(value)) {
            field = 0;
            return true;
        }
        return parseNumber(value, field);
    };
    if (name == "rate")
        return number(s.rate);
    if (name == "pitch")
        return number(s.pitch);
    if (name == "volume")
        return number(s.volume);
    if (name == "punctuation_mode") {
        const std::string v = lower(value);
        if (isNull(value) || v == "none")
            s.punctuation = PunctuationMode::None;
        else if (v == "some")
            s.punctuation = PunctuationMode::Some;
        else if (v == "most")
            s.punctuation = PunctuationMode::Most;
        else if (v == "all")
            s.punctuation = PunctuationMode::All;
        else
            return false;
        return true;
    }
    if (name == "spelling_mode") {
        s.spelling = lower(value) == "on";
        return true;
    }
    if (name == "cap_let_recogn") {
        const std::string v = lower(value);
        s.capitals = v == "spell" ? CapitalLetters::Spell : v == "icon" ? CapitalLetters::Icon : CapitalLetters::None;
        return true;
    }
    if (name == "voice") {
        s.voiceType = isNull(value) ? std::string() : lower(value);
        return true;
    }
    if (name == "language") {
        s.language = isNull(value) ? std::string() : lower(value);
        std::replace(s.language.begin(), s.language.end(), '_', '-');
        return true;
    }
    if (name == "synthesis_voice") {
        s.synthesisVoice = isNull(value) ? std::string() : std::string(value);
        return true;
    }
    return true;
}

VoiceLanguage voiceLanguage(std::string_view code)
{
    const std::string c = lower(code);
    if (c.starts_with("yue") || c == "zh-hk" || c == "zh-mo" || c.starts_with("zh-yue"))
        return VoiceLanguage::Cantonese;
    if (c == "en" || c.starts_with("en-"))
        return VoiceLanguage::English;
    return VoiceLanguage::Mandarin;
}

const VoiceProfile& chooseVoice(const VoiceSettings& settings)
{
    if (!settings.synthesisVoice.empty()) {
        if (const VoiceProfile* named = voiceNamed(settings.synthesisVoice))
            return *named;
    }
    const VoiceLanguage language = voiceLanguage(settings.language);
    const TypeVoice* chosen = nullptr;
    for (const auto& entry : kTypeVoices) {
        if (entry.language != language)
            continue;
        if (!chosen || entry.type == settings.voiceType)
            chosen = &entry;
        if (entry.type == settings.voiceType)
            break;
    }
    return *voiceNamed(chosen->voice);
}

NameLanguage nameLanguage(const VoiceProfile& voice)
{
    return languageOfVoice(voice) == VoiceLanguage::English ? NameLanguage::English : NameLanguage::Chinese;
}

std::string sessionParams(const VoiceProfile& voice, const VoiceSettings& settings, bool ssml)
{
    // Speed 5 is the engine's normal rate; every 20 of Speech Dispatcher's steps is one of ours.
    const int speed = std::clamp(static_cast<int>(std::lround(5.0 + settings.rate / 20.0)), 0, 10);
    const int volume = std::clamp(libraryVolume(settings.volume), 0, 10);
    return "ssm=1,ent=" + std::string(voice.engine) + ",vcn=" + std::string(voice.code) + ",spd=" + std::to_string(speed)
        + ",vol=" + std::to_string(volume) + (ssml ? ",ttp=ssml" : ",ttp=text") + ",tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate="
        + std::to_string(kSampleRate);
}

std::string pitchElement(const VoiceSettings& settings)
{
    if (settings.pitch == 0)
        return {};
    // Half an octave up or down at the ends.
    const int percent = settings.pitch / 2;
    return "<prosody pitch=\"" + std::string(percent > 0 ? "+" : "") + std::to_string(percent) + "%\">";
}

std::vector<VoiceEntry> voiceList()
{
    std::vector<VoiceEntry> list;
    for (const auto& p : msc::voiceProfiles()) {
        VoiceEntry entry;
        entry.name = std::string(p.code);
        const VoiceLanguage language = languageOfVoice(p);
        entry.language = language == VoiceLanguage::Cantonese ? "yue" : language == VoiceLanguage::English ? "en" : "zh";
        entry.variant = std::string(p.sex) + (p.age == "adult" ? "" : "-" + std::string(p.age));
        std::replace(entry.variant.begin(), entry.variant.end(), ' ', '-');
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace tavimar::sdmodule
