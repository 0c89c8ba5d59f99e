// SPDX-License-Identifier: GPL-3.0-or-later
// Which text each voice is given: Mandarin runs go through the reader as pinyin, Cantonese
// runs as Han text, everything else as written.

#include "libmsc/ChineseReader.h"
#include "libmsc/SpeechService.h"

#include "tests/libmsc/FakeSpeechEngine.h"
#include "frontend/FrontEnd.h"
#include "libmsc/MscStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavimar::msc {
namespace {

using test::FakeSpeechEngine;

// Marks what it was asked for, so a test sees which runs went where.
class FakeChineseReader : public ChineseReader {
public:
    std::string pinyin(std::string_view utf8) const override { return "py(" + std::string(utf8) + ")"; }
    std::string hanText(std::string_view utf8) const override { return "han(" + std::string(utf8) + ")"; }
};

struct Given {
    std::string text;
    std::string voice; // the espeak-ng voice that got it
};

struct ReadingCase {
    const char* name;
    const char* engine;
    const char* voice;
    std::string text;
    std::vector<std::string> given; // texts the engine receives, in order
};

class ChineseReadingTest : public testing::TestWithParam<ReadingCase> {
protected:
    void SetUp() override
    {
        auto engine = std::make_unique<FakeSpeechEngine>();
        engine->samplesPerByte = 1;
        m_engine = engine.get();
        m_service = std::make_unique<SpeechService>(std::move(engine), std::make_shared<FakeChineseReader>());
        ASSERT_EQ(m_service->start(EngineSettings{}), MscOk);
    }
    void TearDown() override { m_service->stop(); }

    std::vector<SynthRequest> speak(const ReadingCase& c)
    {
        const std::string params = std::string("ssm=1,ent=") + c.engine + ",vcn=" + c.voice
            + ",spd=5,vol=10,ttp=text,tte=UTF8,bgs=0,aue=raw,auf=audio/L16;rate=16000";
        const auto begun = m_service->beginSession(params);
        EXPECT_EQ(begun.status, MscOk);
        if (!begun.id)
            return {};
        const std::string id = begun.id;
        EXPECT_EQ(m_service->putText(id, c.text), MscOk);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && m_service->getAudio(id).synthStatus != SynthComplete) { }
        m_service->endSession(id);
        return m_engine->requests();
    }

    FakeSpeechEngine* m_engine = nullptr;
    std::unique_ptr<SpeechService> m_service;
};

TEST_P(ChineseReadingTest, EachRunReachesItsVoiceInTheFormThatVoiceReads)
{
    const ReadingCase& c = GetParam();
    const auto requests = speak(c);
    std::vector<std::string> given;
    for (const auto& r : requests)
        given.push_back(r.text);
    EXPECT_EQ(given, c.given);

    // A run given as pinyin goes to a Mandarin voice, Han text to Cantonese, the rest elsewhere.
    for (const auto& r : requests) {
        const Reading reading = readingOf(r.voice);
        if (r.text.starts_with("py("))
            EXPECT_EQ(reading, Reading::Pinyin) << r.voice;
        else if (r.text.starts_with("han("))
            EXPECT_EQ(reading, Reading::HanText) << r.voice;
        else
            EXPECT_EQ(reading, Reading::AsWritten) << r.voice;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChineseReadingTest,
    testing::Values(
        ReadingCase{"personal_mandarin_voice", "vivi21", "viyping", "我喜欢用Windows 10电脑。",
            {"py(我喜欢用)", "Windows 10", "py(电脑。)"}},
        ReadingCase{"engine_mandarin_voice_keeps_numbers_in_the_run", "intp65", "xiaoyan", "涨到了7.25元，2031年见",
            {"py(涨到了7.25元，2031年见)"}},
        ReadingCase{"units_after_numbers_stay_chinese", "vivi21", "vils", "重5kg，气温25°C",
            {"py(重5kg，气温25°C)"}},
        ReadingCase{"cantonese_gets_han_text", "vivi21", "vixm", "2031年用Windows 10",
            {"han(2031年用)", "Windows 10"}},
        ReadingCase{"english_voice_reads_han_runs_through_mandarin", "intp65_en", "Catherine", "Hello 你好2031年 world.",
            {"Hello ", "py(你好2031年 )", "world."}},
        ReadingCase{"english_text_untouched", "vivi21", "viterry", "Plain 3.5 text.", {"Plain 3.5 text."}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(ReadingOfVoiceTest, EveryVoiceReadsItsOwnScriptAndTheOtherOneInTheRightForm)
{
    for (const VoiceProfile& profile : voiceProfiles()) {
        const EspeakVoice& han = profile.script == Script::Han ? profile.native : profile.foreign;
        const EspeakVoice& latin = profile.script == Script::Han ? profile.foreign : profile.native;
        EXPECT_NE(readingOf(han.name), Reading::AsWritten) << profile.code;
        EXPECT_EQ(readingOf(latin.name), Reading::AsWritten) << profile.code;
    }
    EXPECT_EQ(readingOf("yue+f1"), Reading::HanText);
    EXPECT_EQ(readingOf("cmn-latn-pinyin"), Reading::Pinyin);
    EXPECT_EQ(readingOf("en-us+m3"), Reading::AsWritten);
}

TEST(FrontEndReaderTest, WithoutReadingDataMandarinGetsTheTextAsWritten)
{
    const FrontEndReader reader(nullptr);
    EXPECT_FALSE(reader.hasData());
    EXPECT_EQ(reader.pinyin("涨到了7.25元"), "涨到了7.25元");
    EXPECT_EQ(prepareRun(nullptr, Reading::Pinyin, "你好"), "你好");
    EXPECT_EQ(prepareRun(&reader, Reading::AsWritten, "2031年"), "2031年");
}

} // namespace
} // namespace tavimar::msc
