// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace tavimar::test {
namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool canConnect(const std::string& socketPath)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

constexpr std::size_t kFrame = kRecordRate / 50;  // 20 ms
constexpr double kFrameSeconds = 0.02;

double goertzelAmplitude(const std::int16_t* x, std::size_t n, double hz)
{
    const double w = 2 * M_PI * hz / kRecordRate;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        re += x[i] * std::cos(w * i);
        im -= x[i] * std::sin(w * i);
    }
    return 2 * std::sqrt(re * re + im * im) / n;
}

}  // namespace

std::string ChildProcess::start(const std::vector<std::string>& argv, const std::string& logPath)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        return "cannot start " + argv[0] + ": " + std::strerror(rc);
    }
    return {};
}

bool ChildProcess::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::kill(m_pid, SIGCONT);  // a frozen child must wake to hear it
    for (int i = 0; i < 100 && running(); ++i)
        std::this_thread::sleep_for(50ms);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

void ChildProcess::signal(int signalNumber)
{
    if (m_pid > 0)
        ::kill(m_pid, signalNumber);
}

void SoundServer::freeze(bool frozen)
{
    m_server.signal(frozen ? SIGSTOP : SIGCONT);
}

std::string SoundServer::start()
{
    char tmpl[] = "/tmp/tavimar-pulse-XXXXXX";
    if (!::mkdtemp(tmpl))
        return "cannot make a temporary folder";
    m_dir = tmpl;
    const std::string runtime = m_dir + "/run", home = m_dir + "/home";
    ::mkdir(runtime.c_str(), 0700);
    ::mkdir(home.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + socketPath()).c_str(), 1);
    return startServer(socketPath());
}

std::string SoundServer::socketPath() const
{
    return m_dir + "/pulse.sock";
}

std::string SoundServer::startServer(const std::string& socket)
{
    m_liveSocket = socket;
    const std::string log = m_dir + "/server.log";
    std::string err = m_server.start(
        {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit",
         "--use-pid-file=no", "-L", "module-null-sink sink_name=t", "-L",
         "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
         "module-always-sink"},
        log);
    if (!err.empty())
        return err;
    for (int i = 0; i < 400 && !canConnect(socket); ++i) {
        if (!m_server.running())
            return "the sound server ended at start:\n" + readFile(log);
        std::this_thread::sleep_for(25ms);
    }
    if (!canConnect(socket))
        return "the sound server never listened on " + socket + ":\n" + readFile(log);

    // An idle null sink stretches every timing by seconds; a silent stream keeps it running.
    err = m_keepAlive.start({"pacat", "--server=unix:" + socket, "--latency-msec=20", "/dev/zero"},
                            m_dir + "/keepalive.log");
    if (!err.empty())
        return err;
    return {};
}

void SoundServer::kill()
{
    m_recorder.signal(SIGKILL);
    m_keepAlive.signal(SIGKILL);
    m_server.signal(SIGCONT);
    m_server.signal(SIGKILL);
    m_recorder.stop();
    m_keepAlive.stop();
    m_server.stop();
    std::error_code ec;
    std::filesystem::remove(m_liveSocket, ec);
}

std::string SoundServer::restartAside()
{
    return startServer(socketPath() + ".new");
}

bool SoundServer::openToClients()
{
    if (::rename(m_liveSocket.c_str(), socketPath().c_str()) != 0)
        return false;
    m_liveSocket = socketPath();
    return true;
}

void SoundServer::stop()
{
    m_recorder.stop();
    m_keepAlive.stop();
    m_server.stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
}

std::string SoundServer::startRecording()
{
    m_recordPath = m_dir + "/record.raw";
    std::filesystem::remove(m_recordPath);
    std::string err = m_recorder.start({"parecord", "--server=unix:" + m_liveSocket, "--device=t.monitor", "--raw", "--format=s16le",
                                        "--rate=" + std::to_string(kRecordRate), "--channels=1",
                                        "--latency-msec=20", m_recordPath},
                                       m_dir + "/recorder.log");
    if (!err.empty())
        return err;
    // The monitor always carries the keep-alive's silence, so bytes arrive once it captures.
    for (int i = 0; i < 400; ++i) {
        std::error_code ec;
        auto size = std::filesystem::file_size(m_recordPath, ec);
        if (!ec && size > 0)
            return {};
        if (!m_recorder.running())
            return "the recorder ended:\n" + readFile(m_dir + "/recorder.log");
        std::this_thread::sleep_for(25ms);
    }
    return "the recorder captured nothing:\n" + readFile(m_dir + "/recorder.log");
}

std::vector<std::int16_t> SoundServer::stopRecording()
{
    m_recorder.stop();
    return recordedSoFar();
}

std::vector<std::int16_t> SoundServer::recordedSoFar() const
{
    const std::string raw = readFile(m_recordPath);
    std::vector<std::int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i])
                                               | (static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
    }
    return samples;
}

double loudSeconds(const std::vector<std::int16_t>& samples, double rmsThreshold)
{
    double seconds = 0;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        double sum = 0;
        for (std::size_t i = at; i < at + kFrame; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        if (std::sqrt(sum / kFrame) > rmsThreshold)
            seconds += kFrameSeconds;
    }
    return seconds;
}

double toneSeconds(const std::vector<std::int16_t>& samples, double hz, double minAmplitude)
{
    double seconds = 0;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        if (goertzelAmplitude(samples.data() + at, kFrame, hz) > minAmplitude)
            seconds += kFrameSeconds;
    }
    return seconds;
}

double bothTonesSeconds(const std::vector<std::int16_t>& samples, double hz1, double hz2,
                        double minAmplitude)
{
    double seconds = 0;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        if (goertzelAmplitude(samples.data() + at, kFrame, hz1) > minAmplitude
            && goertzelAmplitude(samples.data() + at, kFrame, hz2) > minAmplitude)
            seconds += kFrameSeconds;
    }
    return seconds;
}

}  // namespace tavimar::test
