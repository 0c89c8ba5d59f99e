// The real program file, started twice in one program directory.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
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

    pid_t start()
    {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtimeDir.string(),
                                        "HOME=" + runtimeDir.string(), "PULSE_SERVER=unix:/nonexistent"};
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

    // The exit status, or nullopt while it still runs after a generous wait.
    static std::optional<int> waitForExit(pid_t pid)
    {
        for (int i = 0; i < 600; ++i) {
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

}  // namespace
