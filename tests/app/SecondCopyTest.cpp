// SPDX-License-Identifier: GPL-3.0-or-later
// The real program file, started twice in one program directory.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <optional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SecondCopyTest : public ::testing::Test {
protected:
    fs::path programDir, runtimeDir;

    void SetUp() override
    {
        char a[] = "/tmp/tavimar-prog-XXXXXX";
        char b[] = "/tmp/tavimar-run-XXXXXX";
        programDir = ::mkdtemp(a);
        runtimeDir = ::mkdtemp(b);
        fs::copy_file(TAVIMAR_BIN, programDir / "tavimar");
        fs::copy_file(STUB_LIBRARY, programDir / "libmsc.so");
    }
    void TearDown() override
    {
        fs::remove_all(programDir);
        fs::remove_all(runtimeDir);
    }

    pid_t start(const char* platform = "offscreen")
    {
        std::vector<std::string> env = {std::string("QT_QPA_PLATFORM=") + platform,
                                        "XDG_RUNTIME_DIR=" + runtimeDir.string(), "HOME=" + runtimeDir.string(),
                                        "PULSE_SERVER=unix:/nonexistent"};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = (programDir / "tavimar").string();
        char* argv[] = {exe.data(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        return pid;
    }

    // Whether some process holds the marker's lock.
    bool markerHeld() const
    {
        int fd = ::open((runtimeDir / "LDWB").c_str(), O_RDWR | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

    bool waitUntilHeld(pid_t pid)
    {
        for (int i = 0; i < 600; ++i) {
            if (markerHeld())
                return true;
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Its resident memory in kB, 0 once it is gone.
    static long residentKb(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        }
        return 0;
    }

    // The exit status, or nullopt while it still runs after a generous wait.
    static std::optional<int> waitForExit(pid_t pid, int polls = 600)
    {
        for (int i = 0; i < polls; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    static void stop(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST_F(SecondCopyTest, GivesWayWhileTheFirstRunsAndStartsNormallyAfterwards)
{
    const pid_t first = start();
    ASSERT_TRUE(waitUntilHeld(first));

    const pid_t second = start();
    const auto status = waitForExit(second);
    if (!status)
        stop(second);
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_TRUE(markerHeld());  // the first copy still holds it
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);

    stop(first);
    const pid_t third = start();
    EXPECT_TRUE(waitUntilHeld(third));
    stop(third);
}

TEST_F(SecondCopyTest, WithoutADisplayItEndsWith255AndSaysTheWindowCouldNotBeLoaded)
{
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtimeDir.string(),
                                    "HOME=" + runtimeDir.string()};  // and no DISPLAY
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = (programDir / "tavimar").string();
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = ::read(err[0], buf, sizeof buf)) > 0)
        said.append(buf, static_cast<size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(said.find("运行时出错!载入启动窗口失败\n"), std::string::npos) << said;
}

// The process holding the marker's lock, from the kernel's table of locks; -1 when none does.
pid_t markerHolder(const fs::path& marker)
{
    struct stat st {};
    if (::stat(marker.c_str(), &st) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        pid_t pid = -1;
        if (!(fields >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK")
            continue;
        const auto inode = device.substr(device.rfind(':') + 1);
        if (inode == std::to_string(st.st_ino))
            return pid;
    }
    return -1;
}

// Copies started at the same moment on a fresh runtime folder: exactly one runs, the others
// end with 0, whoever made the marker. Every wait is for an event (an exit, the lock taken), so
// a busy machine only makes it slower.
TEST_F(SecondCopyTest, OfCopiesStartedTogetherOneRunsAndTheOthersEndWithZero)
{
    for (int round = 0; round < 3; ++round) {
        fs::remove(runtimeDir / "LDWB");
        const std::vector<pid_t> copies = {start(), start(), start()};
        // The two that give way end; the one that runs never does. The bound only catches a hang.
        std::vector<pid_t> running = copies;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (running.size() > 1 && std::chrono::steady_clock::now() < deadline) {
            for (auto it = running.begin(); it != running.end();) {
                int status = 0;
                if (::waitpid(*it, &status, WNOHANG) == *it) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(running.size(), 1u) << "round " << round;
        // The one left is the one holding the marker.
        pid_t holder = -1;
        for (int i = 0; i < 3000 && holder != running[0]; ++i) {
            holder = markerHolder(runtimeDir / "LDWB");
            if (holder != running[0])
                std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(holder, running[0]) << "round " << round;
        EXPECT_EQ(::waitpid(running[0], nullptr, WNOHANG), 0) << "round " << round;
        for (pid_t pid : running)
            stop(pid);
    }
}

// Each stop signal ends the program as closing its window does: exit code 0 and the marker let
// go, whether it idles or is collecting the audio of a long text. What a killed copy was
// saving is swept away at the next start.
TEST_F(SecondCopyTest, StopSignalsEndTheProgramLikeClosingItsWindow)
{
#ifdef REAL_LIBRARY
    fs::remove(programDir / "libmsc.so");
    fs::copy_file(REAL_LIBRARY, programDir / "libmsc.so");
    // The library's engine worker stands beside it.
    fs::copy_file(fs::path(REAL_LIBRARY).parent_path() / "tavimar-engine", programDir / "tavimar-engine");
#endif
    const fs::path watched = programDir / "朗读文本.txt";
    const fs::path stale = programDir / "语音2013年5月5日10时5分3秒.wav.tmp-Ab12Cd";
    std::string longText;
    for (int i = 0; i < 600; ++i)
        longText += "\xBD\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA3\xAC";  // 今天天气很好， in GBK
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool collecting : {false, true}) {
            const std::string name = std::string(strsignal(signalNumber)) + (collecting ? " collecting" : " idle");
            std::ofstream(stale) << "partial";
            const pid_t pid = start();
            ASSERT_TRUE(waitUntilHeld(pid)) << name;
            // Swept once the marker is held, before the window shows.
            for (int i = 0; i < 500 && fs::exists(stale); ++i)
                std::this_thread::sleep_for(20ms);
            EXPECT_FALSE(fs::exists(stale)) << name;
            if (collecting) {
#ifndef REAL_LIBRARY
                stop(pid);
                GTEST_SKIP() << "no speech library to collect from";
#endif
                const long idle = residentKb(pid);
                std::ofstream(watched, std::ios::binary) << longText;
                // Its memory grows while audio comes in.
                for (int i = 0; i < 600 && residentKb(pid) < idle + 8 * 1024; ++i)
                    std::this_thread::sleep_for(20ms);
                EXPECT_GE(residentKb(pid), idle + 8 * 1024) << name << ": never collected";
            } else {
                std::this_thread::sleep_for(300ms);
            }
            ::kill(pid, signalNumber);
            const auto status = waitForExit(pid);
            if (!status)
                stop(pid);
            EXPECT_EQ(status, std::optional<int>(0)) << name;
            EXPECT_FALSE(markerHeld()) << name;
        }
    }
}

}  // namespace
