// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the built libmsc.so through its six C exports with real espeak-ng, the way the
// program's request flow does: init, begin, put, poll without pause until status 2, end.

#include "libmsc/MscLibrary.h"
#include "tests/support/PitchEstimate.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr const char* kConfig =
    "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048";

using Library = MscExports;

Library& library()
{
    static Library lib = loadMscExports(MSC_LIBRARY_PATH).exports;
    return lib;
}

std::string params(const std::string& ent, const std::string& vcn, const std::string& extra = {})
{
    std::string p = "ssm=1,ent=" + ent + ",vcn=" + vcn + ",spd=5,vol=10,ttp=text,tte=UTF8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000";
    // Later pairs of the same key replace the earlier ones.
    for (size_t start = 0; start < extra.size();) {
        const size_t comma = extra.find(',', start);
        const std::string pair = extra.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::string key = pair.substr(0, pair.find('=') + 1);
        const size_t at = p.find("," + key) != std::string::npos ? p.find("," + key) + 1 : p.find(key);
        size_t stop = p.find(",", at);
        // The auf value is last and holds no comma.
        p.replace(at, stop == std::string::npos ? std::string::npos : stop - at, pair);
        start = comma == std::string::npos ? extra.size() : comma + 1;
    }
    return p;
}

struct Speech {
    std::vector<int16_t> samples;
    int rate = 16000;
    int error = 0;
    bool complete = false;

    double seconds() const { return static_cast<double>(samples.size()) / rate; }
    double rms() const
    {
        double sum = 0;
        for (int16_t s : samples)
            sum += static_cast<double>(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
    }
    int peak() const
    {
        int p = 0;
        for (int16_t s : samples)
            p = std::max(p, std::abs(static_cast<int>(s)));
        return p;
    }
    double pitch() const { return medianPitch(samples, rate); }
};

class MscLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(library().handle, nullptr);
        ASSERT_EQ(lib().init(kConfig), MSC_OK);
    }
    void TearDown() override { lib().fini(); }

    static Library& lib() { return library(); }

    // Polls as the program does, without pause, until status 2. The deadline only turns
    // a hang into a failure.
    static Speech collect(const char* id, int rate)
    {
        Speech speech;
        speech.rate = rate;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            unsigned int length = 0;
            int status = 0;
            int error = 0;
            const void* chunk = lib().get(id, &length, &status, &error);
            if (chunk && length) {
                const auto* p = static_cast<const int16_t*>(chunk);
                speech.samples.insert(speech.samples.end(), p, p + length / 2);
            }
            speech.error = error;
            if (status == MSC_SYNTH_COMPLETE) {
                speech.complete = true;
                break;
            }
        }
        return speech;
    }

    static Speech speak(const std::string& sessionParams, std::string_view text)
    {
        int status = -1;
        const char* id = lib().begin(sessionParams.c_str(), &status);
        EXPECT_EQ(status, MSC_OK) << sessionParams;
        if (!id)
            return {};
        const std::string sessionId = id;
        EXPECT_EQ(lib().put(sessionId.c_str(), text.data(), static_cast<unsigned>(text.size()), ""), MSC_OK);
        const int rate = sessionParams.find("rate=8000") != std::string::npos ? 8000 : 16000;
        Speech speech = collect(sessionId.c_str(), rate);
        EXPECT_TRUE(speech.complete);
        EXPECT_EQ(speech.error, MSC_OK);
        EXPECT_EQ(lib().end(sessionId.c_str(), "正常关闭"), MSC_OK);
        return speech;
    }
};

struct VoiceCase {
    const char* engine;
    const char* voice;
    bool english;
};

