// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/UserReadingsFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavimar::msc {
namespace {

// Notes written to a memory stream, read back whole.
class Log {
public:
    Log() : m_file(::open_memstream(&m_buffer, &m_size)) {}
    ~Log()
    {
        std::fclose(m_file);
        std::free(m_buffer);
    }
    std::FILE* file() { return m_file; }
    std::string text()
    {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    std::FILE* m_file;
};

std::string readingOf(const std::shared_ptr<const frontend::UserReadings>& readings, std::u32string_view word)
{
    const std::vector<std::string>* syllables = nullptr;
    if (!readings || readings->longestMatch(word, 0, &syllables) != word.size())
        return "-";
    std::string out;
    for (const auto& s : *syllables)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

void setMtime(const std::filesystem::path& p, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class UserReadingsFileTest : public TempFolderTest {};

TEST_F(UserReadingsFileTest, FollowsTheFileAndTellsEachBadLineOnce)
{
    const auto path = dir / "readings.txt";
    Log log;
    UserReadingsFile file(path.string(), log.file());

    // Most users have no file: nothing, and nothing said.
    EXPECT_EQ(file.current(), nullptr);

    writeFile(path, "# counter 3\n单雪\tshan4 xue3\n单雪 shan4\n");
    setMtime(path, 1000);
    const auto first = file.current();
    EXPECT_EQ(readingOf(first, U"单雪"), "shan4 xue3");
    EXPECT_EQ(file.current(), first); // unchanged: the same entries, not read again
    EXPECT_EQ(log.text(), "libmsc: readings file " + path.string()
            + ": line 3: no tab between the word and its reading; the line is left out\n");

    // The same size, another time: read again.
    writeFile(path, "# counter 3\n单雪\tdan1 xue3\n单雪 shan4\n");
    setMtime(path, 2000);
    EXPECT_EQ(readingOf(file.current(), U"单雪"), "dan1 xue3");

    writeFile(path, "曾\tzeng1\n");
    setMtime(path, 3000);
    const auto edited = file.current();
    EXPECT_EQ(readingOf(edited, U"单雪"), "-");
    EXPECT_EQ(readingOf(edited, U"曾"), "zeng1");
    // One note for each version of the file that had the bad line.
    const std::string notes = log.text();
    size_t told = 0;
    for (size_t at = notes.find("line 3:"); at != std::string::npos; at = notes.find("line 3:", at + 1))
        ++told;
    EXPECT_EQ(told, 2u) << notes;

    std::filesystem::remove(path);
    EXPECT_EQ(file.current(), nullptr);
}

TEST_F(UserReadingsFileTest, WhatIsNoReadingsFileIsToldNotRead)
{
    Log log;
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    UserReadingsFile asFolder(folder.string(), log.file());
    EXPECT_EQ(asFolder.current(), nullptr);
    EXPECT_NE(log.text().find("not a regular file"), std::string::npos) << log.text();

    // A named pipe is never opened: reading it would wait for a writer for ever.
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    UserReadingsFile asPipe(pipe.string(), log.file());
    EXPECT_EQ(asPipe.current(), nullptr);
}

} // namespace
} // namespace tavimar::msc
