// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PulseSoundPlayer.h"

#include "tests/audio/SoundServer.h"
#include "audio/WavImage.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace tavimar {
namespace {

using namespace std::chrono_literals;
using test::SoundServer;

// Generous: only a hang should ever reach it.
constexpr auto kWorkerBound = 30s;

struct Tone {
    double hz;
    double seconds;
};

// A tone at half of full scale as PCM of the given layout, every channel alike.
ByteBuffer tonePcm(Tone tone, int rate, int bits, int channels)
{
    ByteBuffer out;
    const auto frames = static_cast<std::size_t>(tone.seconds * rate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * tone.hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                out.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 127)));
            } else {
                const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
                out.push_back(static_cast<std::uint8_t>(s & 0xFF));
                out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
            }
        }
    }
    return out;
}

// A WAV image laid out unlike ours: an extra chunk before "fmt " and an extended "fmt ".
ByteBuffer foreignImage(const ByteBuffer& pcm, int rate, int bits, int channels)
{
    ByteBuffer b;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    auto u16 = [&](unsigned v) {
        b.push_back(v & 0xFF);
        b.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](unsigned v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back((v >> s) & 0xFF);
    };
    tag("RIFF");
    u32(0);
    tag("WAVE");
    tag("LIST");
    u32(5);
    b.insert(b.end(), 6, 0);  // five bytes and the pad byte
    tag("fmt ");
    u32(18);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8);
    u16(bits);
    u16(0);
    tag("data");
    u32(static_cast<unsigned>(pcm.size()));
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

class PulsePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No server means these tests prove nothing: fail, never skip.
        const std::string err = m_server.start();
        ASSERT_TRUE(err.empty()) << "could not start a sound server for the test: " << err;
    }

    std::vector<std::int16_t> record(const std::function<void(PulseSoundPlayer&)>& play)
    {
        const std::string err = m_server.startRecording();
        EXPECT_TRUE(err.empty()) << err;
        {
            PulseSoundPlayer player;
            play(player);
            EXPECT_TRUE(player.waitUntilIdle(kWorkerBound)) << "a sound never ended";
        }
        // Let the last of the sound pass through the monitor.
        std::this_thread::sleep_for(400ms);
        return m_server.stopRecording();
    }

    SoundServer m_server;
};

