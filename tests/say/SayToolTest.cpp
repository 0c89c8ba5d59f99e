// SPDX-License-Identifier: GPL-3.0-or-later
// The built tavimar-say driven as a user or a speech service would: arguments, standard
// input, exit status, the files it leaves, its readings, its sound, and signals.

#include "audio/WavImage.h"
#include "frontend/FrontEnd.h"
#include "libmsc/MscLibrary.h"
#include "libmsc/VoiceTable.h"
#include "platform/Gbk.h"
#include "say/Say.h"
#include "tests/audio/SoundServer.h"
#include "tests/say/SayProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavimar::say {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace saytest;

// --- Exit status and messages ---------------------------------------------------------

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string errSays; // part of the one line on stderr; empty: stderr stays empty
    std::string outSays;
};

class SayExitTest : public testing::TestWithParam<ExitCase> {};

TEST_P(SayExitTest, ExitStatusAndOneLineOnStderr)
{
    const ExitCase& c = GetParam();
    const auto e = say(c.args);
    EXPECT_EQ(e.exitCode, c.exitCode) << e.err;
    if (c.errSays.empty()) {
        EXPECT_EQ(e.err, "");
    } else {
        EXPECT_NE(e.err.find(c.errSays), std::string::npos) << e.err;
        EXPECT_TRUE(e.err.starts_with("tavimar-say: ")) << e.err;
        EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << "one line: " << e.err;
    }
    EXPECT_NE(e.out.find(c.outSays), std::string::npos) << e.out;
}

