// SPDX-License-Identifier: GPL-3.0-or-later
// The built sd_tavimar as Speech Dispatcher runs it: a child process spoken to over its standard
// input and output, playing through a private sound server or handing its audio back.

#include "tests/audio/SoundServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

class ModuleProcess {
public:
    explicit ModuleProcess(const std::string& config)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv{const_cast<char*>(SD_TAVIMAR_PATH), const_cast<char*>(config.c_str()), nullptr};
        if (posix_spawn(&m_pid, SD_TAVIMAR_PATH, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }

    ~ModuleProcess()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_pid > 0; }

    void send(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    // The next line, without audio data lines; empty once nothing came for a long while (only a
    // fault takes that long) or the module ended.
    std::string line()
    {
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string l = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (l.starts_with("705-"))
                    continue;
                return l;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return {};
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Lines up to and including the first of `last`.
    std::vector<std::string> until(const std::vector<std::string>& last)
    {
        std::vector<std::string> lines;
        for (;;) {
            std::string l = line();
            if (l.empty())
                return lines;
            lines.push_back(l);
            for (const auto& end : last) {
                if (l == end)
                    return lines;
            }
        }
    }

    std::vector<std::string> endOfMessage() { return until({"702 END", "703 STOP", "704 PAUSE"}); }

    // Whether the process is still there.
    bool alive() { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

std::vector<std::string> withoutAudio(std::vector<std::string> lines)
{
    std::erase(lines, "705 AUDIO");
    return lines;
}

// The configuration as a user's file would hold it, in the test's own folder.
std::string writeConfig(const std::string& dir, const std::string& audio)
{
    const std::string path = dir + "/tavimar.conf";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "Debug 0\nTavimarAudioOutput \"%s\"\n", audio.c_str());
    std::fclose(f);
    return path;
}

void startModule(ModuleProcess& module)
{
    ASSERT_TRUE(module.started());
    module.send("INIT\n");
    ASSERT_EQ(module.until({"299 OK LOADED SUCCESSFULLY", "399 ERR CANT INIT MODULE"}).back(), "299 OK LOADED SUCCESSFULLY");
    module.send("AUDIO\naudio_output_method=server\n.\n");
    ASSERT_EQ(module.until({"203 OK AUDIO INITIALIZED"}).back(), "203 OK AUDIO INITIALIZED");
    module.send("SET\nlanguage=zh\nvoice=female1\nrate=40\n.\n");
    ASSERT_EQ(module.until({"203 OK SETTINGS RECEIVED"}).back(), "203 OK SETTINGS RECEIVED");
}

class ModuleProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No server means these tests prove nothing: fail, never skip.
        const std::string err = m_server.start();
        ASSERT_TRUE(err.empty()) << "could not start a sound server for the test: " << err;
    }

    tavimar::test::SoundServer m_server;
};

TEST_F(ModuleProcessTest, PlaysDirectlyWithMarksAfterTheirSoundAndStopSilencesAtOnce)
{
    ModuleProcess module(writeConfig(m_server.directory(), "pulse"));
    ASSERT_NO_FATAL_FAILURE(startModule(module));
    ASSERT_EQ(m_server.startRecording(), "");

    module.send("SPEAK\n<speak>今天天气很好。<mark name=\"m1\"/>我们去公园散步吧。<mark name=\"m2\"/></speak>\n.\n");
    EXPECT_EQ(module.endOfMessage(), (std::vector<std::string>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN",
                                         "700-m1", "700 INDEX MARK", "700-m2", "700 INDEX MARK", "702 END"}));
    std::this_thread::sleep_for(400ms); // the monitor's own lag
    // The mark waits for its sound: a whole sentence was heard before m1, and the rest after.
    EXPECT_GT(tavimar::test::loudSeconds(m_server.stopRecording(), 1000), 1.5);

    std::string longText;
    for (int i = 0; i < 30; ++i)
        longText += "春天来了，公园里的花都开了，红的像火，粉的像霞，白的像雪。";
    module.send("SPEAK\n<speak>" + longText + "</speak>\n.\n");
    EXPECT_EQ(module.until({"701 BEGIN"}).back(), "701 BEGIN");
    std::this_thread::sleep_for(800ms);
    module.send("STOP\n");
    EXPECT_EQ(module.endOfMessage(), std::vector<std::string>{"703 STOP"});
    ASSERT_EQ(m_server.startRecording(), "");
    std::this_thread::sleep_for(1000ms);
    EXPECT_LT(tavimar::test::loudSeconds(m_server.stopRecording(), 1000), 0.1);

    module.send("QUIT\n");
    EXPECT_EQ(module.until({"210 OK QUIT"}).back(), "210 OK QUIT");
}

TEST_F(ModuleProcessTest, HostileInputAndBurstsLeaveItAnswering)
{
    ModuleProcess module(writeConfig(m_server.directory(), "server"));
    ASSERT_NO_FATAL_FAILURE(startModule(module));

    // 100,000 characters, stopped while they are spoken; then invalid UTF-8 and a lone dot line.
    std::string huge;
    for (int i = 0; i < 10000; ++i)
        huge += "测试，一二三。";
    huge += std::string(30000, 'a');
    module.send("SPEAK\n<speak>" + huge + "</speak>\n.\n");
    EXPECT_EQ(module.until({"701 BEGIN"}).back(), "701 BEGIN");
    module.send("STOP\n");
    EXPECT_EQ(withoutAudio(module.endOfMessage()).back(), "703 STOP");
    module.send("SPEAK\n<speak>\xff\xfe\xe4\xb8 <mark name=\"x\"/>\x01\xc0\xaf好\n..\n</speak>\n.\n");
    EXPECT_EQ(withoutAudio(module.endOfMessage()), (std::vector<std::string>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING",
                                                       "701 BEGIN", "700-x", "700 INDEX MARK", "702 END"}));

    // Each of a thousand messages stopped at once ends exactly once, with a BEGIN before it.
    std::string burst;
    for (int i = 0; i < 1000; ++i)
        burst += "SPEAK\n<speak>第" + std::to_string(i) + "条消息，比较长的一句话。</speak>\n.\nSTOP\n";
    std::thread writer([&] { module.send(burst); });
    int begins = 0;
    int ends = 0;
    while (ends < 1000) {
        const std::string l = module.line();
        if (l.empty())
            break;
        begins += l == "701 BEGIN";
        ends += l == "703 STOP" || l == "702 END";
    }
    writer.join();
    EXPECT_EQ(begins, 1000);
    EXPECT_EQ(ends, 1000);

    module.send("CHAR\na\n.\n");
    EXPECT_EQ(withoutAudio(module.endOfMessage()).back(), "702 END");
    EXPECT_TRUE(module.alive());
}

} // namespace
