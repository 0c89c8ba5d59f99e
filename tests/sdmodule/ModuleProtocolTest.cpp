// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/sdmodule/ModuleRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tavimar::sdmodule::test {
namespace {

// A conversation after INIT and AUDIO: lines Speech Dispatcher sends ("WAIT x" waits until x has
// come out, as Speech Dispatcher waits for a message's end before it sends more) and every line
// the module answers with, in order.
struct Exchange {
    std::string name;
    std::vector<std::string> input;
    std::vector<std::string> output;
};

void PrintTo(const Exchange& e, std::ostream* os)
{
    *os << e.name;
}

class ModuleExchangeTest : public testing::TestWithParam<Exchange> {};

TEST_P(ModuleExchangeTest, AnswersAndEventsComeInOrder)
{
    ModuleRig rig;
    rig.send({"INIT", "AUDIO", "audio_output_method=server", "."});
    const size_t setUp = rig.lines().size();
    std::map<std::string, size_t> waited;
    for (const auto& line : GetParam().input) {
        if (line.starts_with("WAIT ")) {
            const std::string awaited = line.substr(5);
            ASSERT_TRUE(rig.waitFor(awaited, ++waited[awaited])) << "never came: " << awaited;
        } else {
            rig.send({line});
        }
    }
    const auto all = rig.lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(setUp), all.end()), GetParam().output);
}

const std::string kAudio = "705 AUDIO";

INSTANTIATE_TEST_SUITE_P(Table, ModuleExchangeTest,
    testing::Values(
        Exchange{"MessageWithMarks",
            {"SPEAK", "<speak>一<mark name=\"m1\"/>二<mark name=\"__spd_2\"/></speak>", ".", "WAIT 702 END"},
            // One document read whole (two chunks of audio), the mark between its halves.
            {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", kAudio, "700-m1", "700 INDEX MARK", kAudio,
                "700-__spd_2", "700 INDEX MARK", "702 END"}},
        Exchange{"SettingsThenCharKeyAndIcon",
            {"SET", "rate=20", "language=zh", "punctuation_mode=all", ".", "CHAR", "a", ".", "WAIT 702 END", "KEY", "control_s", ".",
                "WAIT 702 END", "SOUND_ICON", "bell", ".", "WAIT 702 END"},
            {"203 OK RECEIVING SETTINGS", "203 OK SETTINGS RECEIVED", "202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN",
                kAudio, kAudio, "702 END", "202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", kAudio, kAudio, "702 END",
                "202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "706-bell", "706 ICON", "702 END"}},
        Exchange{"FailedSynthesisEndsAsStoppedAndTheModuleGoesOn",
            {"SPEAK", "<speak>FAIL</speak>", ".", "WAIT 703 STOP", "SPEAK", "<speak>ok</speak>", ".", "WAIT 702 END"},
            {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", kAudio, "703 STOP", "202 OK RECEIVING MESSAGE",
                "200 OK SPEAKING", "701 BEGIN", kAudio, kAudio, "702 END"}},
        Exchange{"EmptyMessageStillBeginsAndEnds",
            {"SPEAK", "<speak></speak>", ".", "WAIT 702 END"},
            // A moment of silence, so that the events never overtake the server's answer.
            {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", kAudio, "702 END"}},
        Exchange{"ErrorsAreAnswered",
            {"CHAR", "a", "b", ".", "FROB", "SET", "punctuation_mode=loud", "rate=fast", ".", "DEBUG ON /tmp/x", "QUIT", "SPEAK"},
            {"202 OK RECEIVING MESSAGE", "305 DATA MORE THAN ONE LINE", "300 ERR UNKNOWN COMMAND", "203 OK RECEIVING SETTINGS",
                "303 ERROR INVALID PARAMETER OR VALUE", "200 OK DEBUGGING ON", "210 OK QUIT"}}),
    [](const auto& info) { return info.param.name; });

// Cases whose output has a part that depends on timing: checked by what must and must not be there.
TEST(ModuleProtocolTest, StopAndPauseEndTheirMessagesAtOnce)
{
    {
        ModuleRig rig;
        rig.send({"INIT", "AUDIO", "audio_output_method=server", "."});
        rig.send({"SPEAK", "<speak>ENDLESS<mark name=\"never\"/></speak>", "."});
        ASSERT_TRUE(rig.waitFor("701 BEGIN"));
        rig.send({"STOP"});
        ASSERT_TRUE(rig.waitFor("703 STOP"));
        const auto lines = rig.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "700 INDEX MARK"), 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "702 END"), 0);
        EXPECT_EQ(lines.back(), "703 STOP");
    }
    {
        ModuleRig rig;
        rig.send({"INIT", "AUDIO", "audio_output_method=server", "."});
        // The synthesis waits after its first chunk until the pause has been asked for.
        rig.send({"SPEAK", "<speak>GATE one<mark name=\"m1\"/> two<mark name=\"m2\"/></speak>", "."});
        ASSERT_TRUE(rig.waitFor("701 BEGIN"));
        rig.send({"PAUSE"});
        rig.synthesizer().release();
        ASSERT_TRUE(rig.waitFor("704 PAUSE"));
        const auto lines = rig.lines();
        // Paused at the first mark: nothing after it goes out.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "700-m1"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "700-m2"), 0);
        EXPECT_EQ(lines.back(), "704 PAUSE");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "702 END"), 0);
    }
}

