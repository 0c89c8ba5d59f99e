// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AudioOutput.h"

#include "tests/support/Fakes.h"
#include <cerrno>
#include "platform/Gbk.h"
#include "platform/PosixFileSystem.h"
#include "audio/WavImage.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tavimar {
namespace {

using test::FakeCheckBox;
using test::FakeClock;
using test::FakeFileSystem;
using test::FakeOptionList;
using test::FakeSoundPlayer;
using test::FakeTextLine;

// One log across the player, the files and both text lines, so the order between them shows.
using Journal = std::vector<std::string>;

class JournalPlayer : public FakeSoundPlayer {
public:
    explicit JournalPlayer(Journal& j) : m_j(j) {}
    void playShared(std::shared_ptr<const ByteBuffer> image) override
    {
        m_j.push_back("play");
        FakeSoundPlayer::playShared(std::move(image));
    }

private:
    Journal& m_j;
};

class JournalFiles : public FakeFileSystem {
public:
    explicit JournalFiles(Journal& j) : m_j(j) {}
    int replaceWhole(const std::string& path, const ByteBuffer& bytes) override
    {
        m_j.push_back("write " + path);
        return FakeFileSystem::replaceWhole(path, bytes);
    }

private:
    Journal& m_j;
};

class JournalLine : public FakeTextLine {
public:
    JournalLine(Journal& j, std::string name) : m_j(j), m_name(std::move(name)) {}
    void setText(const Text& text) override
    {
        m_j.push_back(m_name + " " + utf8FromGbkLossy(text));
        FakeTextLine::setText(text);
    }

private:
    Journal& m_j;
    std::string m_name;
};

std::int64_t utcOf(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&tm));
}

ByteBuffer someAudio(std::size_t n)
{
    ByteBuffer b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return b;
}

// The window's controls and the platform around one AudioOutput.
struct Rig {
    explicit Rig(std::string programDirectory = "/opt/tavimar")
        : player(journal)
        , files(journal)
        , status(journal, "status")
        , caption(journal, "caption")
        , output(player, clock, files, std::move(programDirectory), status, caption, saveBox, audioFormat)
    {
        audioFormat.items = {"audio/L16;rate=8000", "audio/L16;rate=16000"};
        audioFormat.selected = 1;
        // Local time 2013-05-05 10:05:03 in a zone eight hours east.
        clock.offset = 8 * 3600;
        clock.utc = utcOf(2013, 5, 5, 10, 5, 3) - clock.offset;
    }

    Journal journal;
    JournalPlayer player;
    FakeClock clock;
    JournalFiles files;
    JournalLine status;
    JournalLine caption;
    FakeCheckBox saveBox;
    FakeOptionList audioFormat;
    AudioOutput output;
};

const std::string kSavedPath = "/opt/tavimar/语音2013年5月5日10时5分3秒.wav";

