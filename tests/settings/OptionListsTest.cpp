// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/OptionLists.h"
#include "tests/support/SettingsFixture.h"

#include <gtest/gtest.h>

namespace tavimar::test {
namespace {

const auto kPersonalVoices = gbkList({"小梅（粤语）", "小莉（台湾普通话）", "小蓉（四川话）", "小芸（东北话）",
                                      "小坤（河南话）", "小强（湖南话）", "小莹（陕西话）", "小芹（青年女声）",
                                      "小峰（青年男声）", "楠楠（童年女声）", "小佳（少年女声）",
                                      "天畅（青年女声）", "老孙（老年男声）", "Terry（青年女英文）",
                                      "艳萍（带语气）"});

class OptionListsTest : public ::testing::Test {
protected:
    FakePanel f;
    void SetUp() override { FillOptionLists(f.panel); }

    void expectDefaults()
    {
        EXPECT_EQ(f.engineType.items, gbkList({"中文合成引擎", "英文合成引擎", "个性化语音引擎"}));
        EXPECT_EQ(f.engineType.selected, 2);
        EXPECT_EQ(f.voice.items, kPersonalVoices);
        EXPECT_EQ(f.voice.selected, 14);
        EXPECT_EQ(f.speed.items, numbers(10));
        EXPECT_EQ(f.speed.selected, 6);
        EXPECT_EQ(f.volume.items, numbers(10));
        EXPECT_EQ(f.volume.selected, 8);
        EXPECT_EQ(f.textType.items, gbkList({"普通格式文本", "ssml格式文本"}));
        EXPECT_EQ(f.textType.selected, 0);
        EXPECT_EQ(f.textEncoding.items,
                  (std::vector<Text>{"AUTO", "GB2312", "GBK", "BIG5", "UNICODE", "GB18030", "UTF8"}));
        EXPECT_EQ(f.textEncoding.selected, 1);
        EXPECT_EQ(f.backgroundSound.items, (std::vector<Text>{"0", "1"}));
        EXPECT_EQ(f.backgroundSound.selected, 0);
        EXPECT_EQ(f.audioEncoding.items,
                  (std::vector<Text>{"raw", "amr", "amr-fx", "amr-wb", "amr-wb-fx", "speex", "speex-wb"}));
        EXPECT_EQ(f.audioEncoding.selected, 5);
        EXPECT_EQ(f.audioFormat.items, (std::vector<Text>{"audio/L16;rate=8000", "audio/L16;rate=16000"}));
        EXPECT_EQ(f.audioFormat.selected, 1);
        EXPECT_EQ(f.compressionLevel.items, numbers(10));
        EXPECT_EQ(f.compressionLevel.selectedText(), "7");
    }
};

TEST_F(OptionListsTest, StartsAtTheDefaults)
{
    expectDefaults();
    EXPECT_TRUE(SettingsComplete(f.panel));
}

TEST_F(OptionListsTest, DefaultValuesRestoreEverythingWithoutAddingItems)
{
    FakePanel::choose(f.engineType, gbk("英文合成引擎"));
    RebuildVoiceList(f.panel);
    FakePanel::choose(f.voice, gbk("henry（英文男声）"));
    FakePanel::choose(f.speed, "0");
    FakePanel::choose(f.volume, "10");
    FakePanel::choose(f.textType, gbk("ssml格式文本"));
    FakePanel::choose(f.textEncoding, "UTF8");
    FakePanel::choose(f.backgroundSound, "1");
    FakePanel::choose(f.audioEncoding, "speex-wb");
    RebuildCompressionLevels(f.panel);
    FakePanel::choose(f.compressionLevel, "2");
    FakePanel::choose(f.audioFormat, "audio/L16;rate=8000");

    ApplyDefaultSettings(f.panel);
    expectDefaults();
    ApplyDefaultSettings(f.panel);
    expectDefaults();
}

TEST_F(OptionListsTest, DefaultValuesReselectTheDefaultVoiceUnderAnUnchangedEngine)
{
    FakePanel::choose(f.voice, gbk("小梅（粤语）"));
    ApplyDefaultSettings(f.panel);
    EXPECT_EQ(f.voice.selectedText(), gbk("艳萍（带语气）"));
}

struct VoiceCase {
    const char* engine;
    std::vector<const char*> voices;
    int selected;
};

class VoiceListTest : public OptionListsTest, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(VoiceListTest, FollowsTheChosenEngine)
{
    // Pick a non-default voice first: the rebuild must not keep it.
    FakePanel::choose(f.voice, gbk("小莉（台湾普通话）"));
    FakePanel::choose(f.engineType, gbk(GetParam().engine));
    RebuildVoiceList(f.panel);