const VoiceCase kVoices[] = {
    {"intp65", "xiaoyan", false}, {"intp65", "xiaoyu", false}, {"intp65_en", "Catherine", true},
    {"intp65_en", "henry", true}, {"vivi21", "vixm", false}, {"vivi21", "vixl", false},
    {"vivi21", "vixr", false}, {"vivi21", "vixyun", false}, {"vivi21", "vixk", false},
    {"vivi21", "vixqiang", false}, {"vivi21", "vixying", false}, {"vivi21", "vixq", false},
    {"vivi21", "vixf", false}, {"vivi21", "vinn", false}, {"vivi21", "vixjia", false},
    {"vivi21", "vitch", false}, {"vivi21", "vils", false}, {"vivi21", "viterry", true},
    {"vivi21", "viyping", false},
};

class MscVoiceTest : public MscLibraryTest, public testing::WithParamInterface<std::tuple<VoiceCase, int>> {};

TEST_P(MscVoiceTest, SpeaksAudibleSpeechOfPlausibleLengthWithoutClipping)
{
    const auto& [voice, rate] = GetParam();
    const std::string text = voice.english ? "The weather is very nice today." : "今天天气很好，我们去散步。";
    const Speech speech = speak(params(voice.engine, voice.voice, "auf=audio/L16;rate=" + std::to_string(rate)), text);
    EXPECT_GT(speech.seconds(), 1.0);
    EXPECT_LT(speech.seconds(), 6.0);
    EXPECT_GT(speech.rms(), 0.03);
    EXPECT_LT(speech.peak(), 32767);
}

INSTANTIATE_TEST_SUITE_P(Voices, MscVoiceTest, testing::Combine(testing::ValuesIn(kVoices), testing::Values(8000, 16000)),
    [](const testing::TestParamInfo<MscVoiceTest::ParamType>& info) {
        return std::string(std::get<0>(info.param).voice) + "_" + std::to_string(std::get<1>(info.param));
    });

TEST_F(MscLibraryTest, VoicesFollowTheirAgeAndSex)
{
    const std::string text = "今天天气很好，我们一起去公园散步吧。";
    const Speech girl = speak(params("vivi21", "vinn"), text);
    const Speech teenager = speak(params("vivi21", "vixjia"), text);
    const Speech woman = speak(params("intp65", "xiaoyan"), text);
    const Speech man = speak(params("intp65", "xiaoyu"), text);
    const Speech elder = speak(params("vivi21", "vils"), text);
    EXPECT_GT(girl.pitch(), teenager.pitch() * 1.1);
    EXPECT_GT(teenager.pitch(), woman.pitch() * 1.1);
    EXPECT_GT(woman.pitch(), man.pitch() * 1.5);
    EXPECT_GT(man.pitch(), elder.pitch() * 1.2);
    EXPECT_GT(elder.seconds(), man.seconds() * 1.1);
}

TEST_F(MscLibraryTest, OneSentenceInEveryEncodingGivesTheSameSpeech)
{
    // 我想去北京看大山。 — written the same in simplified and traditional characters.
    const std::string utf8 = "\xE6\x88\x91\xE6\x83\xB3\xE5\x8E\xBB\xE5\x8C\x97\xE4\xBA\xAC\xE7\x9C\x8B\xE5\xA4\xA7\xE5\xB1\xB1\xE3\x80\x82";
    struct Case {
        const char* tte;
        std::string bytes;
    };
    const Case cases[] = {
        {"GBK", "\xCE\xD2\xCF\xEB\xC8\xA5\xB1\xB1\xBE\xA9\xBF\xB4\xB4\xF3\xC9\xBD\xA1\xA3"},
        {"GB2312", "\xCE\xD2\xCF\xEB\xC8\xA5\xB1\xB1\xBE\xA9\xBF\xB4\xB4\xF3\xC9\xBD\xA1\xA3"},
        {"BIG5", "\xA7\xDA\xB7\x51\xA5\x68\xA5\x5F\xA8\xCA\xAC\xDD\xA4\x6A\xA4\x73\xA1\x43"},
        {"UNICODE", "\x11\x62\xF3\x60\xBB\x53\x17\x53\xAC\x4E\x0B\x77\x27\x59\x71\x5C\x02\x30"},
        {"UNICODE", "\xFE\xFF\x62\x11\x60\xF3\x53\xBB\x53\x17\x4E\xAC\x77\x0B\x59\x27\x5C\x71\x30\x02"},
        {"UTF8", "\xEF\xBB\xBF" + utf8},
        {"AUTO", "\xCE\xD2\xCF\xEB\xC8\xA5\xB1\xB1\xBE\xA9\xBF\xB4\xB4\xF3\xC9\xBD\xA1\xA3"},
    };
    const double reference = speak(params("intp65", "xiaoyan"), utf8).seconds();
    ASSERT_GT(reference, 1.0);
    for (const auto& c : cases) {
        const double seconds = speak(params("intp65", "xiaoyan", "tte="s + c.tte), c.bytes).seconds();
        EXPECT_NEAR(seconds, reference, reference * 0.1) << c.tte;
    }
}

