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

TEST_F(PulsePlayback, OverlappingSoundsAreMixed)
{
    const ByteBuffer low = BuildWavImage(tonePcm({440, 0.6}, 16000, 16, 1), 16000);
    const ByteBuffer high = BuildWavImage(tonePcm({1000, 0.6}, 16000, 16, 1), 16000);

    const auto samples = record([&](PulseSoundPlayer& p) {
        p.play(low);
        std::this_thread::sleep_for(300ms);
        p.play(high);
    });

    EXPECT_NEAR(test::toneSeconds(samples, 440), 0.6, 0.15);
    EXPECT_NEAR(test::toneSeconds(samples, 1000), 0.6, 0.15);
    // Played one after the other they would never sound together and would last 1.2 s.
    EXPECT_GT(test::bothTonesSeconds(samples, 440, 1000), 0.1);
    EXPECT_NEAR(test::loudSeconds(samples), 0.9, 0.2);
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

// A sound server that stops answering (frozen, not gone: its socket still takes connections)
// costs a worker a few seconds at most, never for ever, and is told about once on stderr
// however many sounds it drops.
TEST_F(PulsePlayback, AServerThatStopsAnsweringIsGivenUp)
{
    struct Case {
        const char* name;
        bool freezeFirst;  // else the server freezes while the sound plays
    };
    for (const Case c : {Case{"frozen_before_the_sounds", true}, Case{"frozen_mid_sound", false}}) {
        ::testing::internal::CaptureStderr();
        {
            PulseSoundPlayer player;
            const ByteBuffer longTone = BuildWavImage(tonePcm({440, 8.0}, 16000, 16, 1), 16000);
            if (c.freezeFirst) {
                m_server.freeze(true);
                player.play(longTone);
                player.play(longTone);
            } else {
                player.play(longTone);
                std::this_thread::sleep_for(700ms);
                m_server.freeze(true);
            }
            EXPECT_TRUE(player.waitUntilIdle(kWorkerBound)) << c.name << ": a worker waits for ever";
        }
        m_server.freeze(false);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string why = "the sound server stopped answering";
        const auto first = said.find(why);
        EXPECT_NE(first, std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(said.find(why, first + 1), std::string::npos) << c.name << ": said more than once: " << said;
    }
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

TEST(PulseWithoutServer, PlayReturnsAndTheWorkerEnds)
{
    char tmpl[] = "/tmp/tavimar-nopulse-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ::setenv("PULSE_SERVER", ("unix:" + dir + "/no-such.sock").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);

    PulseSoundPlayer player;
    player.play(BuildWavImage(tonePcm({440, 3.0}, 16000, 16, 1), 16000));
    player.play(BuildWavImage(tonePcm({440, 3.0}, 8000, 16, 1), 8000));
    EXPECT_TRUE(player.waitUntilIdle(kWorkerBound));
    ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace tavimar
