// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <vector>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavimar {
namespace {

class SingleInstanceTest : public TempFolderTest {
protected:
    fs::path marker;
    void SetUp() override
    {
        TempFolderTest::SetUp();
        marker = dir / "LDWB";
    }
};

TEST_F(SingleInstanceTest, ClaimsOrGivesWayByWhatStandsAtTheMarker)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& marker)> prepare;
        bool claimed;
    };
    const Case cases[] = {
        {"absent", [](auto&, auto&) {}, true},
        {"free_file_with_any_content", [](auto&, auto& m) { std::ofstream(m) << "whatever"; }, true},
        {"a_directory", [](auto&, auto& m) { fs::create_directory(m); }, false},
        {"a_symbolic_link_to_a_file",
         [](auto& d, auto& m) {
             std::ofstream(d / "target") << "t";
             fs::create_symlink(d / "target", m);
         },
         false},
        {"a_dangling_symbolic_link", [](auto& d, auto& m) { fs::create_symlink(d / "nowhere", m); }, false},
        // Nobody reads it: opening it for writing would wait for ever.
        {"a_fifo", [](auto&, auto& m) { ASSERT_EQ(::mkfifo(m.c_str(), 0600), 0); }, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.prepare(dir, marker);
        SingleInstance instance(marker.string());
        EXPECT_EQ(instance.ClaimSingleInstance(), c.claimed) << c.name;
        EXPECT_EQ(instance.holds(), c.claimed) << c.name;
        // A link is never followed: nothing is created or written through it.
        EXPECT_FALSE(fs::exists(dir / "nowhere")) << c.name;
        if (fs::exists(dir / "target")) {
            EXPECT_EQ(readAll(dir / "target"), "t") << c.name;
        }
    }
}

TEST_F(SingleInstanceTest, AFreshMarkerHoldsOneZeroByteAndAnOldOneIsReusedUntouched)
{
    {
        SingleInstance first(marker.string());
        ASSERT_TRUE(first.ClaimSingleInstance());
        EXPECT_EQ(readAll(marker), std::string(1, '\0'));
    }
    std::ofstream(marker) << "left by someone";
    SingleInstance again(marker.string());
    EXPECT_TRUE(again.ClaimSingleInstance());
    EXPECT_EQ(readAll(marker), "left by someone");
}

TEST_F(SingleInstanceTest, ASecondHolderGivesWayUntilTheFirstLetsGo)
{
    SingleInstance first(marker.string());
    ASSERT_TRUE(first.ClaimSingleInstance());
    {
        SingleInstance second(marker.string());
        EXPECT_FALSE(second.ClaimSingleInstance());
    }
    first.release();
    SingleInstance third(marker.string());
    EXPECT_TRUE(third.ClaimSingleInstance());
}

TEST_F(SingleInstanceTest, AMarkerHeldByAnotherProcessEndsThisCopy)
{
    std::ofstream(marker) << '\0';
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance holder(marker.string());
        const char ok = holder.ClaimSingleInstance() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    SingleInstance mine(marker.string());
    EXPECT_FALSE(mine.ClaimSingleInstance());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.ClaimSingleInstance());
}

// Copies started at the same moment on a fresh runtime folder: whichever creates the marker
// and whichever locks it first, exactly one of them runs.
TEST_F(SingleInstanceTest, OfCopiesStartedTogetherExactlyOneRuns)
{
    constexpr int kRounds = 20;
    constexpr int kCopies = 4;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        int go[2], said[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(said), 0);
        std::vector<pid_t> copies;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char c;
                (void)!::read(go[0], &c, 1);  // all start when the pipe closes
                SingleInstance instance(marker.string());
                const char claimed = instance.ClaimSingleInstance() ? '1' : '0';
                (void)!::write(said[1], &claimed, 1);
                ::pause();  // a running copy keeps its lock until it is killed
                ::_exit(0);
            }
            copies.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);
        ::close(said[1]);
        std::string answers;
        char c;
        while (answers.size() < kCopies && ::read(said[0], &c, 1) == 1)
            answers += c;
        ::close(said[0]);
        for (pid_t child : copies) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        std::sort(answers.begin(), answers.end());
        ASSERT_EQ(answers, std::string(kCopies - 1, '0') + "1") << "round " << round;
    }
}

TEST_F(SingleInstanceTest, AMarkerThatCannotBeMadeLeavesThisCopyRunningUnguarded)
{
    SingleInstance instance((dir / "no such folder" / "LDWB").string());
    EXPECT_TRUE(instance.ClaimSingleInstance());
    EXPECT_FALSE(instance.holds());
}

}  // namespace
}  // namespace tavimar