TEST(ModuleProtocolTest, ABurstOfStopAndSpeakEndsEveryMessageOnce)
{
    ModuleRig rig;
    rig.send({"INIT", "AUDIO", "audio_output_method=server", "."});
    constexpr int kPairs = 1000;
    for (int i = 0; i < kPairs; ++i) {
        rig.send({"SPEAK", "<speak>ENDLESS " + std::to_string(i) + "</speak>", "."});
        rig.send({"STOP"});
    }
    ASSERT_TRUE(rig.waitFor("703 STOP", kPairs));
    rig.send({"SPEAK", "<speak>after</speak>", "."});
    ASSERT_TRUE(rig.waitFor("702 END"));
    const auto lines = rig.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "701 BEGIN"), kPairs + 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "703 STOP"), kPairs);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "702 END"), 1);
    // Each message's events stay together: a BEGIN always follows its predecessor's end.
    int open = 0;
    for (const auto& line : lines) {
        if (line == "701 BEGIN") {
            EXPECT_EQ(open++, 0);
        } else if (line == "703 STOP" || line == "702 END") {
            EXPECT_EQ(--open, 0);
        }
    }
}

TEST(ModuleProtocolTest, MessageLinesArriveWholeWithTheirDotsRestored)
{
    ModuleRig rig;
    rig.send({"INIT", "AUDIO", "audio_output_method=server", "."});
    rig.send({"SPEAK", "<speak>first line", "..", "third line</speak>", "."});
    ASSERT_TRUE(rig.waitFor("702 END"));
    const auto documents = rig.synthesizer().documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], "first line\n.\nthird line");
}

TEST(ModuleProtocolTest, SettingsReachTheLibrarySessionAndAnUnknownVoiceFallsBack)
{
    ModuleRig rig;
    rig.send({"INIT", "AUDIO", "audio_output_method=server", "."});
    rig.send({"SET", "language=en", "voice=female1", "rate=100", "volume=-100", "synthesis_voice=NoSuchVoice", ".", "SPEAK", "<speak>hi</speak>", "."});
    ASSERT_TRUE(rig.waitFor("702 END"));
    rig.send({"SET", "synthesis_voice=vixm", "pitch=40", ".", "SPEAK", "<speak>hi</speak>", "."});
    ASSERT_TRUE(rig.waitFor("702 END", 2));
    // The next client names no voice: the voice type counts again.
    rig.send({"SET", "synthesis_voice=NULL", "language=zh", "voice=male1", "pitch=0", ".", "SPEAK", "<speak>hi</speak>", "."});
    ASSERT_TRUE(rig.waitFor("702 END", 3));
    const auto params = rig.synthesizer().params();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0], "ssm=1,ent=intp65_en,vcn=Catherine,spd=10,vol=0,ttp=text,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000");
    EXPECT_NE(params[1].find("vcn=vixm,"), std::string::npos);
    EXPECT_NE(params[1].find(",ttp=ssml,"), std::string::npos);
    EXPECT_NE(params[2].find("vcn=xiaoyu,spd=10,vol=0,"), std::string::npos);
    const auto documents = rig.synthesizer().documents();
    EXPECT_EQ(documents[1], "<speak><prosody pitch=\"+20%\">hi</prosody></speak>");
    EXPECT_EQ(documents[2], "hi");
}

TEST(ModuleProtocolTest, VoiceListNamesEveryVoiceOnce)
{
    ModuleRig rig;
    rig.send({"INIT", "LIST VOICES"});
    const auto lines = rig.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "200 OK VOICE LIST SENT");
    std::vector<std::string> names;
    for (const auto& line : lines) {
        if (!line.starts_with("200-"))
            continue;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        names.push_back(line.substr(4, tab - 4));
        const std::string language = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        EXPECT_TRUE(language == "zh" || language == "yue" || language == "en") << line;
    }
    const size_t count = names.size();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()) - names.begin(), static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(std::count(names.begin(), names.end(), "vixm"), 1);
    EXPECT_EQ(count, msc::voiceProfiles().size());
}

} // namespace
} // namespace tavimar::sdmodule::test