INSTANTIATE_TEST_SUITE_P(Table, SayExitTest,
    testing::Values(ExitCase{"unknown_option", {"--bogus", "hi"}, 2, "unknown option --bogus (see tavimar-say --help)", ""},
        ExitCase{"bad_speed", {"--speed", "11", "hi"}, 2, "see tavimar-say --help", ""},
        ExitCase{"bad_rate", {"--rate", "44100", "hi"}, 2, "8000 or 16000", ""},
        ExitCase{"bad_encoding", {"--encoding", "latin9", "hi"}, 2, "see tavimar-say --help", ""},
        ExitCase{"missing_value", {"-w"}, 2, "needs a file name", ""},
        ExitCase{"unknown_voice", {"--voice", "nobody", "hi"}, 2, "unknown voice nobody (see tavimar-say --list-voices)", ""},
        ExitCase{"output_folder_missing", {"-w", "/nonexistent-folder/out.wav", "hi"}, 1,
            "cannot write /nonexistent-folder/out.wav: No such file or directory", ""},
        ExitCase{"input_file_missing", {"-w", "-", "-f", "/nonexistent-folder/in.txt"}, 1,
            "cannot read /nonexistent-folder/in.txt: No such file or directory", ""},
        ExitCase{"help", {"--help"}, 0, "", "Usage: tavimar-say"},
        ExitCase{"version", {"--version"}, 0, "", "tavimar-say "}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(SayVoicesTest, ListNamesEveryVoiceWithWhatItIs)
{
    const auto e = say({"--list-voices"});
    ASSERT_EQ(e.exitCode, 0) << e.err;
    for (const auto& voice : msc::voiceProfiles()) {
        const std::string code(voice.code);
        const size_t at = e.out.find("\n" + code + " ");
        ASSERT_NE(at, std::string::npos) << code;
        const std::string line = e.out.substr(at + 1, e.out.find('\n', at + 1) - at - 1);
        for (std::string_view part : {voice.engine, voice.language, voice.sex, voice.age})
            EXPECT_NE(line.find(part), std::string::npos) << line;
    }
    // Every listed voice is accepted, by any letter case.
    EXPECT_EQ(say({"--voice", "CATHERINE", "-w", "-", "Hi."}).exitCode, 0);
}

// --- WAV files ------------------------------------------------------------------------

class SayWavTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("say-test-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The WAV tavimar-say writes for args plus -w; empty when it failed.
    std::string wav(std::vector<std::string> args, const std::string& input = {}, const std::string& name = "out.wav")
    {
        const fs::path path = m_dir / name;
        args.insert(args.begin(), {"-w", path.string()});
        const auto e = say(args, input);
        EXPECT_EQ(e.exitCode, 0) << e.err;
        EXPECT_EQ(e.err, "");
        return e.exitCode == 0 ? fileBytes(path) : std::string();
    }

    fs::path m_dir;
};

TEST_F(SayWavTest, SameTextGivesTheSameValidWavWhereverItComesFrom)
{
    const std::string text = "今天气温25℃，我用Windows 10。";
    const std::string fromArgs = wav({"今天气温25℃，我用Windows", "10。"}, {}, "a.wav");
    ASSERT_FALSE(fromArgs.empty());

    const ByteBuffer image(fromArgs.begin(), fromArgs.end());
    const auto stream = readWavStream(image);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->formatTag, 1);
    EXPECT_EQ(stream->channels, 1);
    EXPECT_EQ(stream->bitsPerSample, 16);
    EXPECT_EQ(stream->sampleRate, 16000u);
    EXPECT_EQ(stream->dataOffset + stream->dataSize, image.size());
    EXPECT_GT(stream->dataSize, 16000u * 2); // more than a second of speech

    std::ofstream(m_dir / "in.txt", std::ios::binary) << text;
    EXPECT_EQ(wav({"-"}, text, "b.wav"), fromArgs) << "standard input";
    EXPECT_EQ(wav({}, text, "c.wav"), fromArgs) << "no text: standard input";
    EXPECT_EQ(wav({"-f", (m_dir / "in.txt").string()}, {}, "d.wav"), fromArgs) << "-f";
    EXPECT_EQ(wav({"--encoding", "gbk", "-"}, gbk(text), "e.wav"), fromArgs) << "GBK";
    // Nothing but the finished files is left behind.
    EXPECT_EQ(namesIn(m_dir), (std::set<std::string>{"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "in.txt"}));
}

// The engine never plays, so where the user's sound server lives, or whether one runs,
// changes nothing: not the audio, and nothing in the user's folders.
TEST_F(SayWavTest, TheAudioAndTheUsersFoldersOweNothingToTheSoundServer)
{
    const fs::path home = m_dir / "home";
    const fs::path runtime = m_dir / "runtime";
    const fs::path temp = m_dir / "tmp";
    for (const auto& dir : {home, runtime, temp})
        fs::create_directories(dir);
    std::vector<std::string> environment{"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(), "TMPDIR=" + temp.string(), "LANG=C.UTF-8"};
    if (const char* path = std::getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    const std::string text = "今天天气很好，我们去公园散步。他说：“好啊！”";
    const auto speak = [&](const std::string& name, const std::vector<std::string>& variables) {
        const fs::path out = m_dir / name;
        const auto e = say({"-w", out.string(), "--jobs", "1", text}, {}, &variables);
        EXPECT_EQ(e.exitCode, 0) << e.err;
        return fileBytes(out);
    };

    const std::string first = speak("a.wav", environment);
    ASSERT_FALSE(first.empty());
    for (const auto& dir : {home, runtime, temp})
        EXPECT_TRUE(fs::is_empty(dir)) << dir << " was written into";
    // Once more with a sound server named that nobody answers at.
    auto elsewhere = environment;
    elsewhere.push_back("PULSE_SERVER=unix:" + (runtime / "no-server").string());
    EXPECT_EQ(speak("b.wav", elsewhere), first);
    EXPECT_EQ(speak("c.wav", environment), first);
}

// A sentence is one session, as the window's whole text is: the same audio.
TEST_F(SayWavTest, ASentenceIsWhatTheWindowSavesWithItsDefaultSettings)
{
    const std::string text = "你好，我用Windows 10上网。";
    const std::string written = wav({text});
    ASSERT_FALSE(written.empty());

    // The window: GBK text, its default session, its WAV image, through the same library.
    const auto lib = loadMscExports(MSC_LIBRARY_PATH);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->init("server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048"), MSC_OK);
    int status = -1;
    const char* id = lib->begin(defaultSessionParams().c_str(), &status);
    ASSERT_NE(id, nullptr);
    const std::string session = id;
    const std::string gbkText = gbk(text);
    ASSERT_EQ(lib->put(session.c_str(), gbkText.data(), static_cast<unsigned>(gbkText.size()), ""), MSC_OK);
    ByteBuffer audio;
    int synth = MSC_SYNTH_IN_PROGRESS;
    while (synth != MSC_SYNTH_COMPLETE) {
        unsigned length = 0;
        int error = MSC_OK;
        const auto* chunk = static_cast<const uint8_t*>(lib->get(session.c_str(), &length, &synth, &error));
        ASSERT_EQ(error, MSC_OK);
        if (chunk)
            audio.insert(audio.end(), chunk, chunk + length);
    }
    lib->end(session.c_str(), "");
    lib->fini();
    const ByteBuffer window = BuildWavImage(std::move(audio), 16000);
    EXPECT_EQ(written, std::string(window.begin(), window.end()));
}

TEST_F(SayWavTest, OptionsReachTheAudio)
{
    const std::string normal = wav({"今天天气很好。"}, {}, "normal.wav");
    const ByteBuffer narrow(normal.begin(), normal.end());
    const std::string eight = wav({"--rate", "8000", "今天天气很好。"}, {}, "eight.wav");
    const ByteBuffer eightImage(eight.begin(), eight.end());
    const auto normalStream = readWavStream(narrow);
    const auto eightStream = readWavStream(eightImage);
    ASSERT_TRUE(normalStream && eightStream);
    EXPECT_EQ(eightStream->sampleRate, 8000u);
    EXPECT_NEAR(static_cast<double>(eightStream->dataSize) * 2, static_cast<double>(normalStream->dataSize),
        0.02 * static_cast<double>(normalStream->dataSize));

    const std::string fast = wav({"--speed", "10", "今天天气很好。"}, {}, "fast.wav");
    EXPECT_LT(fast.size(), normal.size() * 3 / 4);
    const std::string silent = wav({"--volume", "0", "今天天气很好。"}, {}, "silent.wav");
    EXPECT_EQ(silent.find_first_not_of('\0', kWavHeaderSize), std::string::npos);
    const std::string other = wav({"--voice", "vils", "今天天气很好。"}, {}, "vils.wav");
    EXPECT_NE(other, normal);
}

TEST_F(SayWavTest, SignalWhileWritingLeavesNoFile)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SayProcess p({"-w", (m_dir / "out.wav").string(), "-"});
        ASSERT_TRUE(p.started());
        // It makes its temporary file before it reads the text; wait until it has.
        bool made = false;
        for (int i = 0; i < kBoundMs / 10 && !made; ++i) {
            made = !fs::is_empty(m_dir);
            if (!made)
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(made);
        p.write("今天天气很好。");
        ::kill(p.pid(), signal);
        const auto e = p.wait();
        EXPECT_EQ(e.signal, signal);
        EXPECT_TRUE(fs::is_empty(m_dir)) << *fs::directory_iterator(m_dir);
    }
}

TEST_F(SayWavTest, DigitsAndTheSameWordsInHanNumeralsSoundTheSame)
{
    const std::pair<const char*, const char*> pairs[] = {
        { "涨了0.8%", "涨了百分之零点八" },
        { "全校1200名师生", "全校一千二百名师生" },
        { "会议定在8:15开始", "会议定在八点十五分开始" },
        { "限速60km/h", "限速六十千米每小时" },
    };
    for (const auto& [digits, han] : pairs) {
        const std::string written = wav({digits}, {}, "digits.wav");
        EXPECT_GT(written.size(), kWavHeaderSize) << digits;
        EXPECT_EQ(written, wav({han}, {}, "han.wav")) << digits;
    }
}

// --- Readings -------------------------------------------------------------------------

TEST(SayReadingTest, PrintsTheFrontEndsReadingLineByLineAsEachLineArrives)
{
    std::string error;
    const auto frontEnd = frontend::FrontEnd::load(READING_DATA_DIR, &error);
    ASSERT_TRUE(frontEnd) << error;

    SayProcess p({"--reading"});
    ASSERT_TRUE(p.started());
    // Each answer comes before the next line is written: the output is flushed per line.
    for (const std::string line : {"第3章写于2019年", "热线400-800-1234", "", "我用Windows 10，重5kg。", "行业会计"}) {
        p.write(line + "\r\n");
        const auto reading = p.readLine();
        ASSERT_TRUE(reading) << line;
        EXPECT_EQ(*reading, frontEnd->toPinyin(line)) << line;
    }
    p.write("没有换行");
    const auto e = p.wait();
    EXPECT_EQ(e.exitCode, 0) << e.err;
    EXPECT_EQ(e.out, frontEnd->toPinyin("没有换行") + "\n");
}

// The user's readings file from the configuration folder, or the one --readings names.
TEST(SayReadingTest, TheUsersReadingsWinAndABadLineIsTold)
{
    char folder[] = "/tmp/tavimar-say-readings-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path dir = folder;
    std::filesystem::create_directories(dir / "cfg/tavimar");
    std::ofstream(dir / "cfg/tavimar/readings.txt") << "单雪\tshan4 xue3\n单雪 shan4 xue3\n";
    std::ofstream(dir / "other.txt") << "单雪\tchan2 yu2\n";
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (dir / "cfg").string(), "HOME=" + dir.string()};

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err; // a part of standard error
    };
    const Case cases[] = {
        {{"--reading"}, 0, "qing3 shan4 xue3 dao4 san1 hao4 chuang1 kou3\n", "readings.txt: line 2: no tab"},
        {{"--reading", "--readings", (dir / "other.txt").string()}, 0, "qing3 chan2 yu2 dao4 san1 hao4 chuang1 kou3\n", ""},
        {{"--reading", "--readings", (dir / "missing.txt").string()}, 1, "", "cannot read the readings file"},
    };
    for (const Case& c : cases) {
        SayProcess p(c.args, &environment);
        ASSERT_TRUE(p.started());
        p.write("请单雪到3号窗口\n");
        const auto e = p.wait();
        EXPECT_EQ(e.exitCode, c.exitCode) << c.args.back() << e.err;
        EXPECT_EQ(e.out, c.out) << c.args.back();
        EXPECT_NE(e.err.find(c.err), std::string::npos) << e.err;
    }
    std::filesystem::remove_all(dir);
}

// --- Playback -------------------------------------------------------------------------

class SayPlaybackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No server means these tests prove nothing: fail, never skip.
        const std::string err = m_server.start();
        ASSERT_TRUE(err.empty()) << "could not start a sound server for the test: " << err;
        ASSERT_EQ(m_server.startRecording(), "");
    }

    // Whether our stream is (true) or is not (false) on the server, waited for within the bound.
    bool waitForStream(bool present)
    {
        for (int i = 0; i < kBoundMs / 50; ++i) {
            std::FILE* list = ::popen("pactl list sink-inputs 2>/dev/null", "r");
            std::string text;
            char buffer[4096];
            size_t n = 0;
            while (list && (n = std::fread(buffer, 1, sizeof buffer, list)) > 0)
                text.append(buffer, n);
            if (list)
                ::pclose(list);
            if ((text.find("tavimar-say") != std::string::npos) == present)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    test::SoundServer m_server;
};

TEST_F(SayPlaybackTest, ReturnsOnceTheSpeechHasBeenHeard)
{
    const auto e = say({"今天天气很好，我们一起去公园散步吧。"});
    EXPECT_EQ(e.exitCode, 0) << e.err;
    std::this_thread::sleep_for(400ms); // the monitor's own lag
    EXPECT_GT(test::loudSeconds(m_server.stopRecording(), 1000), 1.0);
}

TEST_F(SayPlaybackTest, SignalStopsTheSoundAtOnce)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "今天天气很好，我们一起去公园散步吧。";
    SayProcess p({"-"});
    ASSERT_TRUE(p.started());
    p.write(text);
    p.closeInput();
    ASSERT_TRUE(waitForStream(true));
    ::kill(p.pid(), SIGTERM);
    const auto e = p.wait();
    EXPECT_EQ(e.signal, SIGTERM);
    EXPECT_TRUE(waitForStream(false));
    std::this_thread::sleep_for(400ms);
    // Forty sentences take well over a minute; what was heard is a small part of it.
    EXPECT_LT(test::loudSeconds(m_server.stopRecording(), 1000), 20.0);
}

} // namespace
} // namespace tavimar::say
