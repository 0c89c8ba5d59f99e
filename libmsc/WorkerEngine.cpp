// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/WorkerEngine.h"

#include "libmsc/WorkerProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace tavimar::msc {

namespace {

using worker::Message;
using worker::MessageKind;
using worker::Received;

// Loading the voice data and warming up may take a while on a busy machine.
constexpr int kStartTimeoutMs = 30000;
// The descriptor the worker finds its socket on.
constexpr int kWorkerSocket = 3;

} // namespace

WorkerEngine::WorkerEngine(std::string executable, int answerTimeoutMs)
    : m_executable(std::move(executable))
    // Half the session's patience: a worker given up leaves time for the piece's second try.
    , m_timeoutMs(std::max(1, answerTimeoutMs / 2))
{
}

WorkerEngine::~WorkerEngine()
{
    stop();
}

bool WorkerEngine::start()
{
    if (spawn())
        return true;
    std::fprintf(stderr, "libmsc: the engine worker %s did not start\n", m_executable.c_str());
    return false;
}

bool WorkerEngine::spawn()
{
    stop();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) < 0)
        return false;
    int workerEnd = ends[1];
    if (workerEnd == kWorkerSocket) {
        // dup2 onto itself would keep close-on-exec set.
        workerEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, kWorkerSocket + 1);
        close(ends[1]);
        if (workerEnd < 0) {
            close(ends[0]);
            return false;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, workerEnd, kWorkerSocket);
    // Its own process group, so one signal ends the worker and its piece's process; the
    // caller's signal mask and handlers are not the worker's.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    // Every symbol bound at start-up: lazily bound, each piece's process would look its
    // symbols up again and copy the pages it patches.
    // No sound server: the worker never plays, but espeak-ng's audio layer connects to one
    // when it starts, and that connection would create folders in the user's home, start a
    // server where none runs, and reseed the C library's random numbers, which espeak-ng's
    // noise uses. Pointed at a socket that cannot exist, the probe fails at once.
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "LD_BIND_NOW=", 12) != 0 && std::strncmp(*variable, "PULSE_SERVER=", 13) != 0)
            environment.push_back(*variable);
    }
    char bindNow[] = "LD_BIND_NOW=1";
    char noSoundServer[] = "PULSE_SERVER=unix:/nonexistent/tavimar-engine-plays-nothing";
    environment.push_back(bindNow);
    environment.push_back(noSoundServer);
    environment.push_back(nullptr);

    const std::string socketArg = std::to_string(kWorkerSocket);
    const std::string parentArg = std::to_string(getpid());
    char* argv[] = {const_cast<char*>(m_executable.c_str()), const_cast<char*>(socketArg.c_str()),
        const_cast<char*>(parentArg.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, m_executable.c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(workerEnd);
    if (spawned != 0) {
        close(ends[0]);
        return false;
    }
    m_pid = pid;
    m_socket = ends[0];

    Message message;
    if (worker::receiveMessage(m_socket, message, kStartTimeoutMs) != Received::Message || message.kind != MessageKind::Ready) {
        stop();
        return false;
    }
    return true;
}

void WorkerEngine::stop()
{
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    if (m_pid > 0) {
        // Not yet reaped, so the ids still name our worker and its group.
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_inPiece = false;
}

SynthOutcome WorkerEngine::lost()
{
    stop();
    return SynthOutcome::Crashed;
}

SynthOutcome WorkerEngine::synthesize(const SynthRequest& request, const SampleSink& sink)
{
    if (m_socket < 0 && !spawn())
        return SynthOutcome::Crashed;
    m_inPiece = true;
    if (!worker::sendSynth(m_socket, request))
        return lost();

    bool cancelled = false;
    Message message;
    while (true) {
        if (worker::receiveMessage(m_socket, message, m_timeoutMs) != Received::Message)
            return lost();
        switch (message.kind) {
        case MessageKind::Audio:
            if (!cancelled && !sink(worker::audioSamples(message))) {
                // The rest of the run's audio is read and dropped until the worker stops.
                cancelled = true;
                if (!worker::sendMessage(m_socket, MessageKind::Cancel))
                    return lost();
            }
            break;
        case MessageKind::Done:
            return worker::doneOutcome(message);
        default:
            // Ended here means the piece's process died. The worker would go on with a fresh
            // one, but what it does with messages sent meanwhile is unknown: start anew.
            return lost();
        }
    }
}

void WorkerEngine::recover()
{
    // A failed start is tried again at the next piece.
    // A second go when a fresh worker does not come up: the first may have met a passing
    // shortage (several workers replaced at the same moment).
    if ((m_socket < 0 || lostWhileIdle()) && !spawn())
        spawn();
}

bool WorkerEngine::lostWhileIdle()
{
    if (m_socket < 0)
        return true;
    // An idle worker says nothing: a message, an end of file or an error means it is gone
    // (or its piece's process is).
    pollfd watch{m_socket, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&watch, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

SynthOutcome WorkerEngine::finishPiece()
{
    if (!m_inPiece || m_socket < 0)
        return SynthOutcome::Done;
    m_inPiece = false;
    Message message;
    if (!worker::sendMessage(m_socket, MessageKind::EndPiece)
        || worker::receiveMessage(m_socket, message, m_timeoutMs) != Received::Message
        || message.kind != MessageKind::Ended)
        return lost();
    // A process that died before it read EndPiece would leave it for the next piece.
    return worker::endedHow(message) == 0 ? SynthOutcome::Done : lost();
}

} // namespace tavimar::msc
