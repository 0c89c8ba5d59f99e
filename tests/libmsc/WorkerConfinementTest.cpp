// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/WorkerConfinement.h"

#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavimar::msc::worker {
namespace {

// Runs attempt in a child process under the given confinements, installed in turn; the
// child's answer is what attempt gave, or -1 when a filter could not be installed.
int inConfinedChild(const std::vector<Confinement>& levels, const std::function<int()>& attempt)
{
    const pid_t child = fork();
    if (child == 0) {
        for (Confinement level : levels) {
            if (!confine(level))
                _exit(255);
        }
        _exit(attempt());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// 0 when the call was refused with EPERM (or ENOSYS), 1 when it went through, 2 otherwise.
int refused(int result)
{
    if (result >= 0)
        return 1;
    return errno == EPERM || errno == ENOSYS ? 0 : 2;
}

class WorkerConfinementTest : public TempFolderTest {};

TEST_F(WorkerConfinementTest, APieceProcessCanReadButNotRunWriteConnectOrFork)
{
    const std::string readable = (dir / "voice-data").string();
    writeFile(readable, "data");
    const std::string written = (dir / "written").string();

    struct Case {
        const char* what;
        std::function<int()> attempt;
    };
    const Case cases[] = {
        {"execve", [] {
             char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
             return refused(execve("/bin/true", argv, environ));
         }},
        {"open for writing", [&] { return refused(open(written.c_str(), O_WRONLY | O_CREAT, 0600)); }},
        {"open for appending", [&] { return refused(open(readable.c_str(), O_RDONLY | O_APPEND)); }},
        {"open read-write", [&] { return refused(openat(AT_FDCWD, readable.c_str(), O_RDWR)); }},
        {"remove a file", [&] { return refused(unlink(readable.c_str())); }},
        {"a new socket", [] { return refused(socket(AF_INET, SOCK_STREAM, 0)); }},
        {"a new socket pair", [] {
             int ends[2];
             return refused(socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
         }},
        {"fork", [] {
             const pid_t pid = fork();
             if (pid == 0)
                 _exit(0);
             return refused(pid);
         }},
    };
    // A piece's process on its own, and as a worker's: the worker's filter and the short
    // one a piece's process adds to it.
    const std::vector<std::vector<Confinement>> pieces = {{Confinement::Piece}, {Confinement::Forking, Confinement::PieceOfWorker}};
    for (const auto& levels : pieces) {
        for (const auto& c : cases)
            EXPECT_EQ(inConfinedChild(levels, c.attempt), 0) << c.what << " with " << levels.size() << " filter(s)";
        EXPECT_EQ(inConfinedChild(levels, [] { return refused(kill(getppid(), 0)); }), 0) << "signal the worker";

        // What the synthesiser needs still works.
        EXPECT_EQ(inConfinedChild(levels, [&] {
            const int fd = open(readable.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4];
            return fd >= 0 && read(fd, buffer, 4) == 4 && kill(getpid(), 0) == 0 ? 0 : 1;
        }), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_TRUE(std::filesystem::exists(readable));
}

TEST_F(WorkerConfinementTest, TheWorkerMayForkItsPieceProcessesButNotRunAProgram)
{
    EXPECT_EQ(inConfinedChild({Confinement::Forking}, [] {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(7);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WEXITSTATUS(status) == 7 ? 0 : 1;
    }), 0);
    EXPECT_EQ(inConfinedChild({Confinement::Forking}, [] {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        return refused(execve("/bin/true", argv, environ));
    }), 0);
}

} // namespace
} // namespace tavimar::msc::worker
