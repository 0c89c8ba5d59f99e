// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/VoiceTable.h"

#include <optional>
#include <string_view>

namespace tavimar::msc {

enum class TextEncoding { Auto, Gb2312, Gbk, Big5, Unicode, Gb18030, Utf8 };

// The audio always comes out as PCM; the encoding is only checked and kept.
enum class AudioEncoding { Raw, Amr, AmrFx, AmrWb, AmrWbFx, Speex, SpeexWb };

// The ten pairs of the text handed to QTTSSessionBegin.
struct SessionOptions {
    const VoiceProfile* voice = nullptr;
    int speed = 5;
    int volume = 5;
    bool ssml = false;
    TextEncoding textEncoding = TextEncoding::Utf8;
    bool background = false;
    AudioEncoding audioEncoding = AudioEncoding::Raw;
    int compressionLevel = -1; // -1 for raw
    int sampleRate = 16000;
};

// Every one of ssm, ent, vcn, spd, vol, ttp, tte, bgs, aue, auf exactly once, in any order,
// with a value from its table; anything else yields nothing.
std::optional<SessionOptions> parseSessionOptions(std::string_view text);

} // namespace tavimar::msc