struct FormatCase {
    const char* name;
    int rate, bits, channels;
    bool ours;           // our own 44-byte layout, else a foreign one
    double heldSeconds;  // the tone that the image really holds
    std::size_t cutTo;   // 0: whole; else bytes kept of the image
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaysDeclaredFormat : public PulsePlayback, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlaysDeclaredFormat, ToneComesOutAtItsLengthAndPitch)
{
    const FormatCase c = GetParam();
    const Tone tone{440, 1.0};
    const ByteBuffer pcm = tonePcm(tone, c.rate, c.bits, c.channels);
    ByteBuffer image = c.ours ? BuildWavImage(pcm, c.rate) : foreignImage(pcm, c.rate, c.bits, c.channels);
    if (c.cutTo)
        image.resize(c.cutTo);

    const auto samples = record([&](PulseSoundPlayer& p) { p.play(image); });

    // A misread rate would shift both the length and the pitch.
    EXPECT_NEAR(test::loudSeconds(samples), c.heldSeconds, 0.2);
    EXPECT_NEAR(test::toneSeconds(samples, 440), c.heldSeconds, 0.2);
    EXPECT_LT(test::toneSeconds(samples, 880), 0.1);
    EXPECT_LT(test::toneSeconds(samples, 220), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlaysDeclaredFormat,
    ::testing::Values(FormatCase{"Ours16000", 16000, 16, 1, true, 1.0, 0},
                      FormatCase{"Ours8000", 8000, 16, 1, true, 1.0, 0},
                      FormatCase{"Foreign8BitStereo22050", 22050, 8, 2, false, 1.0, 0},
                      // Declares a second of sound but holds only half of it.
                      FormatCase{"Truncated", 16000, 16, 1, true, 0.5, 44 + 16000}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits for what the recorder has heard so far to satisfy `heard`: an event, however busy the
// machine is; the bound only catches a sound that never comes.
bool waitUntilHeard(SoundServer& server, const std::function<bool(const std::vector<std::int16_t>&)>& heard,
                    std::chrono::seconds bound = kWorkerBound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (heard(server.recordedSoFar()))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_F(PulsePlayback, OverlappingSoundsAreMixed)
{
    const ByteBuffer low = BuildWavImage(tonePcm({440, 3.0}, 16000, 16, 1), 16000);
    const ByteBuffer high = BuildWavImage(tonePcm({1000, 3.0}, 16000, 16, 1), 16000);

    const auto samples = record([&](PulseSoundPlayer& p) {
        p.play(low);
        // The second starts once the first is heard, not after a time a busy machine can miss.
        EXPECT_TRUE(waitUntilHeard(m_server, [](const auto& s) { return test::toneSeconds(s, 440) >= 0.1; }));
        p.play(high);
    });

    EXPECT_NEAR(test::toneSeconds(samples, 440), 3.0, 0.2);
    EXPECT_NEAR(test::toneSeconds(samples, 1000), 3.0, 0.2);
    // Played one after the other they would never sound together and would last 6 s.
    EXPECT_GT(test::bothTonesSeconds(samples, 440, 1000), 0.5);
    EXPECT_LT(test::loudSeconds(samples), 5.5);
}

TEST_F(PulsePlayback, NothingToPlayIsSilence)
{
    const auto samples = record([&](PulseSoundPlayer& p) {
        p.play(BuildWavImage({}, 16000));
        p.play(ByteBuffer{'R', 'I', 'F', 'F'});
        ByteBuffer noFormat = BuildWavImage(tonePcm({440, 0.5}, 16000, 16, 1), 16000);
        noFormat[34] = 12;  // 12-bit samples: not a format we play
        p.play(noFormat);
    });
    EXPECT_LT(test::loudSeconds(samples), 0.05);
}

TEST_F(PulsePlayback, DestroyingThePlayerCutsItsSoundsOff)
{
    const ByteBuffer longTone = BuildWavImage(tonePcm({440, 4.0}, 16000, 16, 1), 16000);
    const std::string err = m_server.startRecording();
    ASSERT_TRUE(err.empty()) << err;
    {
        PulseSoundPlayer player;
        player.play(longTone);
        std::this_thread::sleep_for(500ms);
    }
    std::this_thread::sleep_for(1500ms);
    const auto samples = m_server.stopRecording();
    const double heard = test::loudSeconds(samples);
    EXPECT_GT(heard, 0.2);
    EXPECT_LT(heard, 2.0);
}

// Short waits, so a test need not sit out the program's 30 s.
PulseSoundPlayer::Options quickOptions(std::chrono::milliseconds maxWait)
{
    PulseSoundPlayer::Options o;
    o.maxWait = maxWait;
    o.retryEvery = 100ms;
    o.answerWithin = 1000ms;
    o.silenceWithin = 2000ms;
    return o;
}

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A sound server that stops answering (frozen, not gone: its socket still takes connections)
// for longer than the wait costs each sound one line on stderr and its worker a bounded time;
// frozen for less, every sound is heard once it thaws.
TEST_F(PulsePlayback, AServerFrozenForLongerThanTheWaitDropsEachSoundWithALine)
{
    struct Case {
        const char* name;
        bool freezeFirst;  // else the server freezes while the first sound plays
    };
    for (const Case c : {Case{"frozen_before_the_sounds", true}, Case{"frozen_mid_sound", false}}) {
        ::testing::internal::CaptureStderr();
        int lost = 0;
        {
            PulseSoundPlayer player(quickOptions(2000ms));
            const ByteBuffer longTone = BuildWavImage(tonePcm({440, 8.0}, 16000, 16, 1), 16000);
            if (c.freezeFirst) {
                m_server.freeze(true);
                player.play(longTone);
                player.play(longTone);
            } else {
                player.play(longTone);
                std::this_thread::sleep_for(700ms);
                m_server.freeze(true);
                player.play(longTone);
            }
            EXPECT_TRUE(player.waitUntilIdle(kWorkerBound)) << c.name << ": a worker waits for ever";
            lost = player.soundsLost();
        }
        m_server.freeze(false);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(lost, 2) << c.name;
        EXPECT_EQ(countOf(said, " not played: "), 2u) << c.name << ": " << said;
        EXPECT_EQ(countOf(said, "dropped after waiting 2 s for the sound server"), 2u) << c.name << ": " << said;
    }
}

TEST_F(PulsePlayback, SoundsGivenWhileTheServerIsFrozenPlayInOrderOnceItThaws)
{
    const std::string err = m_server.startRecording();
    ASSERT_TRUE(err.empty()) << err;
    ::testing::internal::CaptureStderr();
    PulseSoundPlayer player(quickOptions(30000ms));
    m_server.freeze(true);
    player.play(BuildWavImage(tonePcm({440, 1.0}, 16000, 16, 1), 16000));
    std::this_thread::sleep_for(300ms);
    player.play(BuildWavImage(tonePcm({1000, 1.0}, 16000, 16, 1), 16000));
    // Longer than a server may take to answer a connection: the sounds wait in line.
    std::this_thread::sleep_for(3000ms);
    m_server.freeze(false);
    EXPECT_TRUE(player.waitUntilIdle(kWorkerBound));
    EXPECT_EQ(player.soundsPlayed(), 2);
    EXPECT_EQ(player.soundsLost(), 0);
    EXPECT_TRUE(waitUntilHeard(m_server, [](const auto& s) { return test::toneSeconds(s, 1000) >= 0.8; }));
    const auto samples = m_server.stopRecording();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    EXPECT_NEAR(test::toneSeconds(samples, 440), 1.0, 0.2);
    EXPECT_NEAR(test::toneSeconds(samples, 1000), 1.0, 0.2);
    // One after the other, in the order given.
    EXPECT_LT(test::bothTonesSeconds(samples, 440, 1000), 0.1);
}

// The server crashes and a new one comes up on the same socket: what was given meanwhile is
// played, in order, and a sound cut off is played again; nothing on stderr.
TEST_F(PulsePlayback, SoundsOutliveAServerThatIsKilledAndRestarted)
{
    ::testing::internal::CaptureStderr();
    PulseSoundPlayer player(quickOptions(30000ms));
    // Cut off while it plays.
    ASSERT_TRUE(m_server.startRecording().empty());
    player.play(BuildWavImage(tonePcm({440, 2.0}, 16000, 16, 1), 16000));
    EXPECT_TRUE(waitUntilHeard(m_server, [](const auto& s) { return test::toneSeconds(s, 440) >= 0.3; }));
    m_server.kill();
    // Given while there is no server at all.
    player.play(BuildWavImage(tonePcm({1000, 1.0}, 16000, 16, 1), 16000));
    player.play(BuildWavImage(tonePcm({700, 1.0}, 16000, 16, 1), 16000));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(player.soundsPlayed(), 0);
    ASSERT_EQ(m_server.restartAside(), "");
    ASSERT_TRUE(m_server.startRecording().empty());
    ASSERT_TRUE(m_server.openToClients());
    EXPECT_TRUE(player.waitUntilIdle(kWorkerBound));
    EXPECT_TRUE(waitUntilHeard(m_server, [](const auto& s) { return test::toneSeconds(s, 700) >= 0.8; }));
    const auto samples = m_server.stopRecording();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(player.soundsPlayed(), 3);
    // The cut one again, whole (it is short), then the two others, one after the other.
    EXPECT_NEAR(test::toneSeconds(samples, 440), 2.0, 0.2);
    EXPECT_NEAR(test::toneSeconds(samples, 1000), 1.0, 0.2);
    EXPECT_NEAR(test::toneSeconds(samples, 700), 1.0, 0.2);
    EXPECT_LT(test::bothTonesSeconds(samples, 440, 1000) + test::bothTonesSeconds(samples, 1000, 700), 0.1);
}

// The program may end in any way while a sound plays; it must neither crash nor hang.
enum class Ending { ExitWithPlayerAlive, DestroyPlayerThenExit };

const char* nameOf(Ending e)
{
    return e == Ending::ExitWithPlayerAlive ? "ExitWithPlayerAlive" : "DestroyPlayerThenExit";
}

void PrintTo(Ending e, std::ostream* os)
{
    *os << nameOf(e);
}

class EndsWhilePlaying : public PulsePlayback, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsWhilePlaying, ProcessExitsCleanly)
{
    const ByteBuffer longTone = BuildWavImage(tonePcm({440, 5.0}, 16000, 16, 1), 16000);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (GetParam() == Ending::ExitWithPlayerAlive) {
            // Never destroyed: exit() runs with it live. Static, so a leak checker sees it held.
            static PulseSoundPlayer* player = new PulseSoundPlayer;
            player->play(longTone);
            player->play(longTone);
            std::this_thread::sleep_for(300ms);
            std::exit(0);
        }
        {
            PulseSoundPlayer player;
            player.play(longTone);
            player.play(longTone);
            std::this_thread::sleep_for(300ms);
        }
        std::exit(0);
    }

    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < 600 && got == 0; ++i) {
        got = ::waitpid(child, &status, WNOHANG);
        if (got == 0)
            std::this_thread::sleep_for(50ms);
    }
    if (got == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the process hung at exit while a sound played";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndsWhilePlaying,
                         ::testing::Values(Ending::ExitWithPlayerAlive, Ending::DestroyPlayerThenExit),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// Points the client library at a sound server that does not exist, in a folder of the
// test's own; returns the folder ("" when it could not be made).
std::string withoutSoundServer()
{
    char tmpl[] = "/tmp/tavimar-nopulse-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr)
        return {};
    const std::string dir = tmpl;
    ::setenv("PULSE_SERVER", ("unix:" + dir + "/no-such.sock").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
    return dir;
}

TEST(PulseWithoutServer, EachSoundWaitsItsTimeAndIsToldDropped)
{
    const std::string dir = withoutSoundServer();
    ASSERT_FALSE(dir.empty());

    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    {
        PulseSoundPlayer player(quickOptions(1000ms));
        player.play(BuildWavImage(tonePcm({440, 3.0}, 16000, 16, 1), 16000));
        player.play(BuildWavImage(tonePcm({440, 3.0}, 8000, 16, 1), 8000));
        EXPECT_TRUE(player.waitUntilIdle(kWorkerBound));
        EXPECT_EQ(player.soundsLost(), 2);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(said, "Tavimar: sound "), 2u) << said;
    EXPECT_EQ(countOf(said, "(3.0 s) not played: dropped after waiting 1 s for the sound server"), 2u) << said;
    // The player ending while sounds wait tells each of them too.
    ::testing::internal::CaptureStderr();
    {
        PulseSoundPlayer player(quickOptions(30000ms));
        player.play(BuildWavImage(tonePcm({440, 1.0}, 16000, 16, 1), 16000));
        std::this_thread::sleep_for(300ms);
    }
    const std::string atEnd = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(atEnd, "not played: the program ended while it waited for the sound server"), 1u) << atEnd;
    ::rmdir(dir.c_str());
}

// An outage cannot fill the memory: beyond the bound on waiting sound the oldest sounds in
// line go first, each told, and a sound bigger than the bound does not wait at all.
TEST(PulseWithoutServer, TooMuchWaitingSoundDropsTheOldestFirst)
{
    const std::string dir = withoutSoundServer();
    ASSERT_FALSE(dir.empty());

    ::testing::internal::CaptureStderr();
    {
        PulseSoundPlayer::Options options = quickOptions(30000ms);
        options.maxWaitingBytes = 48 * 1024; // 1.5 s of sound at 16000 Hz fits, 2 s do not
        PulseSoundPlayer player(options);
        player.play(BuildWavImage(tonePcm({440, 1.0}, 16000, 16, 1), 16000));
        player.play(BuildWavImage(tonePcm({440, 1.0}, 16000, 16, 1), 16000));
        player.play(BuildWavImage(tonePcm({440, 1.5}, 16000, 16, 1), 16000));
        for (int tries = 0; player.soundsLost() < 2 && tries < 300; ++tries)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(player.soundsLost(), 2);
        player.play(BuildWavImage(tonePcm({440, 3.0}, 16000, 16, 1), 16000));
        for (int tries = 0; player.soundsLost() < 4 && tries < 300; ++tries)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(player.soundsLost(), 4);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(said, "(1.0 s) not played: dropped: more than 48 KiB of sound waited"), 2u) << said;
    EXPECT_EQ(countOf(said, "(1.5 s) not played: dropped: more than 48 KiB of sound waited"), 1u) << said;
    EXPECT_EQ(countOf(said, "(3.0 s) not played: dropped: more than 48 KiB of sound waited"), 1u) << said;
    EXPECT_EQ(countOf(said, "Tavimar: sound "), 4u) << said;
    ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace tavimar
