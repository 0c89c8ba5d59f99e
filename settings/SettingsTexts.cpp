// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsTexts.h"

#include "platform/Gbk.h"

namespace tavimar::settings_texts {

namespace {
std::vector<Text> gbkAll(std::initializer_list<const char*> items)
{
    std::vector<Text> out;
    for (const char* s : items)
        out.push_back(gbk(s));
    return out;
}
}  // namespace

const std::vector<VoiceTable>& voiceTables()
{
    static const std::vector<VoiceTable> v = [] {
        std::vector<VoiceTable> out;
        const auto add = [&out](const char* engine, const char* engineName, const char* code, const char* name,
                                bool isDefault) {
            if (out.empty() || out.back().engineCode != engine)
                out.push_back({gbk(engineName), {}, {}, engine, {}, {}});
            auto& table = out.back();
            table.voices.push_back(gbk(name));
            table.voiceCodes.push_back(code);
            if (isDefault) {
                table.defaultVoice = table.voices.back();
                table.defaultVoiceCode = code;
            }
        };
#define TAVIMAR_VOICE(engine, engineName, code, name, isDefault, ...) add(engine, engineName, code, name, isDefault);
#include "voices/VoiceRows.inc"
#undef TAVIMAR_VOICE
        return out;
    }();
    return v;
}

const std::vector<Text>& engineTypes()
{
    static const std::vector<Text> v = [] {
        std::vector<Text> out;
        for (const auto& table : voiceTables())
            out.push_back(table.engine);
        return out;
    }();
    return v;
}

const std::vector<Text>& textTypes()
{
    static const auto v = gbkAll({"普通格式文本", "ssml格式文本"});
    return v;
}

const std::vector<Text>& textEncodings()
{
    static const std::vector<Text> v = {"AUTO", "GB2312", "GBK", "BIG5", "UNICODE", "GB18030", "UTF8"};
    return v;
}

const std::vector<Text>& backgroundSounds()
{
    static const std::vector<Text> v = {"0", "1"};
    return v;
}

const std::vector<Text>& audioEncodings()
{
    static const std::vector<Text> v = {"raw", "amr", "amr-fx", "amr-wb", "amr-wb-fx", "speex", "speex-wb"};
    return v;
}

const std::vector<Text>& audioFormats()
{
    static const std::vector<Text> v = {"audio/L16;rate=8000", "audio/L16;rate=16000"};
    return v;
}

const Text& noCompression()
{
    static const Text t = gbk("无压缩");
    return t;
}

}  // namespace tavimar::settings_texts
