// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// tavimar-say run as a child process, as a user or a speech service runs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace tavimar::say::saytest {

namespace fs = std::filesystem;

// Generous: only a hang should ever reach it.
constexpr int kBoundMs = 60000;

// tavimar-say running as a child, its standard streams on pipes.
class SayProcess {
public:
    // environment: the child's whole environment; by default this process's.
    explicit SayProcess(const std::vector<std::string>& args, const std::vector<std::string>* environment = nullptr)
    {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{SAY_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment ? *environment : std::vector<std::string>{};
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, SAY_PATH, &actions, nullptr, argv.data(), environment ? envp.data() : environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
    }
    ~SayProcess()
    {
        closeInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    void write(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    void closeInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }

    // One line of standard output without its newline; nullopt at the end or after the bound.
    std::optional<std::string> readLine()
    {
        while (true) {
            if (const size_t nl = m_outBuffer.find('\n'); nl != std::string::npos) {
                std::string line = m_outBuffer.substr(0, nl);
                m_outBuffer.erase(0, nl + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, kBoundMs) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            m_outBuffer.append(buffer, static_cast<size_t>(n));
        }
    }

    struct Ended {
        int exitCode = -1; // -1 when ended by a signal
        int signal = 0;
        std::string out;
        std::string err;
    };
    // Reads both output streams to their end and waits for the process.
    Ended wait()
    {
        closeInput();
        Ended e;
        e.out = m_outBuffer;
        std::vector<pollfd> fds{{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        while (fds[0].fd >= 0 || fds[1].fd >= 0) {
            if (::poll(fds.data(), fds.size(), kBoundMs) <= 0)
                break;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || !fds[i].revents)
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0)
                    fds[i].fd = -1;
                else
                    (i == 0 ? e.out : e.err).append(buffer, static_cast<size_t>(n));
            }
        }
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid) {
            if (WIFEXITED(status))
                e.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                e.signal = WTERMSIG(status);
        }
        m_pid = -1;
        return e;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outBuffer;
};

inline SayProcess::Ended say(const std::vector<std::string>& args, const std::string& input = {},
    const std::vector<std::string>* environment = nullptr)
{
    SayProcess p(args, environment);
    EXPECT_TRUE(p.started());
    p.write(input);
    return p.wait();
}

inline std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace tavimar::say::saytest
