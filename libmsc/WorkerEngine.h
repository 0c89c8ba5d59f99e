// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SpeechEngine.h"

#include <sys/types.h>

#include <string>

namespace tavimar::msc {

// The synthesiser in an engine worker process (tavimar-engine): whatever the text does to
// the synthesiser, the caller sees at worst SynthOutcome::Crashed. A worker that dies or
// does not answer within the timeout is killed, and a new one is started for the next piece.
class WorkerEngine : public SpeechEngine {
public:
    // executable: the worker program; answerTimeoutMs is the session's patience: every wait
    // for the worker is bounded by half of it, so a piece tried again on a fresh worker fits.
    WorkerEngine(std::string executable, int answerTimeoutMs);
    ~WorkerEngine() override;
    WorkerEngine(const WorkerEngine&) = delete;
    WorkerEngine& operator=(const WorkerEngine&) = delete;

    bool start() override;
    SynthOutcome synthesize(const SynthRequest& request, const SampleSink& sink) override;
    SynthOutcome finishPiece() override;
    void recover() override;
    int idleWatch() const override { return m_socket; }
    bool lostWhileIdle() override;

    // The worker process, or -1 while there is none.
    pid_t pid() const { return m_pid; }

private:
    bool spawn();
    void stop();
    SynthOutcome lost();

    const std::string m_executable;
    const int m_timeoutMs;
    pid_t m_pid = -1;
    int m_socket = -1;
    bool m_inPiece = false;
};

} // namespace tavimar::msc
