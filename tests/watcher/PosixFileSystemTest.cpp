// SPDX-License-Identifier: GPL-3.0-or-later
// The real file system under the watched file and the saves.

#include "platform/PosixFileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavimar {
namespace {

class PosixFileSystemTest : public TempFolderTest {
protected:
    fs::path name;
    PosixFileSystem files;

    void SetUp() override
    {
        TempFolderTest::SetUp();
        name = dir / "朗读文本.txt";
    }

    std::set<std::string> entries() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(PosixFileSystemTest, AWriterHoldingTheFileOpenKeepsWritingIntoTheWatchedFile)
{
    writeFile(name, "left over from the last run");
    ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(name.c_str(), &before), 0);
    // The writer opened the file before the program started and appends to it later.
    const int writer = ::open(name.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);

    EXPECT_TRUE(files.emptyInPlace(name.string()));

    struct stat after {};
    ASSERT_EQ(::stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_size, 0);
    ASSERT_EQ(::write(writer, "new text", 8), 8);
    ::close(writer);
    EXPECT_EQ(files.readAll(name.string()), ByteBuffer({'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}));
}

TEST_F(PosixFileSystemTest, EmptiesOnlyARegularFileAndNeverThroughALink)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& name)> plant;
        bool emptied;
        // What must stand afterwards: the name's kind, and the bytes of dir/"target" if any.
        fs::file_type kind;
        const char* target;
    };
    const Case cases[] = {
        {"missing_is_created", [](auto&, auto&) {}, true, fs::file_type::regular, nullptr},
        {"a_file_is_emptied", [](auto&, auto& n) { writeFile(n, "text"); }, true, fs::file_type::regular, nullptr},
        {"a_link_to_a_file",
         [](auto& d, auto& n) {
             writeFile(d / "target", "keep");
             fs::create_symlink(d / "target", n);
         },
         false, fs::file_type::symlink, "keep"},
        {"a_dangling_link", [](auto& d, auto& n) { fs::create_symlink(d / "target", n); }, false,
         fs::file_type::symlink, nullptr},
        {"a_directory", [](auto&, auto& n) { fs::create_directory(n); }, false, fs::file_type::directory, nullptr},
        // Nobody reads the FIFO: opening it must neither wait nor count as emptying.
        {"a_fifo", [](auto&, auto& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, false, fs::file_type::fifo,
         nullptr},
        // A reader waits on this one: it must not even be opened, or the reader sees an end.
        {"a_fifo_with_a_reader", [](auto&, auto& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, false,
         fs::file_type::fifo, nullptr},
        // A character device of the test's own (the null device's numbers), made only as root.
        {"a_character_device", [](auto&, auto& n) { ASSERT_EQ(::mknod(n.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
         false, fs::file_type::character, nullptr},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.name) == "a_character_device" && ::geteuid() != 0)
            continue;
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.plant(dir, name);
        int reader = -1;
        if (std::string_view(c.name) == "a_fifo_with_a_reader")
            reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
        const auto closeReader = [&] {
            if (reader < 0)
                return;
            // No writer ever came: the pipe has nothing and no writer end was opened.
            char byte;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << c.name;
            ::close(reader);
        };
        EXPECT_EQ(files.emptyInPlace(name.string()), c.emptied) << c.name;
        EXPECT_EQ(fs::symlink_status(name).type(), c.kind) << c.name;
        if (c.kind == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(name), 0u) << c.name;
        }
        if (c.target) {
            EXPECT_EQ(readAll(dir / "target"), c.target) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(dir / "target")) << c.name;
        }
        closeReader();
    }
}

TEST_F(PosixFileSystemTest, ReplacesOnlyARegularFileOrALinkItself)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& name)> plant;
        int error;
        fs::file_type kind;  // what stands at the name afterwards
        bool rootOnly;
    };
    const Case cases[] = {
        {"a_new_name", [](auto&, auto&) {}, 0, fs::file_type::regular, false},
        {"a_regular_file", [](auto&, auto& n) { writeFile(n, "old"); }, 0, fs::file_type::regular, false},
        // The link is replaced by the file; its target stays as it was.
        {"a_link_to_a_file",
         [](auto& d, auto& n) {
             writeFile(d / "target", "keep");
             fs::create_symlink(d / "target", n);
         },
         0, fs::file_type::regular, false},
        {"a_directory", [](auto&, auto& n) { fs::create_directory(n); }, EISDIR, fs::file_type::directory, false},
        {"a_fifo", [](auto&, auto& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); }, EEXIST, fs::file_type::fifo,
         false},
        {"a_character_device", [](auto&, auto& n) { ASSERT_EQ(::mknod(n.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
         EEXIST, fs::file_type::character, true},
    };
    const ByteBuffer bytes{'R', 'I', 'F', 'F'};
    for (const auto& c : cases) {
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        fs::remove_all(dir);
        fs::create_directory(dir);
        const fs::path at = dir / "语音.wav";
        c.plant(dir, at);
        EXPECT_EQ(files.replaceWhole(at.string(), bytes), c.error) << c.name;
        EXPECT_EQ(fs::symlink_status(at).type(), c.kind) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(files.readAll(at.string()), bytes) << c.name;
        }
        if (fs::exists(dir / "target")) {
            EXPECT_EQ(readAll(dir / "target"), "keep") << c.name;
        }
        // Nothing half-written stays behind under another name.
        const auto names = entries();
        for (const auto& n : names)
            EXPECT_EQ(n.find(".tmp-"), std::string::npos) << c.name << ": " << n;
    }
}

TEST_F(PosixFileSystemTest, OnlyTheTemporaryFilesOfInterruptedSavesAreSwept)
{
    const std::string gone[] = {"语音2013年5月5日10时5分3秒.wav.tmp-a1B2c3", "x.wav.tmp-XXXXXX"};
    const std::string kept[] = {
        "语音2013年5月5日10时5分3秒.wav",  // a finished save
        "朗读文本.txt.tmp-a1B2c3",         // not a sound
        "a.wav.tmp-abc",                    // not what a save names its temporary file
        "a.wav.tmp-a1B2c3.bak",
        ".wav.tmp-a1B2c3",
    };
    for (const auto& n : gone)
        writeFile(dir / n, "partial");
    for (const auto& n : kept)
        writeFile(dir / n, "keep");
    // Named like a temporary file but not a regular one: left alone, and so is a link's target.
    fs::create_directory(dir / "d.wav.tmp-a1B2c3");
    writeFile(dir / "outside", "keep");
    fs::create_symlink(dir / "outside", dir / "l.wav.tmp-a1B2c3");

    files.removeInterruptedSaves(dir.string());

    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert({"d.wav.tmp-a1B2c3", "outside", "l.wav.tmp-a1B2c3"});
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(readAll(dir / "outside"), "keep");
}

TEST_F(PosixFileSystemTest, LastWriteTimeKeepsItsFractionOfASecond)
{
    writeFile(name, "a");
    const struct timespec times[2] = {{1000, 123456789}, {1000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    EXPECT_EQ(files.lastWriteTime(name.string()), (FileTime{1000, 987654321}));
    EXPECT_EQ(files.lastWriteTime((dir / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace tavimar
