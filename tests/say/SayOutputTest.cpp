// SPDX-License-Identifier: GPL-3.0-or-later
// Where tavimar-say -w writes, by what stands at the name: new names and regular files are
// replaced whole, devices and pipes written into and never replaced, directories refused,
// links followed. Everything happens inside the test's own temporary folder.

#include "say/OutputFile.h"
#include "say/WavWriter.h"
#include "tests/say/SayProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace tavimar::say {
namespace {

using namespace saytest;

constexpr const char* kText = "你好。";

std::uint32_t le32(const std::string& bytes, size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// What stands at the name before the run, and what must stand there after it.
struct NameKind {
    const char* name;
    // Makes the kind in dir; returns the name given to -w ("-": standard output).
    std::function<std::string(const fs::path& dir)> make;
    int exitCode;
    // For a run that succeeds: where the WAV ends up ("stdout", "fifo" or a file in dir),
    // and whether its sizes are the streaming ones.
    std::string wavAt;
    bool streamed;
    std::function<void(const fs::path& dir)> stillThere; // checks what stands afterwards
    std::set<std::string> namesAfter;
};

class SayOutputKindTest : public TempFolderTest, public testing::WithParamInterface<NameKind> {};

TEST_P(SayOutputKindTest, WritesByWhatStandsAtTheName)
{
    const NameKind& k = GetParam();
    if (std::string(k.name) == "character_device") {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a device node needs root";
    }
    const std::string name = k.make(dir);
    if (name.empty())
        GTEST_SKIP() << "this system does not let the test make a " << k.name;

    // A reader on the pipe, as a player waiting for the audio would be.
    std::string fromFifo;
    std::thread reader;
    if (k.wavAt == "fifo") {
        reader = std::thread([&] {
            const int fd = ::open((dir / "pipe").c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[65536];
            ssize_t n = 0;
            while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                fromFifo.append(buffer, static_cast<size_t>(n));
            if (fd >= 0)
                ::close(fd);
        });
    }
    const auto e = say({"-w", name, kText});
    if (reader.joinable()) {
        if (e.exitCode != 0) // let the reader go
            ::close(::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        reader.join();
    }

    EXPECT_EQ(e.exitCode, k.exitCode) << e.err;
    if (k.exitCode != 0) {
        EXPECT_TRUE(e.err.starts_with("tavimar-say: cannot write " + name + ": ")) << e.err;
        EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
    } else {
        EXPECT_EQ(e.err, "");
    }
    if (!k.wavAt.empty()) {
        const std::string wav = k.wavAt == "stdout" ? e.out : k.wavAt == "fifo" ? fromFifo : fileBytes(dir / k.wavAt);
        ASSERT_GT(wav.size(), 44u + 16000) << "more than half a second of speech";
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(wav.substr(36, 4), "data");
        if (k.streamed) {
            EXPECT_EQ(le32(wav, 4), 0xFFFFFFFFu);
            EXPECT_EQ(le32(wav, 40), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(le32(wav, 4), wav.size() - 8);
            EXPECT_EQ(le32(wav, 40), wav.size() - 44);
        }
    }
    if (k.wavAt != "stdout") {
        EXPECT_EQ(e.out, "");
    }
    k.stillThere(dir);
    EXPECT_EQ(namesIn(dir), k.namesAfter) << "nothing else is left in the folder";
}

void isRegular(const fs::path& p) { EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << p; }

INSTANTIATE_TEST_SUITE_P(Table, SayOutputKindTest,
    testing::Values(
        NameKind{"new_name", [](const fs::path& d) { return (d / "out.wav").string(); }, 0, "out.wav", false,
            [](const fs::path& d) { isRegular(d / "out.wav"); }, {"out.wav"}},
        NameKind{"regular_file",
            [](const fs::path& d) {
                writeFile(d / "out.wav", "an older file");
                fs::permissions(d / "out.wav", fs::perms(0640));
                return (d / "out.wav").string();
            },
            0, "out.wav", false,
            [](const fs::path& d) {
                isRegular(d / "out.wav");
                EXPECT_EQ(fs::status(d / "out.wav").permissions(), fs::perms(0640)) << "keeps its permissions";
            },
            {"out.wav"}},
        NameKind{"fifo_with_reader",
            [](const fs::path& d) { return ::mkfifo((d / "pipe").c_str(), 0600) == 0 ? (d / "pipe").string() : ""; }, 0,
            "fifo", true, [](const fs::path& d) { EXPECT_TRUE(fs::is_fifo(d / "pipe")); }, {"pipe"}},
        NameKind{"character_device",
            [](const fs::path& d) {
                // The null device's numbers, under the test's own name.
                return ::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? (d / "null").string() : "";
            },
            0, "", true, [](const fs::path& d) { EXPECT_TRUE(fs::is_character_file(d / "null")); }, {"null"}},
        NameKind{"standard_output", [](const fs::path&) { return std::string("-"); }, 0, "stdout", true,
            [](const fs::path&) {}, {}},
        NameKind{"directory",
            [](const fs::path& d) {
                fs::create_directory(d / "out.wav");
                return (d / "out.wav").string();
            },
            1, "", false,
            [](const fs::path& d) {
                EXPECT_TRUE(fs::is_directory(d / "out.wav"));
                EXPECT_TRUE(fs::is_empty(d / "out.wav"));
            },
            {"out.wav"}},
        NameKind{"link_to_file",
            [](const fs::path& d) {
                writeFile(d / "target.wav", "an older file");
                fs::create_symlink("target.wav", d / "link.wav");
                return (d / "link.wav").string();
            },
            0, "target.wav", false,
            [](const fs::path& d) {
                EXPECT_TRUE(fs::is_symlink(d / "link.wav")) << "the link stays";
                EXPECT_EQ(fs::read_symlink(d / "link.wav"), "target.wav");
                isRegular(d / "target.wav");
            },
            {"link.wav", "target.wav"}},
        NameKind{"link_to_nothing",
            [](const fs::path& d) {
                fs::create_symlink("missing.wav", d / "link.wav");
                return (d / "link.wav").string();
            },
            1, "", false, [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "link.wav")); }, {"link.wav"}}),
    [](const testing::TestParamInfo<NameKind>& info) { return std::string(info.param.name); });

// A WAV past the 4 GB a RIFF header can declare becomes RF64; shown with a small limit.
class WavWriterTest : public TempFolderTest {};

TEST_F(WavWriterTest, AudioPastTheRiffLimitMakesAnRf64File)
{
    std::string pcm;
    for (int i = 0; i < 3000; ++i)
        pcm += static_cast<char>(i * 7), pcm += static_cast<char>(i >> 4);
    for (const auto& [limit, rf64] : {std::pair{std::uint64_t{100000}, false}, std::pair{std::uint64_t{2000}, true}}) {
        const fs::path path = dir / "out.wav";
        OutputFile file;
        std::string error;
        ASSERT_TRUE(file.open(path.string(), &error)) << error;
        WavWriter writer(file, 16000, limit);
        ASSERT_TRUE(writer.start(&error)) << error;
        // In uneven pieces, as the library hands them out.
        for (size_t at = 0; at < pcm.size(); at += 1234) {
            const std::string piece = pcm.substr(at, 1234);
            ASSERT_TRUE(writer.write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(), &error));
        }
        ASSERT_TRUE(writer.finish(&error)) << error;
        const std::string wav = fileBytes(path);
        if (!rf64) {
            EXPECT_EQ(wav.substr(0, 4), "RIFF");
            EXPECT_EQ(wav.substr(44), pcm);
            continue;
        }
        ASSERT_EQ(wav.size(), 80 + pcm.size());
        EXPECT_EQ(wav.substr(0, 4), "RF64");
        EXPECT_EQ(le32(wav, 4), 0xFFFFFFFFu);
        EXPECT_EQ(wav.substr(8, 8), "WAVEds64");
        EXPECT_EQ(le32(wav, 20), wav.size() - 8);  // the RIFF size, low half
        EXPECT_EQ(le32(wav, 28), pcm.size());      // the data size, low half
        EXPECT_EQ(le32(wav, 36), pcm.size() / 2);  // sample frames
        EXPECT_EQ(wav.substr(48, 4), "fmt ");
        EXPECT_EQ(wav.substr(72, 4), "data");
        EXPECT_EQ(le32(wav, 76), 0xFFFFFFFFu);
        EXPECT_EQ(wav.substr(80), pcm);
    }
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.wav"});
}

} // namespace
} // namespace tavimar::say
