// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/Say.h"
#include "say/SayOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimar::say {
namespace {

struct BadUsage {
    std::vector<std::string> args;
    std::string says; // part of the one-line reason
};

class SayOptionsRejectTest : public testing::TestWithParam<BadUsage> {};

TEST_P(SayOptionsRejectTest, GivesAOneLineReason)
{
    const auto parsed = parseSayOptions(GetParam().args);
    ASSERT_FALSE(parsed.options.has_value());
    EXPECT_NE(parsed.error.find(GetParam().says), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, SayOptionsRejectTest,
    testing::Values(BadUsage{{"--bogus"}, "unknown option --bogus"}, BadUsage{{"-x", "hi"}, "unknown option -x"},
        BadUsage{{"--speed", "11"}, "0 to 10"}, BadUsage{{"--speed", "-1"}, "0 to 10"},
        BadUsage{{"--speed", "5x"}, "0 to 10"}, BadUsage{{"--volume"}, "0 to 10"},
        BadUsage{{"--rate", "44100"}, "8000 or 16000"}, BadUsage{{"--rate", "12000"}, "8000 or 16000"},
        BadUsage{{"--encoding", "latin9"}, "UTF-8"}, BadUsage{{"-w"}, "file name"}, BadUsage{{"-f", ""}, "file name"}, BadUsage{{"--readings"}, "file name"},
        BadUsage{{"--voice"}, "voice name"}, BadUsage{{"--help=yes"}, "takes no value"},
        BadUsage{{"-f", "a.txt", "words"}, "one way"}, BadUsage{{"-", "words"}, "one way"},
        BadUsage{{"--reading", "words"}, "standard input"}, BadUsage{{"--list-voices", "words"}, "no text"},
        BadUsage{{"--explain", "words"}, "goes with --reading"}, BadUsage{{"--reading", "--explain=yes"}, "takes no value"},
        BadUsage{{"--format", "aac", "-o", "x"}, "wav, flac, ogg, opus or mp3"},
        BadUsage{{"-o", "book.m4a", "hi"}, "cannot tell the audio format of book.m4a"},
        BadUsage{{"--bitrate", "512"}, "6 to 256"}, BadUsage{{"--quality", "11"}, "0 to 10"},
        BadUsage{{"--jobs", "0"}, "1 to 64"}, BadUsage{{"--split", "often"}, "chapters"},
        BadUsage{{"--split", "chapters", "hi"}, "--split needs an output file"},
        BadUsage{{"--split", "5", "-o", "-", "hi"}, "give -o a file name"},
        BadUsage{{"--subtitles", "x.txt", "-o", "a.wav"}, ".srt or .lrc"},
        BadUsage{{"--subtitles", "x.srt", "hi"}, "--subtitles needs an output file"},
        BadUsage{{"--ssml", "--subtitles", "x.srt", "-o", "a.wav"}, "--ssml cannot"}));

TEST(SayOptionsTest, ValuesInBothSpellingsAndTheTextAfterThem)
{
    const std::vector<std::string> args{"--voice", "henry", "--speed=3", "--volume", "10", "--rate=8000", "--ssml",
        "--encoding", "utf-16", "-w", "out.wav", "Hello", "--", "-world"};
    const auto parsed = parseSayOptions(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const SayOptions& o = *parsed.options;
    EXPECT_EQ(o.mode, SayOptions::Mode::Speak);
    EXPECT_EQ(o.voice, "henry");
    EXPECT_EQ(o.speed, 3);
    EXPECT_EQ(o.volume, 10);
    EXPECT_EQ(o.rate, 8000);
    EXPECT_TRUE(o.ssml);
    EXPECT_EQ(o.encoding, "UNICODE");
    EXPECT_EQ(o.outputFile, "out.wav");
    EXPECT_EQ(o.words, (std::vector<std::string>{"Hello", "-world"}));

    const std::vector<std::string> book{"-o", "book.OPUS", "--bitrate=24", "--title", "书", "--artist", "某人", "-j", "3",
        "--split", "chapters", "--subtitles", "book.lrc", "--progress", "-f", "book.epub"};
    const auto parsedBook = parseSayOptions(book);
    ASSERT_TRUE(parsedBook.options) << parsedBook.error;
    EXPECT_EQ(parsedBook.options->outputFile, "book.OPUS");
    EXPECT_EQ(parsedBook.options->format, "");
    EXPECT_EQ(parsedBook.options->bitrate, 24);
    EXPECT_EQ(parsedBook.options->title, "书");
    EXPECT_EQ(parsedBook.options->artist, "某人");
    EXPECT_EQ(parsedBook.options->jobs, 3);
    EXPECT_EQ(parsedBook.options->split, SayOptions::Split::Chapters);
    EXPECT_EQ(parsedBook.options->subtitles, "book.lrc");
    EXPECT_TRUE(parsedBook.options->progress);
    const auto minutes = parseSayOptions(std::vector<std::string>{"-w", "x.ogg", "--split", "45"});
    ASSERT_TRUE(minutes.options) << minutes.error;
    EXPECT_EQ(minutes.options->format, "wav") << "-w writes WAV whatever the name";
    EXPECT_EQ(minutes.options->splitMinutes, 45);

    const auto plain = parseSayOptions(std::vector<std::string>{});
    ASSERT_TRUE(plain.options);
    EXPECT_FALSE(plain.options->speed.has_value());
    EXPECT_EQ(plain.options->encoding, "AUTO");
}

TEST(SayOptionsTest, UsersSpellingsOfEncodingsMapToTheLibrarysNames)
{
    const std::pair<const char*, const char*> cases[] = {{"utf-8", "UTF8"}, {"UTF8", "UTF8"}, {"gb2312", "GB2312"},
        {"euc-cn", "GB2312"}, {"gbk", "GBK"}, {"cp936", "GBK"}, {"GB18030", "GB18030"}, {"big5", "BIG5"},
        {"Big-5", "BIG5"}, {"unicode", "UNICODE"}, {"utf-16le", "UNICODE"}, {"auto", "AUTO"}};
    for (const auto& [spelling, name] : cases)
        EXPECT_EQ(libraryEncodingName(spelling), std::optional<std::string>(name)) << spelling;
    for (const char* unknown : {"", "latin1", "utf-32", "utf"})
        EXPECT_EQ(libraryEncodingName(unknown), std::nullopt) << unknown;
}

TEST(SayDefaultsTest, TheWindowsDefaultSessionAndItsPairsReplaced)
{
    const std::string defaults = defaultSessionParams();
    EXPECT_EQ(defaults, "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000");
    EXPECT_EQ(withPair(defaults, "auf", "audio/L16;rate=8000"),
        "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=8000");
    EXPECT_EQ(withPair(defaults, "ssm", "2").substr(0, 6), "ssm=2,");
    EXPECT_EQ(withPair("a=1,ab=2", "a", "3"), "a=3,ab=2");
    EXPECT_EQ(pairValue(defaults, "aue"), "speex;7");
    EXPECT_EQ(pairValue(defaults, "xyz"), "");
}

} // namespace
} // namespace tavimar::say
