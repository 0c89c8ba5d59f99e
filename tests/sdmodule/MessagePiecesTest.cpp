// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MessageBuilder.h"
#include "sdmodule/MessagePieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimar::sdmodule {

void PrintTo(const MessagePiece& p, std::ostream* os)
{
    *os << "{" << p.ssml << " | mark " << p.markAfter << "}";
}

namespace {

struct Split {
    std::string name;
    std::string ssml;
    std::vector<MessagePiece> pieces;
};

void PrintTo(const Split& s, std::ostream* os)
{
    *os << s.name;
}

class SplitMessageTest : public testing::TestWithParam<Split> {};

TEST_P(SplitMessageTest, CutsAtMarksIntoWellFormedDocuments)
{
    EXPECT_EQ(splitMessage(GetParam().ssml, {}), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitMessageTest,
    testing::Values(
        Split{"PlainText", "<speak>Hello.</speak>", {{"<speak>Hello.</speak>", ""}}},
        Split{"MarksBetweenSentences", "<speak>One.<mark name=\"__spd_0\"/> Two.<mark name='b'/></speak>",
            {{"<speak>One.</speak>", "__spd_0"}, {"<speak> Two.</speak>", "b"}}},
        Split{"MarkInsideElementsReopensThem",
            "<speak><prosody rate=\"fast\"><s>a<mark name=\"m\"/>b</s></prosody></speak>",
            {{"<speak><prosody rate=\"fast\"><s>a</s></prosody></speak>", "m"},
                {"<speak><prosody rate=\"fast\"><s>b</s></prosody></speak>", ""}}},
        Split{"MarkFirstAndMarksInARow", "<speak><mark name=\"a\"/><mark name=\"b\"/>x</speak>",
            {{"", "a"}, {"", "b"}, {"<speak>x</speak>", ""}}},
        Split{"EntitiesStayEscaped", "<speak>a &lt;b&gt; &amp; &#x4E2D; &quot;</speak>",
            {{"<speak>a &lt;b&gt; &amp; 中 \"</speak>", ""}}},
        Split{"BreakIsContent", "<speak><break time=\"1s\"/></speak>", {{"<speak><break time=\"1s\"/></speak>", ""}}},
        Split{"CommentsGoAndStrayEndTagsAreDropped", "<speak><!-- <mark name=\"no\"/> -->a</p></emphasis>b</speak>",
            {{"<speak>ab</speak>", ""}}},
        Split{"UnclosedElementIsClosed", "<speak><emphasis>loud", {{"<speak><emphasis>loud</emphasis></speak>", ""}}},
        // As the library reads a document: a tag left unfinished ends it, and is never read out.
        Split{"UnfinishedTagEndsTheDocument", "<speak>a <mark name=\"x", {{"<speak>a </speak>", ""}}},
        Split{"DoctypeAndCdata", "<!DOCTYPE speak [<!ENTITY e \"x\">]><speak>&e;<![CDATA[a<b]]></speak>",
            {{"<speak>a&lt;b</speak>", ""}}},
        Split{"AttributesAreWrittenAgain", "<speak><prosody rate='fast' pitch=\"a&amp;b\">x</prosody>",
            {{"<speak><prosody rate=\"fast\" pitch=\"a&amp;b\">x</prosody></speak>", ""}}},
        Split{"TextWithoutMarkup", "2.5.1 < 3", {{"<speak>2.5.1 &lt; 3</speak>", ""}}},
        Split{"NothingToSay", "<speak>  </speak>", {}},
        Split{"InvalidUtf8AndControlsBecomeSpaces", "<speak>a\xff\xfe" "b\x01" "c\xe4\xb8</speak>", {{"<speak>a  b c  </speak>", ""}}}),
    [](const auto& info) { return info.param.name; });

TEST(SplitMessageTest, LongTextIsCutAtSentenceEndsAndNeverInsideACharacter)
{
    std::string sentences;
    for (int i = 0; i < 40; ++i)
        sentences += "今天天气很好，我们去公园散步吧。"; // 48 bytes each
    const auto pieces = splitMessage("<speak>" + sentences + "</speak>", {}, 300, 2000);
    ASSERT_GT(pieces.size(), 4u);
    std::string joined;
    for (const auto& p : pieces) {
        ASSERT_TRUE(p.ssml.starts_with("<speak>") && p.ssml.ends_with("。</speak>")) << p.ssml;
        joined += p.ssml.substr(7, p.ssml.size() - 15);
    }
    EXPECT_EQ(joined, sentences);

    // No sentence end at all: cut at the hard limit, between characters.
    const std::string han(3000 * 3, 'x');
    std::string run;
    for (int i = 0; i < 3000; ++i)
        run += "中";
    const auto hard = splitMessage(run, {}, 300, 2000);
    ASSERT_EQ(hard.size(), 5u);
    for (const auto& p : hard)
        EXPECT_EQ((p.ssml.size() - 15) % 3, 0u) << p.ssml.size();
}

TEST(SplitMessageTest, HugeAndHostileInputStaysLinearAndWellFormed)
{
    std::string text = "<speak>";
    for (int i = 0; i < 100000; ++i)
        text += static_cast<char>(i % 7 == 0 ? '<' : i % 11 == 0 ? '\xC3' : 'a' + i % 26);
    const auto pieces = splitMessage(text, {});
    size_t bytes = 0;
    for (const auto& p : pieces) {
        bytes += p.ssml.size();
        EXPECT_LE(p.ssml.size(), 40000u);
    }
    EXPECT_LT(bytes, 1000000u);
}

TEST(MessageBuilderTest, PunctuationModeAndPitchShapeTheMessage)
{
    VoiceSettings settings;
    settings.language = "zh";
    settings.punctuation = PunctuationMode::Some;
    const auto job = buildJob(MessageKind::Speak, "<speak>价格 3.5% 上涨 @ 你<mark name=\"m\"/></speak>", settings);
    ASSERT_EQ(job.pieces.size(), 1u);
    // Without markup it goes as plain text, which the library starts on sooner.
    EXPECT_EQ(job.pieces[0].ssml, "价格 3.5% 上涨 艾特 你");
    EXPECT_TRUE(job.pieces[0].plainText);
    EXPECT_NE(job.textParams.find(",ttp=text,"), std::string::npos);
    EXPECT_EQ(job.pieces[0].markAfter, "m");

    settings.pitch = -100;
    settings.spelling = true;
    const auto spelled = buildJob(MessageKind::Speak, "<speak>ab,中</speak>", settings);
    EXPECT_EQ(spelled.pieces[0].ssml, "<speak><prosody pitch=\"-50%\">A B 逗号 中</prosody></speak>");
    EXPECT_FALSE(spelled.pieces[0].plainText);
}

TEST(MessageBuilderTest, CharactersKeysAndIcons)
{
    VoiceSettings english;
    english.language = "en";
    english.capitals = CapitalLetters::Spell;
    EXPECT_EQ(buildJob(MessageKind::Char, "Q", english).pieces[0].ssml,
        "<speak>capital <say-as interpret-as=\"characters\">Q</say-as></speak>");
    EXPECT_EQ(buildJob(MessageKind::Char, "&lt;", english).pieces[0].ssml, "less");
    EXPECT_EQ(buildJob(MessageKind::Key, "control_s", english).pieces[0].ssml, "Control S");
    VoiceSettings chinese;
    chinese.language = "zh";
    chinese.capitals = CapitalLetters::Icon;
    EXPECT_EQ(buildJob(MessageKind::Char, "中", chinese).pieces[0].ssml, "中");
    EXPECT_EQ(buildJob(MessageKind::Char, "A", chinese).pieces[0].ssml,
        "<speak><prosody pitch=\"+40%\"><say-as interpret-as=\"characters\">A</say-as></prosody></speak>");
    EXPECT_EQ(buildJob(MessageKind::Key, "control_s", chinese).pieces[0].ssml, "控制 S");
    const auto icon = buildJob(MessageKind::SoundIcon, "bell", chinese);
    EXPECT_EQ(icon.icon, "bell");
    EXPECT_TRUE(icon.pieces.empty());
}

} // namespace
} // namespace tavimar::sdmodule
