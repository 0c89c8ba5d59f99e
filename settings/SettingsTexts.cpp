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

const std::vector<Text>& engineTypes()
{
    static const auto v = gbkAll({"中文合成引擎", "英文合成引擎", "个性化语音引擎"});
    return v;
}

const std::vector<VoiceTable>& voiceTables()
{
    // The two voices of the first engine are written with ASCII parentheses, all others
    // with full-width ones; selection compares bytes, so this matters.
    static const std::vector<VoiceTable> v = {
        {gbk("中文合成引擎"), gbkAll({"小妍(青年女声)", "小宇(青年男声)"}), gbk("小妍(青年女声)")},
        {gbk("英文合成引擎"), gbkAll({"Catherine（英文女声）", "henry（英文男声）"}), gbk("Catherine（英文女声）")},
        {gbk("个性化语音引擎"),
         gbkAll({"小梅（粤语）", "小莉（台湾普通话）", "小蓉（四川话）", "小芸（东北话）", "小坤（河南话）",
                 "小强（湖南话）", "小莹（陕西话）", "小芹（青年女声）", "小峰（青年男声）", "楠楠（童年女声）",
                 "小佳（少年女声）", "天畅（青年女声）", "老孙（老年男声）", "Terry（青年女英文）",
                 "艳萍（带语气）"}),
         gbk("艳萍（带语气）")},
    };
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
