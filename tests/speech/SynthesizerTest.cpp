// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Fakes.h"
#include "platform/Gbk.h"
#include "settings/OptionLists.h"
#include "tests/support/SynthesisRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace tavimar::test {
namespace {

struct Harness : SynthesisRig {
    explicit Harness(std::size_t maxAudioBytes = Synthesizer::kMaxAudioBytes) : SynthesisRig(maxAudioBytes)
    {
        FillOptionLists(panel.panel);
        // A session that never finishes must still end the test.
        clock.steadyStep = 1;
    }

    std::vector<std::string> callsUtf8() const { return lib.callsUtf8(); }
    std::vector<std::string> statusUtf8() const
    {
        std::vector<std::string> out;
        for (const auto& s : status.history)
            out.push_back(utf8FromGbkLossy(s));
        return out;
    }
};

const std::string kDefaultParams =
    "QTTSSessionBegin(ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,"
    "auf=audio/L16;rate=16000)";
const char* kSent = "成功发送转换文本，等待返回结果中......";
const char* kBusy = "正在合成语音，请稍候...";

struct Scenario {
    const char* name;
    Text text;
    std::function<void(Harness&)> setup;
    std::vector<std::string> calls;
    std::vector<std::string> statuses;
    std::vector<std::string> outputs;
};

class SynthesisFlowTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SynthesisFlowTest, CallsStatusesAndOutput)
{
    Harness h;
    h.edit.value = GetParam().text;
    if (GetParam().setup)
        GetParam().setup(h);
    h.synth.StartSynthesis();
    EXPECT_EQ(h.callsUtf8(), GetParam().calls);
    EXPECT_EQ(h.statusUtf8(), GetParam().statuses);
    EXPECT_EQ(h.outputs, GetParam().outputs);
    EXPECT_TRUE(h.fatal.messages.empty());
    EXPECT_FALSE(h.synth.collecting());
}

using P = FakeSpeechLibrary::Poll;

