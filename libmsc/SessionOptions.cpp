// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SessionOptions.h"

#include "libmsc/EngineSettings.h"

#include <array>
#include <utility>

namespace tavimar::msc {

namespace {

struct AudioEncodingEntry {
    std::string_view name;
    AudioEncoding encoding;
    int maxLevel; // -1: takes no level
};

constexpr std::array kAudioEncodings{
    AudioEncodingEntry{"raw", AudioEncoding::Raw, -1},
    AudioEncodingEntry{"amr", AudioEncoding::Amr, 7},
    AudioEncodingEntry{"amr-fx", AudioEncoding::AmrFx, 7},
    AudioEncodingEntry{"amr-wb", AudioEncoding::AmrWb, 7},
    AudioEncodingEntry{"amr-wb-fx", AudioEncoding::AmrWbFx, 7},
    AudioEncodingEntry{"speex", AudioEncoding::Speex, 10},
    AudioEncodingEntry{"speex-wb", AudioEncoding::SpeexWb, 10},
};

constexpr std::array<std::pair<std::string_view, TextEncoding>, 7> kTextEncodings{{
    {"AUTO", TextEncoding::Auto},
    {"GB2312", TextEncoding::Gb2312},
    {"GBK", TextEncoding::Gbk},
    {"BIG5", TextEncoding::Big5},
    {"UNICODE", TextEncoding::Unicode},
    {"GB18030", TextEncoding::Gb18030},
    {"UTF8", TextEncoding::Utf8},
}};

bool parseAudioEncoding(std::string_view value, SessionOptions& options)
{
    const size_t semicolon = value.find(';');
    const std::string_view name = value.substr(0, semicolon);
    for (const auto& entry : kAudioEncodings) {
        if (entry.name != name)
            continue;
        options.audioEncoding = entry.encoding;
        if (entry.maxLevel < 0) {
            options.compressionLevel = -1;
            return semicolon == std::string_view::npos;
        }
        if (semicolon == std::string_view::npos)
            return false;
        const auto level = parseDecimal(value.substr(semicolon + 1), entry.maxLevel);
        if (!level)
            return false;
        options.compressionLevel = *level;
        return true;
    }
    return false;
}

} // namespace

std::optional<SessionOptions> parseSessionOptions(std::string_view text)
{
    const auto pairs = splitPairs(text);
    if (!pairs)
        return std::nullopt;

    constexpr std::array<std::string_view, 10> kKeys{"ssm", "ent", "vcn", "spd", "vol", "ttp", "tte", "bgs", "aue", "auf"};
    std::array<std::string_view, 10> values{};
    std::array<bool, 10> present{};
    for (const auto& [key, value] : *pairs) {
        size_t i = 0;
        while (i < kKeys.size() && kKeys[i] != key)
            ++i;
        if (i == kKeys.size() || present[i])
            return std::nullopt;
        present[i] = true;
        values[i] = value;
    }
    for (bool p : present) {
        if (!p)
            return std::nullopt;
    }
    const auto& [ssm, ent, vcn, spd, vol, ttp, tte, bgs, aue, auf] = values;

    SessionOptions options;
    if (ssm != "1")
        return std::nullopt;

    options.voice = findVoice(ent, vcn);
    if (!options.voice)
        return std::nullopt;

    const auto speed = parseDecimal(spd, 10);
    const auto volume = parseDecimal(vol, 10);
    if (!speed || !volume)
        return std::nullopt;
    options.speed = *speed;
    options.volume = *volume;

    if (ttp == "text")
        options.ssml = false;
    else if (ttp == "ssml")
        options.ssml = true;
    else
        return std::nullopt;

    bool knownEncoding = false;
    for (const auto& [name, encoding] : kTextEncodings) {
        if (name == tte) {
            options.textEncoding = encoding;
            knownEncoding = true;
        }
    }
    if (!knownEncoding)
        return std::nullopt;

    if (bgs == "0")
        options.background = false;
    else if (bgs == "1")
        options.background = true;
    else
        return std::nullopt;

    if (!parseAudioEncoding(aue, options))
        return std::nullopt;

    if (auf == "audio/L16;rate=8000")
        options.sampleRate = 8000;
    else if (auf == "audio/L16;rate=16000")
        options.sampleRate = 16000;
    else
        return std::nullopt;

    return options;
}

} // namespace tavimar::msc