    std::vector<Text> expected;
    for (auto* v : GetParam().voices)
        expected.push_back(gbk(v));
    EXPECT_EQ(f.voice.items, expected);
    EXPECT_EQ(f.voice.selected, GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Engines, VoiceListTest,
                         ::testing::Values(VoiceCase{"中文合成引擎", {"小妍(青年女声)", "小宇(青年男声)"}, 0},
                                           VoiceCase{"英文合成引擎", {"Catherine（英文女声）", "henry（英文男声）"}, 0},
                                           VoiceCase{"个性化语音引擎",
                                                     {"小梅（粤语）", "小莉（台湾普通话）", "小蓉（四川话）",
                                                      "小芸（东北话）", "小坤（河南话）", "小强（湖南话）",
                                                      "小莹（陕西话）", "小芹（青年女声）", "小峰（青年男声）",
                                                      "楠楠（童年女声）", "小佳（少年女声）", "天畅（青年女声）",
                                                      "老孙（老年男声）", "Terry（青年女英文）", "艳萍（带语气）"},
                                                     14}));

TEST_F(OptionListsTest, ReturningToAnEngineSelectsItsDefaultVoiceAgain)
{
    FakePanel::choose(f.engineType, gbk("英文合成引擎"));
    RebuildVoiceList(f.panel);
    FakePanel::choose(f.voice, gbk("henry（英文男声）"));
    FakePanel::choose(f.engineType, gbk("中文合成引擎"));
    RebuildVoiceList(f.panel);
    FakePanel::choose(f.engineType, gbk("英文合成引擎"));
    RebuildVoiceList(f.panel);
    EXPECT_EQ(f.voice.selectedText(), gbk("Catherine（英文女声）"));
}

TEST_F(OptionListsTest, UnknownEngineLeavesNoVoiceAndIncompleteSettings)
{
    f.engineType.selected = -1;
    RebuildVoiceList(f.panel);
    EXPECT_TRUE(f.voice.items.empty());
    EXPECT_EQ(f.voice.selected, -1);
    EXPECT_FALSE(SettingsComplete(f.panel));
}

struct LevelCase {
    Text encoding;
    std::vector<Text> levels;
    Text selected;
};

class CompressionLevelTest : public OptionListsTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(CompressionLevelTest, FollowsTheChosenEncoding)
{
    FakePanel::choose(f.compressionLevel, "3");
    FakePanel::choose(f.audioEncoding, GetParam().encoding);
    RebuildCompressionLevels(f.panel);
    EXPECT_EQ(f.compressionLevel.items, GetParam().levels);
    EXPECT_EQ(f.compressionLevel.selectedText(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, CompressionLevelTest,
                         ::testing::Values(LevelCase{"raw", {gbk("无压缩")}, gbk("无压缩")},
                                           LevelCase{"amr", numbers(7), "5"}, LevelCase{"amr-fx", numbers(7), "5"},
                                           LevelCase{"amr-wb", numbers(7), "5"},
                                           LevelCase{"amr-wb-fx", numbers(7), "5"},
                                           LevelCase{"speex", numbers(10), "7"},
                                           LevelCase{"speex-wb", numbers(10), "7"}));

TEST_F(OptionListsTest, SwitchingEncodingsResetsTheLevel)
{
    FakePanel::choose(f.compressionLevel, "3");
    FakePanel::choose(f.audioEncoding, "amr");
    RebuildCompressionLevels(f.panel);
    EXPECT_EQ(f.compressionLevel.selectedText(), "5");
    FakePanel::choose(f.audioEncoding, "speex");
    RebuildCompressionLevels(f.panel);
    EXPECT_EQ(f.compressionLevel.selectedText(), "7");
}

TEST_F(OptionListsTest, NoEncodingLeavesNoLevelAndIncompleteSettings)
{
    f.audioEncoding.selected = -1;
    RebuildCompressionLevels(f.panel);
    EXPECT_TRUE(f.compressionLevel.items.empty());
    EXPECT_FALSE(SettingsComplete(f.panel));
}

}  // namespace
}  // namespace tavimar::test
