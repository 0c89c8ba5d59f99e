// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MessageBuilder.h"
#include "sdmodule/MessagePieces.h"

#include "sdmodule/SpokenSymbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tavimar::sdmodule {

namespace {

// Each piece as "document w<weight> [name@place ...]", one per line.
std::string describe(const std::vector<MessagePiece>& pieces)
{
    std::string out;
    for (const auto& p : pieces) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", p.weight);
        out += p.ssml + " w" + number;
        if (!p.marks.empty()) {
            out += " [";
            for (size_t i = 0; i < p.marks.size(); ++i) {
                std::snprintf(number, sizeof number, "%g", p.marks[i].at);
                out += (i ? " " : "") + p.marks[i].name + "@" + number;
            }
            out += "]";
        }
        out += "\n";
    }
    return out;
}

struct Split {
    std::string name;
    std::string ssml;
    std::string pieces; // as describe() gives them
};

void PrintTo(const Split& s, std::ostream* os)
{
    *os << s.name;
}

class SplitMessageTest : public testing::TestWithParam<Split> {};

TEST_P(SplitMessageTest, MarksArePlacesInWellFormedDocuments)
{
    EXPECT_EQ(describe(splitMessage(GetParam().ssml, {})), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitMessageTest,
    testing::Values(
        Split{"PlainText", "<speak>Hello.</speak>", "<speak>Hello.</speak> w2.8\n"},
        Split{"MarksBetweenSentencesDoNotCut", "<speak>One.<mark name=\"__spd_0\"/> Two.<mark name='b'/></speak>",
            "<speak>One. Two.</speak> w3.6 [__spd_0@1.8 b@3.6]\n"},
        Split{"MarkInsideElementsLeavesThemWhole",
            "<speak><prosody rate=\"fast\"><s>one<mark name=\"m\"/> two</s></prosody></speak>",
            "<speak><prosody rate=\"fast\"><s>one two</s></prosody></speak> w2 [m@1]\n"},
        Split{"MarkFirstAndMarksInARow", "<speak><mark name=\"a\"/><mark name=\"b\"/>x</speak>",
            "<speak>x</speak> w1 [a@0 b@0]\n"},
        Split{"MarksAlone", "<speak><mark name=\"a\"/></speak>", " w0 [a@0]\n"},
        Split{"MarkSignInTheTextIsASpace", "<speak>a\xEF\xB7\x90" "b</speak>", "<speak>a b</speak> w2\n"},
        Split{"EntitiesStayEscaped", "<speak>a &lt;b&gt; &amp; &#x4E2D; &quot;</speak>",
            "<speak>a &lt;b&gt; &amp; 中 \"</speak> w5\n"},
        Split{"BreakIsContent", "<speak><break time=\"1s\"/></speak>", "<speak><break time=\"1s\"/></speak> w0\n"},
        Split{"CommentsGoAndStrayEndTagsAreDropped", "<speak><!-- <mark name=\"no\"/> -->a</p></emphasis>b</speak>",
            "<speak>ab</speak> w1\n"},
        Split{"UnclosedElementIsClosed", "<speak><emphasis>loud", "<speak><emphasis>loud</emphasis></speak> w2\n"},
        // As the library reads a document: a tag left unfinished ends it, and is never read out.
        Split{"UnfinishedTagEndsTheDocument", "<speak>a <mark name=\"x", "<speak>a </speak> w1\n"},
        Split{"DoctypeAndCdata", "<!DOCTYPE speak [<!ENTITY e \"x\">]><speak>&e;<![CDATA[a<b]]></speak>",
            "<speak>a&lt;b</speak> w2.5\n"},
        Split{"AttributesAreWrittenAgain", "<speak><prosody rate='fast' pitch=\"a&amp;b\">x</prosody>",
            "<speak><prosody rate=\"fast\" pitch=\"a&amp;b\">x</prosody></speak> w1\n"},
        Split{"TextWithoutMarkup", "2.5.1 < 3", "<speak>2.5.1 &lt; 3</speak> w6.1\n"},
        Split{"NothingToSay", "<speak>  </speak>", ""},
        Split{"InvalidUtf8AndControlsBecomeSpaces", "<speak>a\xff\xfe" "b\x01" "c\xe4\xb8</speak>",
            "<speak>a  b c  </speak> w3\n"}),
    [](const auto& info) { return info.param.name; });

TEST(SplitMessageTest, TextAroundAMarkIsRewrittenAndReadAsOne)
{
    // Orca marks every word: "3:45 pm" stays a time for the front end, and a symbol's name is
    // said where it stands.
    const auto transform = [](std::string_view text) {
        return speakPunctuation(text, PunctuationMode::Most, NameLanguage::Chinese);
    };
    const auto pieces = splitMessage("<speak><mark name=\"0:2\"/>下午 <mark name=\"3:7\"/>3:45 <mark name=\"8:10\"/>pm "
                                     "<mark name=\"11:13\"/>价格¥12.5 <mark name=\"x\"/>(注)</speak>",
        transform);
    EXPECT_EQ(describe(pieces),
        "<speak>下午 3:45 pm 价格¥12.5  左括号 注 右括号</speak> w20.1 [0:2@0 3:7@2 8:10@5.8 11:13@6.8 x@13.1]\n");
}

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
    ASSERT_EQ(job.pieces[0].marks.size(), 1u);
    EXPECT_EQ(job.pieces[0].marks[0].name, "m");
    EXPECT_EQ(job.pieces[0].marks[0].at, job.pieces[0].weight);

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