struct Scenario {
    const char* name;
    bool ticked;
    std::size_t audioBytes;
    int formatPosition;
    int writeFails;  // the errno of a failing write, or 0
    int expectedRate;
    Journal expected;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class OutputAudioScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(OutputAudioScenario, PlaysReportsAndSavesInOrder)
{
    const Scenario& sc = GetParam();
    Rig rig;
    rig.saveBox.checked = sc.ticked;
    rig.audioFormat.selected = sc.formatPosition;
    rig.files.failWrites = sc.writeFails;
    const ByteBuffer audio = someAudio(sc.audioBytes);

    rig.output.OutputAudio(audio);

    EXPECT_EQ(rig.journal, sc.expected);
    ASSERT_EQ(rig.player.played.size(), 1u);
    const ByteBuffer& played = rig.player.played[0];
    EXPECT_EQ(played, BuildWavImage(audio, sc.expectedRate));

    if (sc.ticked && !sc.writeFails) {
        ASSERT_EQ(rig.files.files.count(kSavedPath), 1u);
        EXPECT_EQ(rig.files.files[kSavedPath].bytes, played);
    } else {
        EXPECT_TRUE(rig.files.files.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputAudioScenario,
    ::testing::Values(
        Scenario{"Unticked", false, 3200, 1, 0, 16000,
                 {"play", "status 语音已合成"}},
        Scenario{"Ticked", true, 3200, 1, 0, 16000,
                 {"play", "status 语音已合成", "caption 保存语音文件中。。。",
                  "write " + kSavedPath, "caption 已保存 语音2013年5月5日10时5分3秒.wav",
                  "status 语音文件已合成并保存于程序目录"}},
        Scenario{"TickedAt8000", true, 1601, 0, 0, 8000,
                 {"play", "status 语音已合成", "caption 保存语音文件中。。。",
                  "write " + kSavedPath, "caption 已保存 语音2013年5月5日10时5分3秒.wav",
                  "status 语音文件已合成并保存于程序目录"}},
        Scenario{"NoFormatSelected", false, 10, -1, 0, 16000,
                 {"play", "status 语音已合成"}},
        // A failed save says why; the status keeps that the speech was made.
        Scenario{"DiskFull", true, 3200, 1, ENOSPC, 16000,
                 {"play", "status 语音已合成", "caption 保存语音文件中。。。",
                  "write " + kSavedPath, "caption 保存语音文件失败：磁盘空间不足"}},
        Scenario{"NoPermission", true, 3200, 1, EACCES, 16000,
                 {"play", "status 语音已合成", "caption 保存语音文件中。。。",
                  "write " + kSavedPath, "caption 保存语音文件失败：没有写入权限"}},
        Scenario{"UnforeseenError", true, 3200, 1, EXDEV, 16000,
                 {"play", "status 语音已合成", "caption 保存语音文件中。。。",
                  "write " + kSavedPath, "caption 保存语音文件失败：系统错误" + std::to_string(EXDEV)}},
        Scenario{"EmptyAudioTicked", true, 0, 1, 0, 16000,
                 {"play", "status 语音已合成", "caption 保存语音文件中。。。",
                  "write " + kSavedPath, "caption 已保存 语音2013年5月5日10时5分3秒.wav",
                  "status 语音文件已合成并保存于程序目录"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputAudio, EmptyAudioSavesBareHeader)
{
    Rig rig;
    rig.saveBox.checked = true;
    rig.output.OutputAudio({});
    ASSERT_EQ(rig.files.files.count(kSavedPath), 1u);
    EXPECT_EQ(rig.files.files[kSavedPath].bytes.size(), 44u);
}

TEST(OutputAudio, ReadsTheAudioFormatAtEachCall)
{
    Rig rig;
    rig.output.OutputAudio(someAudio(4));
    rig.audioFormat.selected = 0;
    rig.output.OutputAudio(someAudio(4));
    ASSERT_EQ(rig.player.played.size(), 2u);
    EXPECT_EQ(rig.player.played[0], BuildWavImage(someAudio(4), 16000));
    EXPECT_EQ(rig.player.played[1], BuildWavImage(someAudio(4), 8000));
}

struct NameCase {
    int hour, minute, second;
    const char* directory;
    const char* path;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.path;
}

class SavedFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SavedFileName, FollowsTheLocalTime)
{
    const NameCase c = GetParam();
    Rig rig(c.directory);
    rig.saveBox.checked = true;
    rig.clock.utc = utcOf(2013, 5, 5, c.hour, c.minute, c.second) - rig.clock.offset;
    rig.output.OutputAudio(someAudio(2));
    ASSERT_EQ(rig.files.writes.size(), 1u);
    EXPECT_EQ(rig.files.writes[0], c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Times, SavedFileName,
    ::testing::Values(NameCase{10, 5, 3, "/p", "/p/语音2013年5月5日10时5分3秒.wav"},
                      NameCase{10, 5, 0, "/p", "/p/语音2013年5月5日10时5分.wav"},
                      NameCase{10, 0, 0, "/p", "/p/语音2013年5月5日10时.wav"},
                      NameCase{0, 0, 7, "/p", "/p/语音2013年5月5日0时0分7秒.wav"},
                      NameCase{0, 0, 0, "/p", "/p/语音2013年5月5日.wav"},
                      NameCase{23, 59, 59, "/p", "/p/语音2013年5月5日23时59分59秒.wav"},
                      // A program at the root: one separator, not two.
                      NameCase{10, 0, 0, "/", "/语音2013年5月5日10时.wav"}));

// ---- against the real file system ----

class RealSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tavimar-audio-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            out.push_back(e.path().filename().string());
        return out;
    }

    std::filesystem::path m_dir;
    const std::string m_name = "语音2013年5月5日10时5分3秒.wav";
};

TEST_F(RealSave, WritesThePlayedImageUnderTheUtf8Name)
{
    PosixFileSystem fs;
    Rig rig;
    AudioOutput output(rig.player, rig.clock, fs, m_dir.string(), rig.status, rig.caption,
                       rig.saveBox, rig.audioFormat);
    rig.saveBox.checked = true;

    output.OutputAudio(someAudio(5000));

    EXPECT_EQ(entries(), std::vector<std::string>{m_name});
    std::ifstream in(m_dir / m_name, std::ios::binary);
    const ByteBuffer onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rig.player.played.size(), 1u);
    EXPECT_EQ(onDisk, rig.player.played[0]);
    EXPECT_EQ(rig.status.text(), gbk("语音文件已合成并保存于程序目录"));
}

TEST_F(RealSave, BlockedNameLeavesNothingBehind)
{
    // Root may write anywhere, so a directory standing at the name is what makes the save fail.
    std::filesystem::create_directory(m_dir / m_name);
    PosixFileSystem fs;
    EXPECT_EQ(fs.replaceWhole((m_dir / m_name).string(), someAudio(10)), EISDIR);
    EXPECT_EQ(entries(), std::vector<std::string>{m_name});

    Rig rig;
    AudioOutput output(rig.player, rig.clock, fs, m_dir.string(), rig.status, rig.caption,
                       rig.saveBox, rig.audioFormat);
    rig.saveBox.checked = true;
    output.OutputAudio(someAudio(5000));

    EXPECT_EQ(rig.caption.text(), gbk("保存语音文件失败：已有同名的文件夹"));
    EXPECT_EQ(rig.status.text(), gbk("语音已合成"));
    EXPECT_EQ(entries(), std::vector<std::string>{m_name});
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / m_name));
    EXPECT_EQ(rig.player.played.size(), 1u);
}

}  // namespace
}  // namespace tavimar