INSTANTIATE_TEST_SUITE_P(
    Scenarios, SynthesisFlowTest,
    ::testing::Values(
        Scenario{"half_width_spaces", "   ", nullptr, {}, {"请输入要合成语音的文本"}, {}},
        Scenario{"full_width_spaces", gbk("　 　"), nullptr, {}, {"请输入要合成语音的文本"}, {}},
        Scenario{"empty", "", nullptr, {}, {"请输入要合成语音的文本"}, {}},
        Scenario{"line_breaks_are_text", "\r\n\n",
                 [](Harness& h) { h.lib.polls = {P{"", 2}}; },
                 {kDefaultParams, "QTTSTextPut(sid1,3,)", "QTTSAudioGet(sid1)"},
                 {kSent},
                 {""}},
        Scenario{"settings_incomplete", "abc", [](Harness& h) { h.panel.compressionLevel.selected = -1; }, {},
                 {"请将合成参数设置完整!"}, {}},
        Scenario{"begin_gives_no_id", "abc", [](Harness& h) { h.lib.beginGivesId = false; }, {kDefaultParams},
                 {"启动会话失败，请检查appid是否可用"}, {}},
        Scenario{"begin_gives_status", "abc", [](Harness& h) { h.lib.beginStatus = 10106; }, {kDefaultParams},
                 {"启动会话失败，请检查appid是否可用"}, {}},
        Scenario{"put_fails", "abc", [](Harness& h) { h.lib.putResult = 1; },
                 {kDefaultParams, "QTTSTextPut(sid1,3,)"}, {"发送转换文本失败"}, {}},
        Scenario{"several_chunks", gbk("你好 世界"),
                 [](Harness& h) { h.lib.polls = {P{"ab", 1}, P{"", 1}, P{"cd", 1}, P{"ef", 2}}; },
                 {kDefaultParams, "QTTSTextPut(sid1,9,)", "QTTSAudioGet(sid1)", "QTTSAudioGet(sid1)",
                  "QTTSAudioGet(sid1)", "QTTSAudioGet(sid1)"},
                 {kSent, kBusy, kBusy, kBusy},
                 {"abcdef"}},
        Scenario{"error_code_midway", "abc",
                 [](Harness& h) { h.lib.polls = {P{"ab", 1}, P{"", 1, 10114}}; },
                 {kDefaultParams, "QTTSTextPut(sid1,3,)", "QTTSAudioGet(sid1)", "QTTSAudioGet(sid1)"},
                 {kSent, kBusy, "语音合成失败"},
                 {}},
        Scenario{"never_finishes", "abc",
                 [](Harness& h) {
                     h.clock.steadyStep = 2500;
                     h.lib.polls = {P{"ab", 1}};
                 },
                 // One chunk, then four empty polls take the clock past the time-out.
                 {kDefaultParams, "QTTSTextPut(sid1,3,)", "QTTSAudioGet(sid1)", "QTTSAudioGet(sid1)",
                  "QTTSAudioGet(sid1)", "QTTSAudioGet(sid1)", "QTTSAudioGet(sid1)"},
                 {kSent, kBusy, "语音合成失败"},
                 {}},
        Scenario{"previous_session_ended_first", "abc",
                 [](Harness& h) {
                     // A first request leaves its session open.
                     h.lib.polls = {P{"", 2}};
                     h.synth.StartSynthesis();
                     h.lib.calls.clear();
                     h.status.history.clear();
                     h.outputs.clear();
                     h.lib.polls = {P{"", 2}};
                 },
                 {"QTTSSessionEnd(sid1,正常关闭)", kDefaultParams, "QTTSTextPut(sid2,3,)", "QTTSAudioGet(sid2)"},
                 {kSent},
                 {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SynthesisFlow, AnEndlessTextIsCutAtTheAudioLimitAndSpoken)
{
    Harness h(11);
    h.lib.whenEmpty = P{"abcd", 1};  // audio for ever
    h.edit.value = "long";
    h.synth.StartSynthesis();
    ASSERT_EQ(h.outputs.size(), 1u);
    EXPECT_EQ(h.outputs[0], "abcdabcdab");  // 10 bytes: whole 16-bit samples only
    EXPECT_EQ(h.lib.count("QTTSAudioGet"), 3);
}

TEST(SynthesisFlow, TextIsSentInTheChosenEncodingAndBytesAlreadyInItUnchanged)
{
    struct Case {
        const char* name;
        const char* encoding;
        CodedText box;
        std::string sent;
    };
    const Case cases[] = {
        // A UTF-8 file with a byte-order mark, spaces and a full-width space: sent as it is.
        {"utf8_file_as_utf8", "UTF8", {"\xEF\xBB\xBF  hi\xE3\x80\x80", TextCoding::Utf8}, "\xEF\xBB\xBF  hi\xE3\x80\x80"},
        // Typed text is GBK inside the program: converted for a UTF-8 session.
        {"typed_as_utf8", "UTF8", {"  hi\xA1\xA1", TextCoding::Gb18030}, "  hi\xE3\x80\x80"},
        {"typed_as_gb2312", "GB2312", {"  hi\xA1\xA1", TextCoding::Gb18030}, "  hi\xA1\xA1"},
        {"utf8_file_as_gb2312", "GB2312", {"\xEF\xBB\xBF  hi\xE3\x80\x80", TextCoding::Utf8}, "  hi\xA1\xA1"},
    };
    for (const auto& c : cases) {
        Harness h;
        FakePanel::choose(h.panel.textEncoding, c.encoding);
        h.edit.setFileText(c.box);
        h.lib.polls = {P{"", 2}};
        h.synth.StartSynthesis();
        EXPECT_EQ(h.lib.lastText, c.sent) << c.name;
        EXPECT_EQ(h.lib.count("QTTSTextPut(sid1," + std::to_string(c.sent.size()) + ","), 1) << c.name;
    }
}

TEST(SynthesisFlow, ANewerRequestStartsOnlyAfterTheRunningCollectionReturned)
{
    Harness h;
    h.edit.value = "first";
    h.lib.polls = {P{"ab", 1}};
    bool asked = false;
    h.pump.onPump = [&] {
        if (asked)
            return;
        asked = true;
        // The watcher's tick or the button, run while events are processed.
        h.edit.value = "second";
        h.lib.polls = {P{"xy", 2}};
        h.synth.StartSynthesis();
        EXPECT_EQ(h.lib.count("QTTSSessionBegin"), 1) << "started on top of the running collection";
    };
    h.synth.StartSynthesis();
    // The replaced collection returned without output; the newer request waits for the loop.
    EXPECT_TRUE(h.outputs.empty());
    EXPECT_FALSE(h.synth.collecting());
    ASSERT_TRUE(h.pump.runPosted());

    EXPECT_EQ(h.outputs, std::vector<std::string>{"xy"});
    EXPECT_EQ(h.callsUtf8(), (std::vector<std::string>{kDefaultParams, "QTTSTextPut(sid1,5,)", "QTTSAudioGet(sid1)",
                                                       "QTTSSessionEnd(sid1,正常关闭)", kDefaultParams,
                                                       "QTTSTextPut(sid2,6,)", "QTTSAudioGet(sid2)"}));
}

// A writer that rewrites the watched file while every chunk comes in: however many requests
// replace one another, one collection at most is on the stack, only the last text's audio
// comes out, and that text is the one the edit box held last.
TEST(SynthesisFlow, TakeoversAtAnyRateNeverStackAndTheLastTextIsSpoken)
{
    struct Case {
        const char* name;
        int rewrites;          // requests made from inside collections, in all
        int rewritesPerPump;   // made between two chunks of one collection
        bool lastIsSpaces;     // the last text written holds nothing to speak
    };
    const Case cases[] = {
        {"one_per_chunk", 300, 1, false},
        {"bursts_between_chunks", 300, 4, false},
        {"last_text_empty", 50, 2, true},
    };
    for (const auto& c : cases) {
        Harness h;
        h.lib.whenEmpty = P{"ab", 1};  // every session gives audio until its text is done
        int made = 0;
        int depth = 0;
        int deepest = 0;
        h.pump.onPump = [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            for (int i = 0; i < c.rewritesPerPump && made < c.rewrites; ++i) {
                ++made;
                h.edit.value = (made == c.rewrites && c.lastIsSpaces) ? "  " : "text " + std::to_string(made);
                h.synth.StartSynthesis();
            }
            if (made == c.rewrites)
                h.lib.whenEmpty = P{"z", 2};  // the last session ends at its next poll
            --depth;
        };
        h.edit.value = "text 0";
        h.synth.StartSynthesis();
        ASSERT_TRUE(h.pump.runPosted()) << c.name;

        EXPECT_EQ(deepest, 1) << c.name;
        EXPECT_FALSE(h.synth.collecting()) << c.name;
        if (c.lastIsSpaces) {
            EXPECT_TRUE(h.outputs.empty()) << c.name;
            EXPECT_EQ(h.statusUtf8().back(), "请输入要合成语音的文本") << c.name;
        } else {
            EXPECT_EQ(h.outputs, std::vector<std::string>{"z"}) << c.name;
            EXPECT_EQ(h.lib.lastText, "text " + std::to_string(c.rewrites)) << c.name;
        }
    }
}

TEST(SynthesisFlow, ANestedRequestThatStopsAtItsChecksLeavesTheCollectionRunning)
{
    Harness h;
    h.edit.value = "first";
    h.lib.polls = {P{"ab", 1}, P{"cd", 2}};
    h.pump.onPump = [&] {
        h.edit.value = "  ";
        h.synth.StartSynthesis();
    };
    h.synth.StartSynthesis();
    EXPECT_EQ(h.outputs, std::vector<std::string>{"abcd"});
    EXPECT_EQ(h.lib.count("QTTSSessionEnd"), 0);
}

TEST(SynthesisFlow, ClosingDuringCollectionStopsItBeforeTheLibraryIsFinalised)
{
    // Shut down while a collection runs, with or without a newer request waiting for it: the
    // waiting request is dropped, the library is never called after QTTSFini, and the status
    // does not stay busy (the window may stay, after a cancelled session end).
    for (const bool newerWaiting : {false, true}) {
        Harness h;
        h.edit.value = "text";
        h.lib.polls = {P{"ab", 1}, P{"cd", 1}, P{"ef", 2}};
        h.pump.onPump = [&] {
            if (newerWaiting) {
                h.edit.value = "newer";
                h.synth.StartSynthesis();
            }
            // What shutdown does: stop the collection, end the session, finalise.
            h.synth.stopCollection();
            if (h.synth.EndSession() == 0)
                h.synth.finalise();
        };
        h.synth.StartSynthesis();
        ASSERT_TRUE(h.pump.runPosted());

        EXPECT_TRUE(h.outputs.empty()) << newerWaiting;
        const auto calls = h.callsUtf8();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "QTTSSessionEnd(sid1,正常关闭)") << newerWaiting;
        EXPECT_EQ(calls.back(), "QTTSFini()") << newerWaiting;
        EXPECT_EQ(h.statusUtf8().back(), "语音合成失败") << newerWaiting;
    }
}

TEST(SynthesisFlow, ARequestAfterFinalisingInitialisesTheLibraryAgain)
{
    Harness h;
    h.edit.value = "one";
    h.lib.polls = {P{"ab", 2}};
    h.synth.StartSynthesis();
    ASSERT_EQ(h.synth.EndSession(), 0);
    h.synth.finalise();
    h.lib.calls.clear();

    h.lib.polls = {P{"cd", 2}};
    h.synth.StartSynthesis();
    EXPECT_EQ(h.callsUtf8(), (std::vector<std::string>{"QTTSInit(cfg)", kDefaultParams, "QTTSTextPut(sid2,3,)",
                                                       "QTTSAudioGet(sid2)"}));

    // A second finalise after the cancelled session end finalises the new engine once.
    h.lib.calls.clear();
    ASSERT_EQ(h.synth.EndSession(), 0);
    h.synth.finalise();
    h.synth.finalise();
    EXPECT_EQ(h.callsUtf8(), (std::vector<std::string>{"QTTSSessionEnd(sid2,正常关闭)", "QTTSFini()"}));
}

TEST(SynthesisFlow, AFailedReinitialisationIsReportedAndNothingIsSent)
{
    Harness h;
    h.synth.finalise();
    h.lib.calls.clear();
    h.lib.initResult = 1;
    h.edit.value = "abc";
    h.synth.StartSynthesis();
    EXPECT_EQ(h.callsUtf8(), std::vector<std::string>{"QTTSInit(cfg)"});
    EXPECT_EQ(h.statusUtf8(), std::vector<std::string>{"初始化失败"});
}

TEST(SynthesisFlow, ASettingWithoutACodeIsFatalAndNeverReachesTheLibrary)
{
    Harness h;
    h.edit.value = "abc";
    h.panel.engineType.selected = 0;  // voice list still holds the fifteen voices of the third engine
    h.synth.StartSynthesis();
    EXPECT_EQ(h.fatal.messages.size(), 1u);
    EXPECT_EQ(h.lib.count("QTTSSessionBegin"), 0);
}

TEST(EndSession, CallsTheLibraryOnlyWithAnOpenSessionAndKeepsTheId)
{
    Harness h;
    EXPECT_EQ(h.synth.EndSession(), 0);
    EXPECT_TRUE(h.lib.calls.empty());

    h.edit.value = "abc";
    h.lib.polls = {P{"", 2}};
    h.synth.StartSynthesis();
    h.lib.calls.clear();
    h.lib.endResult = 7;
    EXPECT_EQ(h.synth.EndSession(), 7);
    EXPECT_EQ(h.callsUtf8(), std::vector<std::string>{"QTTSSessionEnd(sid1,正常关闭)"});
    EXPECT_EQ(h.synth.sessionId(), "sid1");
}

}  // namespace
}  // namespace tavimar::test
