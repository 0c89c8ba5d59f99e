// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/ProtocolWriter.h"
#include "sdmodule/SpokenSymbols.h"
#include "sdmodule/VoiceSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimar::sdmodule {
namespace {

struct Punctuated {
    std::string text;
    PunctuationMode mode;
    NameLanguage language;
    std::string spoken;
};

void PrintTo(const Punctuated& p, std::ostream* os)
{
    *os << p.text << " (mode " << static_cast<int>(p.mode) << ")";
}

class PunctuationTest : public testing::TestWithParam<Punctuated> {};

TEST_P(PunctuationTest, NamesTheModesSymbolsAndLeavesNumbersToTheFrontEnd)
{
    EXPECT_EQ(speakPunctuation(GetParam().text, GetParam().mode, GetParam().language), GetParam().spoken);
}

using enum PunctuationMode;
using enum NameLanguage;

INSTANTIATE_TEST_SUITE_P(Table, PunctuationTest,
    testing::Values(
        Punctuated{"a@b, c.", None, English, "a@b, c."},
        Punctuated{"a@b, c.", Some, English, "a at b, c."},
        Punctuated{"a@b, c.", All, English, "a at b comma, c dot."},
        Punctuated{"你好，世界。", Some, Chinese, "你好，世界。"},
        Punctuated{"你好，世界。", All, Chinese, "你好 逗号， 世界 句号。"},
        Punctuated{"（注：见上）", Most, Chinese, "左括号 注 冒号 见上 右括号"},
        Punctuated{"3.5% 2.5.1 12:30 -5 ￥20 1,000", All, Chinese, "3.5% 2.5.1 12:30 -5 ￥20 1,000"},
        Punctuated{"50% off", Some, English, "50% off"},
        Punctuated{"100 % x-y", Most, English, "100 percent x dash y"},
        Punctuated{"a#b", Most, Chinese, "a 井号 b"}));

struct Key {
    std::string key;
    std::string english;
    std::string chinese;
};

void PrintTo(const Key& k, std::ostream* os)
{
    *os << k.key;
}

class KeyNameTest : public testing::TestWithParam<Key> {};

TEST_P(KeyNameTest, ReadsKeysInTheVoicesLanguage)
{
    EXPECT_EQ(keyName(GetParam().key, English), GetParam().english);
    EXPECT_EQ(keyName(GetParam().key, Chinese), GetParam().chinese);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyNameTest,
    testing::Values(Key{"control_s", "Control S", "控制 S"}, Key{"shift_control_alt_delete", "Shift Control Alt Delete", "上档 控制 Alt 删除"},
        Key{"a", "A", "A"}, Key{"_", "underline", "下划线"}, Key{"control__", "Control underline", "控制 下划线"},
        Key{"double-quote", "Double quote", "双引号"}, Key{"kp-enter", "Keypad enter", "小键盘 回车"}, Key{"kp-7", "Keypad 7", "小键盘 7"},
        Key{"f12", "F12", "F12"}, Key{"space", "Space", "空格"}, Key{"1", "1", "1"},
        Key{"who-knows", "who-knows", "who-knows"}));

TEST(CharacterNameTest, SymbolsAndBlanksByNameOthersAsThemselves)
{
    EXPECT_EQ(characterName(" ", English), "space");
    EXPECT_EQ(characterName("，", Chinese), "逗号");
    EXPECT_EQ(characterName("中", Chinese), "中");
    EXPECT_EQ(characterName("ab", English), "");
}

TEST(ProtocolWriterTest, AudioIsEscapedSoNoLineFeedIsInTheData)
{
    // Bytes 0x0A and 0x7D must be escaped; 0x0A7D has both.
    const std::vector<int16_t> samples{0x0A7D, 0x0102, 0x7D0A};
    const std::string event = ProtocolWriter::audioEvent(samples, 16000);
    const std::string header = "705-bits=16\n705-num_channels=1\n705-sample_rate=16000\n705-num_samples=3\n705-big_endian=0\n705-AUDIO";
    ASSERT_TRUE(event.starts_with(header));
    EXPECT_EQ(event.substr(header.size()),
        std::string("\0\x7D\x5D\x7D\x2A\x02\x01\x7D\x2A\x7D\x5D\n705 AUDIO\n", 22));
    EXPECT_EQ(ProtocolWriter::markEvent("a\nb"), "700-a b\n700 INDEX MARK\n");
}

struct Chosen {
    std::vector<std::pair<std::string, std::string>> set;
    std::string voice;
};

void PrintTo(const Chosen& c, std::ostream* os)
{
    for (const auto& [k, v] : c.set)
        *os << k << "=" << v << " ";
}

class ChooseVoiceTest : public testing::TestWithParam<Chosen> {};

TEST_P(ChooseVoiceTest, NameThenLanguageAndTypeThenTheLanguagesDefault)
{
    VoiceSettings settings;
    for (const auto& [name, value] : GetParam().set)
        applySetting(settings, name, value);
    EXPECT_EQ(chooseVoice(settings).code, GetParam().voice);
}

INSTANTIATE_TEST_SUITE_P(Table, ChooseVoiceTest,
    testing::Values(Chosen{{}, "xiaoyu"}, Chosen{{{"language", "zh"}, {"voice", "female1"}}, "xiaoyan"},
        Chosen{{{"language", "zh-CN"}, {"voice", "CHILD_FEMALE"}}, "vinn"}, Chosen{{{"language", "zh_HK"}}, "vixm"},
        Chosen{{{"language", "yue"}, {"voice", "female3"}}, "vixm"}, Chosen{{{"language", "en-US"}, {"voice", "male1"}}, "henry"},
        Chosen{{{"language", "en"}, {"voice", "female2"}}, "viterry"}, Chosen{{{"language", "c"}, {"voice", "female1"}}, "xiaoyan"},
        Chosen{{{"language", "en"}, {"synthesis_voice", "XIAOYAN"}}, "xiaoyan"},
        Chosen{{{"language", "en"}, {"synthesis_voice", "xiaoyan'; touch x; '"}}, "henry"},
        Chosen{{{"language", "zh"}, {"voice", "\x01garbage"}}, "xiaoyu"}));

TEST(VoiceSettingsTest, RateVolumeAndPitchMapToTheLibrarysScales)
{
    VoiceSettings s;
    const auto params = [&] { return sessionParams(chooseVoice(s), s); };
    EXPECT_NE(params().find(",spd=5,vol=8,"), std::string::npos);
    EXPECT_TRUE(applySetting(s, "rate", "-100"));
    EXPECT_TRUE(applySetting(s, "volume", "100"));
    EXPECT_NE(params().find(",spd=0,vol=10,"), std::string::npos);
    EXPECT_TRUE(applySetting(s, "rate", "+500"));
    EXPECT_TRUE(applySetting(s, "volume", "-50"));
    EXPECT_NE(params().find(",spd=10,vol=4,"), std::string::npos);
    EXPECT_FALSE(applySetting(s, "rate", "fast"));
    EXPECT_EQ(s.rate, 100);
    EXPECT_TRUE(applySetting(s, "pitch", "60"));
    EXPECT_EQ(pitchElement(s), "<prosody pitch=\"+30%\">");
    EXPECT_TRUE(applySetting(s, "pitch", "NULL"));
    EXPECT_EQ(pitchElement(s), "");
}

} // namespace
} // namespace tavimar::sdmodule
