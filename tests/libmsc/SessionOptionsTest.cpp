// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SessionOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimar::msc {
namespace {

std::string params(const std::string& ent, const std::string& vcn, const std::string& aue = "speex;7",
    const std::string& auf = "audio/L16;rate=16000")
{
    return "ssm=1,ent=" + ent + ",vcn=" + vcn + ",spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=" + aue + ",auf=" + auf;
}

TEST(SessionOptionsTest, ReadsTheDefaultParameterText)
{
    const auto options = parseSessionOptions(
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000");
    ASSERT_TRUE(options);
    ASSERT_NE(options->voice, nullptr);
    EXPECT_EQ(options->voice->code, "viyping");
    EXPECT_EQ(options->speed, 6);
    EXPECT_EQ(options->volume, 8);
    EXPECT_FALSE(options->ssml);
    EXPECT_EQ(options->textEncoding, TextEncoding::Gb2312);
    EXPECT_FALSE(options->background);
    EXPECT_EQ(options->audioEncoding, AudioEncoding::Speex);
    EXPECT_EQ(options->compressionLevel, 7);
    EXPECT_EQ(options->sampleRate, 16000);
}

TEST(SessionOptionsTest, ReadsEveryOtherValueOfItsTable)
{
    const auto options = parseSessionOptions(
        "ssm=1,ent=intp65_en,vcn=henry,spd=0,vol=10,ttp=ssml,tte=UNICODE,bgs=1,aue=raw,auf=audio/L16;rate=8000");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->voice->code, "henry");
    EXPECT_EQ(options->speed, 0);
    EXPECT_EQ(options->volume, 10);
    EXPECT_TRUE(options->ssml);
    EXPECT_EQ(options->textEncoding, TextEncoding::Unicode);
    EXPECT_TRUE(options->background);
    EXPECT_EQ(options->audioEncoding, AudioEncoding::Raw);
    EXPECT_EQ(options->compressionLevel, -1);
    EXPECT_EQ(options->sampleRate, 8000);
}

TEST(SessionOptionsTest, EveryVoiceIsAcceptedWithItsOwnEngineOnly)
{
    for (const VoiceProfile& voice : voiceProfiles()) {
        for (const char* engine : {"intp65", "intp65_en", "vivi21"}) {
            const bool own = voice.engine == engine;
            const auto options = parseSessionOptions(params(engine, std::string(voice.code)));
            EXPECT_EQ(options.has_value(), own) << engine << " " << voice.code;
            if (options) {
                EXPECT_EQ(options->voice, &voice);
            }
        }
    }
}

TEST(SessionOptionsTest, CompressionLevelsFollowTheEncodingFamily)
{
    struct Case {
        const char* aue;
        bool valid;
    };
    const Case cases[] = {
        {"raw", true}, {"raw;0", false}, {"raw;", false},
        {"amr;0", true}, {"amr;7", true}, {"amr;8", false}, {"amr", false}, {"amr;", false},
        {"amr-fx;5", true}, {"amr-wb;7", true}, {"amr-wb-fx;0", true}, {"amr-wb-fx;8", false},
        {"speex;0", true}, {"speex;10", true}, {"speex;11", false}, {"speex-wb;10", true},
        {"speex;07", false}, {"speex;-1", false}, {"speex;7;7", false}, {"speex-nb;7", false},
        {"SPEEX;7", false}, {"无压缩", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSessionOptions(params("vivi21", "viyping", c.aue)).has_value(), c.valid) << c.aue;
}

class InvalidSessionOptionsTest : public testing::TestWithParam<const char*> {};

TEST_P(InvalidSessionOptionsTest, IsRejected)
{
    EXPECT_FALSE(parseSessionOptions(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidSessionOptionsTest,
    testing::Values(
        "",
        "ssm=1",
        // one pair missing (bgs)
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,aue=speex;7,auf=audio/L16;rate=16000",
        // one pair twice
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        // an eleventh key
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000,sample_rate=16000",
        "ssm=0,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=intp66,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=intp65_en,vcn=catherine,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=11,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=-1,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=html,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=utf8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=UTF-8,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=2,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=22050",
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16",
        // trailing comma and spaces
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000,",
        "ssm=1, ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000",
        "ssm=1,ent=vivi21,vcn=viyping ,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"));

TEST(SpeakingRateTest, FiveIsTheNormalRateAndFasterSettingsAreFaster)
{
    EXPECT_EQ(speakingRate(5, 1.0), 175);
    for (int speed = 1; speed <= 10; ++speed)
        EXPECT_GT(speakingRate(speed, 1.0), speakingRate(speed - 1, 1.0)) << speed;
    EXPECT_LT(speakingRate(5, 0.82), 175);
}

} // namespace
} // namespace tavimar::msc
