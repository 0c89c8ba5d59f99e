// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/EngineSettings.h"

#include <gtest/gtest.h>

namespace tavimar::msc {
namespace {

TEST(EngineSettingsTest, ReadsTheProgramsConfiguration)
{
    const auto settings = parseEngineSettings(
        "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->serverUrl, "localhost:80/index.htm");
    EXPECT_EQ(settings->appId, "b3d91a06");
    EXPECT_EQ(settings->timeoutMs, 10000);
    EXPECT_EQ(settings->codingLibs, "speex.dll");
    EXPECT_EQ(settings->maxTextSize, 2048);
    EXPECT_EQ(settings->workers, 0); // as many as there are cores
    EXPECT_EQ(parseEngineSettings("workers=64")->workers, 64);
    EXPECT_FALSE(settings->readingDataRequired); // Mandarin is read unaided when the data is missing
    EXPECT_TRUE(parseEngineSettings("reading_data=required")->readingDataRequired);
    EXPECT_FALSE(parseEngineSettings("reading_data=optional")->readingDataRequired);
    EXPECT_TRUE(parseEngineSettings("timeout=5")->readingsFile.empty());
}

TEST(EngineSettingsTest, TheReadingsFileSurvivesCommasAndPercentSigns)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/.config/tavimar/readings.txt", "/home/u/.config/tavimar/readings.txt"},
        {"/tmp/a%2Cb/100%25/c=d;e.txt", "/tmp/a,b/100%/c=d;e.txt"},
        {"%252C%2c%25", "%2C,%"},
    };
    for (const auto& [written, path] : cases) {
        const auto settings = parseEngineSettings("appid=x,readings=" + written + ",timeout=5");
        ASSERT_TRUE(settings) << written;
        EXPECT_EQ(settings->readingsFile, path);
        EXPECT_EQ(settings->timeoutMs, 5);
    }
}

TEST(EngineSettingsTest, ValuesKeepEqualsSignsAndMissingKeysKeepDefaults)
{
    const auto settings = parseEngineSettings("server_url=host/a?b=c;d,timeout=50");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->serverUrl, "host/a?b=c;d");
    EXPECT_EQ(settings->timeoutMs, 50);
    EXPECT_EQ(settings->maxTextSize, 2048);
}

class MalformedEngineSettingsTest : public testing::TestWithParam<const char*> {};

TEST_P(MalformedEngineSettingsTest, IsRejected)
{
    EXPECT_FALSE(parseEngineSettings(GetParam())) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedEngineSettingsTest,
    testing::Values(
        "appid",                                // no '='
        "=b3d91a06",                            // no key
        "appid=b3d91a06,",                      // empty pair at the end
        "appid=b3d91a06,,timeout=1",            // empty pair inside
        "appid=",                               // empty value
        "appid=a,appid=b",                      // repeated key
        "language=zh",                          // unknown key
        "APPID=b3d91a06",                       // keys are case-sensitive
        "timeout=0",                            // no time at all
        "timeout=-5",
        "timeout=10s",
        "timeout=010",                          // leading zero
        "timeout=99999999999",                  // overflow
        "max_text_size=0",
        "max_text_size=4096000",                // beyond what one piece may hold
        "workers=0",
        "workers=65",                           // more worker processes than make sense
        "reading_data=yes",                     // required or optional, nothing else
        "readings=/a%20b",                      // only %2C and %25 stand for anything
        "readings=/a%2",
        " appid=b3d91a06"));                    // spaces are part of the key

TEST(SplitPairsTest, SplitsOnCommasThenOnTheFirstEqualsSign)
{
    const auto pairs = splitPairs("aue=speex;7,auf=audio/L16;rate=16000");
    ASSERT_TRUE(pairs);
    ASSERT_EQ(pairs->size(), 2u);
    EXPECT_EQ((*pairs)[0].first, "aue");
    EXPECT_EQ((*pairs)[0].second, "speex;7");
    EXPECT_EQ((*pairs)[1].first, "auf");
    EXPECT_EQ((*pairs)[1].second, "audio/L16;rate=16000");
}

TEST(ParseDecimalTest, AcceptsOnlyPlainDigitsWithinTheLimit)
{
    struct Case {
        const char* text;
        int max;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"0", 10, 0}, {"10", 10, 10}, {"11", 10, std::nullopt}, {"05", 10, std::nullopt},
        {"", 10, std::nullopt}, {"+1", 10, std::nullopt}, {"1 ", 10, std::nullopt},
        {"2147483647", 2147483647, 2147483647}, {"2147483648", 2147483647, std::nullopt},
        {"99999999999", 2147483647, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimal(c.text, c.max), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace tavimar::msc
