// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/OptionLists.h"
#include "settings/SessionParams.h"
#include "settings/SettingsTexts.h"
#include "settings/SynthesisSettings.h"
#include "libmsc/VoiceTable.h"
#include "tests/support/SettingsFixture.h"

#include <functional>

namespace tavimar::test {
namespace {

struct ParamsCase {
    const char* name;
    std::function<void(FakePanel&)> change;  // user choices on top of the defaults
    const char* expected;
};

void engine(FakePanel& f, const char* text)
{
    FakePanel::choose(f.engineType, gbk(text));
    RebuildVoiceList(f.panel);
}

void encoding(FakePanel& f, const char* text)
{
    FakePanel::choose(f.audioEncoding, text);
    RebuildCompressionLevels(f.panel);
}

class SessionParamsTest : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(SessionParamsTest, GivesTheExactText)
{
    FakePanel f;
    FillOptionLists(f.panel);
    if (GetParam().change)
        GetParam().change(f);
    auto params = BuildSessionParams(f.panel);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(*params, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SessionParamsTest,
    ::testing::Values(
        ParamsCase{"defaults", nullptr,
                   "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
        ParamsCase{"chinese", [](FakePanel& f) { engine(f, "中文合成引擎"); },
                   "ssm=1,ent=intp65,vcn=xiaoyan,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
        ParamsCase{"chinese_second_voice",
                   [](FakePanel& f) {
                       engine(f, "中文合成引擎");
                       f.voice.selected = 1;
                   },
                   "ssm=1,ent=intp65,vcn=xiaoyu,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
        ParamsCase{"english_henry",
                   [](FakePanel& f) {
                       engine(f, "英文合成引擎");
                       FakePanel::choose(f.voice, gbk("henry（英文男声）"));
                   },
                   "ssm=1,ent=intp65_en,vcn=henry,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
        ParamsCase{"english_default", [](FakePanel& f) { engine(f, "英文合成引擎"); },
                   "ssm=1,ent=intp65_en,vcn=Catherine,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
        ParamsCase{"personal_second_voice", [](FakePanel& f) { f.voice.selected = 1; },
                   "ssm=1,ent=vivi21,vcn=vixl,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
        ParamsCase{"raw_sends_no_level", [](FakePanel& f) { encoding(f, "raw"); },
                   "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=raw,auf=audio/L16;rate=16000"},
        ParamsCase{"amr_level_zero",
                   [](FakePanel& f) {
                       encoding(f, "amr");
                       FakePanel::choose(f.compressionLevel, "0");
                   },
                   "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=amr;0,auf=audio/L16;rate=16000"},
        ParamsCase{"everything_else",
                   [](FakePanel& f) {
                       encoding(f, "speex-wb");
                       FakePanel::choose(f.compressionLevel, "10");
                       FakePanel::choose(f.textType, gbk("ssml格式文本"));
                       FakePanel::choose(f.speed, "0");
                       FakePanel::choose(f.volume, "10");
                       FakePanel::choose(f.textEncoding, "UNICODE");
                       FakePanel::choose(f.backgroundSound, "1");
                       FakePanel::choose(f.audioFormat, "audio/L16;rate=8000");
                       FakePanel::choose(f.voice, gbk("老孙（老年男声）"));
                   },
                   "ssm=1,ent=vivi21,vcn=vils,spd=0,vol=10,ttp=ssml,tte=UNICODE,bgs=1,aue=speex-wb;10,auf=audio/L16;rate=8000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionParamsDefaults, WorkedExampleIs103Characters)
{
    FakePanel f;
    FillOptionLists(f.panel);
    EXPECT_EQ(BuildSessionParams(f.panel)->size(), 103u);
}

TEST(SessionParamsMissingCode, NeverYieldsAText)
{
    struct Case {
        const char* name;
        std::function<void(FakePanel&)> spoil;
    };
    const Case cases[] = {
        // The voice list out of step with the engine: position 14 under the first engine.
        {"voice_past_table", [](FakePanel& f) { f.engineType.selected = 0; }},
        {"no_engine", [](FakePanel& f) { f.engineType.selected = -1; }},
        {"no_text_type", [](FakePanel& f) { f.textType.selected = -1; }},
        {"no_voice", [](FakePanel& f) { f.voice.selected = -1; }},
    };
    for (const auto& c : cases) {
        FakePanel f;
        FillOptionLists(f.panel);
        c.spoil(f);
        EXPECT_FALSE(BuildSessionParams(f.panel).has_value()) << c.name;
    }
}

// Callers without a window start from the same defaults the window shows.
TEST(SynthesisSettingsModel, TheDefaultsAreWhatAFreshPanelShows)
{
    FakePanel f;
    FillOptionLists(f.panel);
    EXPECT_EQ(settingsShown(f.panel), defaultSettings());
    EXPECT_EQ(sessionParamsOf(defaultSettings()),
              "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000");

    SynthesisSettings s = defaultSettings();
    s.voice = "vils";
    s.ssml = true;
    s.audioEncoding = "raw";
    s.compression.reset();
    s.sampleRate = 8000;
    EXPECT_EQ(sessionParamsOf(s),
              "ssm=1,ent=vivi21,vcn=vils,spd=6,vol=8,ttp=ssml,tte=GB2312,bgs=0,aue=raw,auf=audio/L16;rate=8000");
}

// One voice table feeds the lists and the library: every voice offered can be spoken.
TEST(SynthesisSettingsModel, EveryVoiceInTheListsIsAVoiceOfTheLibrary)
{
    size_t voices = 0;
    for (const auto& table : settings_texts::voiceTables()) {
        ASSERT_EQ(table.voices.size(), table.voiceCodes.size());
        EXPECT_FALSE(table.defaultVoiceCode.empty()) << table.engineCode;
        for (const auto& code : table.voiceCodes) {
            EXPECT_NE(msc::findVoice(table.engineCode, code), nullptr) << table.engineCode << " " << code;
            ++voices;
        }
    }
    EXPECT_EQ(voices, msc::voiceProfiles().size());
}

}  // namespace
}  // namespace tavimar::test