TEST_F(MscLibraryTest, SsmlBreakLengthensTheSpeech)
{
    const std::string ssml = params("vivi21", "viyping", "ttp=ssml");
    const double plain = speak(ssml, "<speak>你好，世界。</speak>").seconds();
    const double broken = speak(ssml, R"(<speak>你好，<break time="1s"/>世界。</speak>)").seconds();
    EXPECT_GT(broken - plain, 0.6);
    EXPECT_LT(broken - plain, 1.3);
}

TEST_F(MscLibraryTest, SsmlTaggedChineseIsReadAsMandarin)
{
    // espeak-ng's own choice for zh-CN reads each character's name in English, much longer.
    const std::string ssml = params("vivi21", "viyping", "ttp=ssml");
    const double untagged = speak(ssml, "<speak>你好世界，今天天气很好。</speak>").seconds();
    for (const char* tagged : {R"(<speak xml:lang="zh-CN">你好世界，今天天气很好。</speak>)",
             R"(<speak><voice gender="male">你好世界，今天天气很好。</voice></speak>)",
             R"(<speak><voice name="../../zh">你好世界，今天天气很好。</voice></speak>)"})
        EXPECT_NEAR(speak(ssml, tagged).seconds(), untagged, untagged * 0.1) << tagged;
}

// The user's readings file (readings= in the init text) and SSML <phoneme>, heard: the same
// audio as the reading written out, edits heard from the next session on without a restart,
// and a phoneme above every entry.
TEST_F(MscLibraryTest, UserReadingsAndPhonemesAreHeard)
{
    char folder[] = "/tmp/tavimar-readings-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path dir = folder;
    const std::string file = (dir / "readings.txt").string();
    const auto writeReadings = [&](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
    writeReadings("# the counter calls\n单雪\tshan4 xue3\n");
    lib().fini();
    ASSERT_EQ(lib().init((kConfig + ",readings="s + file).c_str()), MSC_OK);

    const std::string text = params("vivi21", "viyping");
    const std::string ssml = params("vivi21", "viyping", "ttp=ssml");
    // The name alone, without the call around it that would make the front end read it as a
    // name by itself.
    const auto document = [](const std::string& body) { return "<speak>" + body + "。</speak>"; };
    const std::string phoneme = document(R"(<phoneme alphabet="x-pinyin" ph="shan4 xue3">单雪</phoneme>)");

    // 善 is read shan4 of itself.
    const Speech entry = speak(text, "单雪。");
    EXPECT_EQ(entry.samples, speak(text, "善雪。").samples);
    const Speech entryInSsml = speak(ssml, document("单雪"));
    const Speech phonemeSpeech = speak(ssml, phoneme);
    EXPECT_EQ(entryInSsml.samples, phonemeSpeech.samples);

    writeReadings("单雪\tchan2 yu2\n");
    EXPECT_NE(speak(ssml, document("单雪")).samples, entryInSsml.samples);
    EXPECT_EQ(speak(ssml, phoneme).samples, phonemeSpeech.samples);

    // Without the file, and with a phoneme that does not fit its text: the front end's own reading.
    std::filesystem::remove_all(dir);
    const Speech own = speak(ssml, document("单雪"));
    EXPECT_NE(own.samples, entryInSsml.samples);
    EXPECT_EQ(speak(ssml, document(R"(<phoneme alphabet="x-pinyin" ph="shan4">单雪</phoneme>)")).samples, own.samples);
}

TEST_F(MscLibraryTest, SsmlNeverMakesTheEngineLoadAFileOrRunAProgram)
{
    // espeak-ng converts a sound file it cannot read with sox through the shell; this one
    // only leaves a mark.
    const auto folder = std::filesystem::temp_directory_path() / ("msc-no-sox-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto marker = folder / "sox-ran";
    {
        std::ofstream sox(folder / "sox");
        sox << "#!/bin/sh\ntouch '" << marker.string() << "'\nexit 1\n";
    }
    std::filesystem::permissions(folder / "sox", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "/usr/bin:/bin";
    setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);

    struct Case {
        const char* ent;
        const char* vcn;
        const char* plain;
        const char* hostile;
    };
    const Case cases[] = {
        {"vivi21", "viyping", "<speak>你好，世界。</speak>", R"(<speak><audio src="/etc/passwd">你好，世界。</audio></speak>)"},
        {"intp65", "xiaoyan", "<speak>你好，世界。</speak>",
            R"(<speak><audio src="/etc/hostname"/>你好，<audio src="/etc/passwd"><audio src="/etc/hostname">世界。</audio></audio></speak>)"},
        {"intp65", "xiaoyu", "<speak>你好，世界。</speak>",
            R"(<!DOCTYPE speak [<!ENTITY p SYSTEM "/etc/passwd">]><speak>你好，&p;<voice name="../../../../../../etc/passwd">世界。</voice></speak>)"},
        {"intp65_en", "Catherine", "<speak>The fallback text.</speak>",
            R"(<speak><audio src="/etc/passwd">The fallback <audio src="file:///etc/hostname"/>text.</audio></speak>)"},
    };
    for (const auto& c : cases) {
        const std::string p = params(c.ent, c.vcn, "ttp=ssml");
        const Speech plain = speak(p, c.plain);
        const Speech hostile = speak(p, c.hostile);
        ASSERT_GT(plain.seconds(), 0.5) << c.plain;
        EXPECT_NEAR(hostile.seconds(), plain.seconds(), plain.seconds() * 0.1) << c.hostile;
        EXPECT_GT(hostile.rms(), 0.03) << c.hostile;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));

    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST_F(MscLibraryTest, EnglishWordInChineseIsReadAsAWordNotSpelled)
{
    const double alone = speak(params("intp65_en", "Catherine"), "Windows").seconds();
    struct Case {
        const char* type;
        const char* text;
    };
    const Case cases[] = {
        {"ttp=text", "我喜欢用Windows电脑。"},
        {"ttp=ssml", "我喜欢用Windows电脑。"},
        {"ttp=ssml", R"(<speak>我喜欢用<lang xml:lang="en-US">Windows</lang>电脑。</speak>)"},
    };
    for (const auto& c : cases) {
        const std::string chinese = params("intp65", "xiaoyan", c.type);
        const double without = speak(chinese, "我喜欢用电脑。").seconds();
        const double with = speak(chinese, c.text).seconds();
        // Spelled as seven pinyin letters it adds about twice the English word.
        EXPECT_GT(with - without, alone * 0.5) << c.text;
        EXPECT_LT(with - without, alone * 1.4) << c.text;
    }
}

TEST_F(MscLibraryTest, SpeedAndVolumeTakeEffect)
{
    const std::string text = "今天天气很好，我们一起去公园散步吧。";
    const Speech slow = speak(params("vivi21", "viyping", "spd=0"), text);
    const Speech normal = speak(params("vivi21", "viyping", "spd=5"), text);
    const Speech fast = speak(params("vivi21", "viyping", "spd=10"), text);
    EXPECT_GT(slow.seconds(), normal.seconds() * 1.4);
    EXPECT_LT(fast.seconds(), normal.seconds() * 0.75);

    const Speech quiet = speak(params("vivi21", "viyping", "vol=3"), text);
    const Speech silent = speak(params("vivi21", "viyping", "vol=0"), text);
    EXPECT_NEAR(quiet.rms() / normal.rms(), 0.3, 0.05);
    EXPECT_GT(silent.seconds(), 1.0);
    EXPECT_EQ(silent.peak(), 0);
}

TEST_F(MscLibraryTest, BackgroundBedFillsThePauses)
{
    const std::string pause = R"(<speak><break time="1s"/></speak>)";
    const Speech bare = speak(params("vivi21", "viyping", "ttp=ssml"), pause);
    const Speech bed = speak(params("vivi21", "viyping", "ttp=ssml,bgs=1"), pause);
    EXPECT_LT(bare.rms(), 0.001);
    EXPECT_GT(bed.rms(), 0.002);
    EXPECT_LT(bed.peak(), 32768 / 10);
}

class MscInvalidParamsTest : public MscLibraryTest, public testing::WithParamInterface<const char*> {};

TEST_P(MscInvalidParamsTest, GiveAStatusAndNoSession)
{
    int status = 0;
    EXPECT_EQ(lib().begin(GetParam(), &status), nullptr);
    EXPECT_NE(status, MSC_OK);
}

INSTANTIATE_TEST_SUITE_P(Table, MscInvalidParamsTest,
    testing::Values("",
        "ssm=1,ent=vivi21,vcn=xiaoyan,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=raw;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=amr;9,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=44100",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=UTF16,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7"));

TEST_F(MscLibraryTest, EndingASessionMidTextStopsItCleanly)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "今天天气很好，我们一起去公园散步吧。";
    int status = -1;
    const std::string id = lib().begin(params("vivi21", "viyping").c_str(), &status);
    ASSERT_EQ(lib().put(id.c_str(), text.data(), static_cast<unsigned>(text.size()), ""), MSC_OK);
    unsigned int length = 0;
    int synth = 0;
    int error = 0;
    while (!lib().get(id.c_str(), &length, &synth, &error))
        ASSERT_NE(synth, MSC_SYNTH_COMPLETE);

    EXPECT_EQ(lib().end(id.c_str(), "正常关闭"), MSC_OK);
    EXPECT_EQ(lib().get(id.c_str(), &length, &synth, &error), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_NE(error, MSC_OK);
    EXPECT_NE(lib().put(id.c_str(), "a", 1, ""), MSC_OK);
    EXPECT_NE(lib().end(id.c_str(), "正常关闭"), MSC_OK);

    const Speech after = speak(params("vivi21", "viyping"), "你好。");
    EXPECT_GT(after.seconds(), 0.3);
}

TEST_F(MscLibraryTest, SessionsRunSideBySide)
{
    int status = -1;
    const std::string first = lib().begin(params("vivi21", "viyping").c_str(), &status);
    const std::string second = lib().begin(params("intp65_en", "henry", "auf=audio/L16;rate=8000").c_str(), &status);
    ASSERT_NE(first, second);
    const std::string chinese = "今天天气很好，我们一起去公园散步吧。";
    const std::string english = "The quick brown fox jumps over the lazy dog.";
    ASSERT_EQ(lib().put(first.c_str(), chinese.data(), static_cast<unsigned>(chinese.size()), ""), MSC_OK);
    ASSERT_EQ(lib().put(second.c_str(), english.data(), static_cast<unsigned>(english.size()), ""), MSC_OK);
    const Speech b = collect(second.c_str(), 8000);
    const Speech a = collect(first.c_str(), 16000);
    EXPECT_GT(a.seconds(), 1.5);
    EXPECT_GT(b.seconds(), 1.5);
    EXPECT_EQ(lib().end(first.c_str(), ""), MSC_OK);
    EXPECT_EQ(lib().end(second.c_str(), ""), MSC_OK);
}

TEST_F(MscLibraryTest, MalformedCallsFailWithoutHarm)
{
    int status = 0;
    unsigned int length = 0;
    int synth = 0;
    int error = 0;
    EXPECT_NE(lib().init(kConfig), MSC_OK); // already initialised
    EXPECT_EQ(lib().begin(nullptr, &status), nullptr);
    EXPECT_NE(status, MSC_OK);
    EXPECT_EQ(lib().begin(params("vivi21", "viyping").c_str(), nullptr), nullptr);
    EXPECT_NE(lib().put(nullptr, "a", 1, ""), MSC_OK);
    EXPECT_NE(lib().put("no-such-session", "a", 1, ""), MSC_OK);
    EXPECT_EQ(lib().get(nullptr, &length, &synth, &error), nullptr);
    EXPECT_EQ(lib().get("no-such-session", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(lib().get("no-such-session", &length, &synth, &error), nullptr);
    EXPECT_NE(error, MSC_OK);
    EXPECT_NE(lib().end(nullptr, "x"), MSC_OK);
    EXPECT_NE(lib().end("no-such-session", "x"), MSC_OK);

    const std::string id = lib().begin(params("vivi21", "viyping").c_str(), &status);
    EXPECT_NE(lib().put(id.c_str(), nullptr, 3, ""), MSC_OK);
    EXPECT_EQ(lib().end(id.c_str(), "x"), MSC_OK);
}

TEST_F(MscLibraryTest, AFailedCallSaysWhyInOneLineAndASuccessSaysNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib().end("no-such-session", ""), MSC_UNKNOWN_SESSION);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "libmsc: QTTSSessionEnd: no session with that id (10006)\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(lib().init(kConfig), MSC_ALREADY_INITIALISED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "libmsc: QTTSInit: the library is already initialised (10002)\n");

    testing::internal::CaptureStderr();
    const Speech speech = speak(params("vivi21", "viyping"), "你好。");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(speech.seconds(), 0.3);
}

// msc.h's rule for null pointers, one pointer at a time, on a live session.
struct NullCase {
    const char* name;
    std::function<int(Library&, const char* id)> call; // gives the status the call reported
    int status;
};

class MscNullArgumentTest : public MscLibraryTest, public testing::WithParamInterface<NullCase> {};

TEST_P(MscNullArgumentTest, FollowsTheDocumentedRule)
{
    int status = -1;
    const char* begun = lib().begin(params("vivi21", "viyping").c_str(), &status);
    ASSERT_NE(begun, nullptr);
    const std::string id = begun;
    EXPECT_EQ(GetParam().call(lib(), id.c_str()), GetParam().status);
    lib().end(id.c_str(), "");
}

const NullCase kNullCases[] = {
    {"init_config", [](Library& l, const char*) { return l.init(nullptr); }, MSC_NULL_ARGUMENT},
    {"begin_params", [](Library& l, const char*) {
         int status = MSC_OK;
         EXPECT_EQ(l.begin(nullptr, &status), nullptr);
         return status;
     }, MSC_NULL_ARGUMENT},
    {"begin_status", [](Library& l, const char*) {
         return l.begin(params("vivi21", "viyping").c_str(), nullptr) ? MSC_OK : MSC_NULL_ARGUMENT;
     }, MSC_NULL_ARGUMENT},
    {"put_session", [](Library& l, const char*) { return l.put(nullptr, "a", 1, ""); }, MSC_NULL_ARGUMENT},
    {"put_text", [](Library& l, const char* id) { return l.put(id, nullptr, 3, ""); }, MSC_NULL_ARGUMENT},
    {"put_params_unused", [](Library& l, const char* id) { return l.put(id, "abc", 3, nullptr); }, MSC_OK},
    {"get_session", [](Library& l, const char*) {
         unsigned length = 1;
         int synth = 0, error = MSC_OK;
         EXPECT_EQ(l.get(nullptr, &length, &synth, &error), nullptr);
         EXPECT_EQ(length, 0u);
         return error;
     }, MSC_NULL_ARGUMENT},
    {"get_length", [](Library& l, const char* id) {
         int synth = 0, error = MSC_OK;
         EXPECT_EQ(l.get(id, nullptr, &synth, &error), nullptr);
         return error;
     }, MSC_NULL_ARGUMENT},
    {"get_synth_status", [](Library& l, const char* id) {
         unsigned length = 1;
         int error = MSC_OK;
         EXPECT_EQ(l.get(id, &length, nullptr, &error), nullptr);
         EXPECT_EQ(length, 0u);
         return error;
     }, MSC_NULL_ARGUMENT},
    {"get_error_code_optional", [](Library& l, const char* id) {
         unsigned length = 0;
         int synth = 0;
         l.get(id, &length, &synth, nullptr);
         return synth == MSC_SYNTH_IN_PROGRESS || synth == MSC_SYNTH_COMPLETE ? MSC_OK : synth;
     }, MSC_OK},
    {"end_session", [](Library& l, const char*) { return l.end(nullptr, ""); }, MSC_NULL_ARGUMENT},
    {"end_hint_unused", [](Library& l, const char* id) { return l.end(id, nullptr); }, MSC_OK},
};

INSTANTIATE_TEST_SUITE_P(Table, MscNullArgumentTest, testing::ValuesIn(kNullCases),
    [](const testing::TestParamInfo<NullCase>& info) { return std::string(info.param.name); });

TEST(MscLifecycleTest, EveryCallFailsBeforeInitAndAfterFini)
{
    ASSERT_NE(library().handle, nullptr);
    Library& lib = library();
    int status = 0;
    unsigned int length = 0;
    int synth = 0;
    int error = 0;
    const std::string p = params("vivi21", "viyping");

    for (int round = 0; round < 2; ++round) {
        EXPECT_NE(lib.fini(), MSC_OK);
        EXPECT_EQ(lib.begin(p.c_str(), &status), nullptr);
        EXPECT_NE(status, MSC_OK);
        EXPECT_NE(lib.put("tts1", "a", 1, ""), MSC_OK);
        EXPECT_EQ(lib.get("tts1", &length, &synth, &error), nullptr);
        EXPECT_NE(error, MSC_OK);
        EXPECT_NE(lib.end("tts1", ""), MSC_OK);

        // A session left open is ended by fini; its id is dead afterwards.
        ASSERT_EQ(lib.init(kConfig), MSC_OK);
        const std::string id = lib.begin(p.c_str(), &status);
        ASSERT_EQ(lib.put(id.c_str(), "你好。", 9, ""), MSC_OK);
        EXPECT_EQ(lib.fini(), MSC_OK);
        EXPECT_EQ(lib.get(id.c_str(), &length, &synth, &error), nullptr);
        EXPECT_NE(lib.end(id.c_str(), ""), MSC_OK);
    }
}

TEST(MscLifecycleTest, MalformedConfigIsRefused)
{
    ASSERT_NE(library().handle, nullptr);
    Library& lib = library();
    for (const char* config : {static_cast<const char*>(nullptr), "appid", "timeout=abc", "appid=1,appid=2", "colour=blue"})
        EXPECT_NE(lib.init(config), MSC_OK) << (config ? config : "(null)");
    EXPECT_NE(lib.fini(), MSC_OK);
}

TEST(MscLifecycleDeathTest, MissingVoiceDataFailsTheInit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto empty = std::filesystem::temp_directory_path() / ("msc-no-voices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty / "espeak-ng-data");
    // The child is a fresh process, so espeak-ng has not been set up there yet.
    EXPECT_EXIT(
        {
            setenv("ESPEAK_DATA_PATH", empty.c_str(), 1);
            const int result = library().handle ? library().init(kConfig) : MSC_OK;
            std::exit(result != MSC_OK ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(empty);
}

} // namespace
