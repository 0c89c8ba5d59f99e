// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private sound server with a null sink for playback tests, and a recorder of its monitor.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavimar::test {

// A child process stopped by its own pid, never by name: other people's servers run here too.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Empty on success, else why not. Output goes to `logPath`.
    std::string start(const std::vector<std::string>& argv, const std::string& logPath);
    bool running();
    // SIGTERM, then SIGKILL if it does not go within a few seconds.
    void stop();
    // Sends `signalNumber` to the child (SIGSTOP freezes it, SIGCONT wakes it).
    void signal(int signalNumber);

private:
    pid_t m_pid = -1;
};

// Mono 16-bit samples at this rate are what the recorder keeps.
inline constexpr int kRecordRate = 16000;

class SoundServer {
public:
    SoundServer() = default;
    ~SoundServer() { stop(); }

    // Makes private runtime and home folders, points this process's environment at them and
    // at the new server (children inherit it), starts the server and a silent keep-alive
    // stream. Empty on success, else the reason, with the server's log.
    std::string start();
    void stop();

    const std::string& directory() const { return m_dir; }
    // Kills the server (and the recorder and keep-alive with it) at once, as a crash would.
    void kill();
    // Brings a new server up on a socket beside the clients' (so the recorder can start before
    // any client reaches it); openToClients() then moves it to the clients' socket.
    std::string restartAside();
    bool openToClients();
    // Freezes the server (it stops answering but keeps its socket) or wakes it again.
    void freeze(bool frozen);

    // Records the sink's monitor into a file until stopRecording(). Returns once the recorder
    // is really capturing, so nothing played after it is missed.
    std::string startRecording();
    std::vector<std::int16_t> stopRecording();
    // What the recorder has written so far, while it goes on.
    std::vector<std::int16_t> recordedSoFar() const;

private:
    std::string socketPath() const;
    std::string startServer(const std::string& socket);
    std::string m_liveSocket;

    std::string m_dir;
    ChildProcess m_server;
    ChildProcess m_keepAlive;
    ChildProcess m_recorder;
    std::string m_recordPath;
};

// Judging recordings, over 20 ms frames.
// Seconds whose RMS stands well above silence.
double loudSeconds(const std::vector<std::int16_t>& samples, double rmsThreshold = 2000);
// Seconds during which a tone of `hz` stands out with at least `minAmplitude`.
double toneSeconds(const std::vector<std::int16_t>& samples, double hz, double minAmplitude = 3000);
// Seconds during which both tones stand out at once.
double bothTonesSeconds(const std::vector<std::int16_t>& samples, double hz1, double hz2,
                        double minAmplitude = 3000);

}  // namespace tavimar::test
