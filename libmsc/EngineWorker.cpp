// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/EngineWorker.h"

#include "libmsc/EspeakEngine.h"
#include "libmsc/WorkerConfinement.h"
#include "libmsc/WorkerProtocol.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavimar::msc::worker {

namespace {

// About 0.7 s of audio, within one message: every message wakes the library up, and on a
// busy machine waking up costs more than copying.
constexpr size_t kBatchSamples = kMaxMessage / sizeof(int16_t) - 1024;

// Synthesises the runs of one piece until EndPiece. A piece's process exits rather than
// returning, so nothing of its state reaches the next piece.
int runPiece(int socket, EspeakEngine& engine)
{
    // espeak-ng's noise comes from rand(): every piece starts its numbers afresh, so its
    // audio depends on nothing the worker did before.
    std::srand(1);
    std::string text;
    Message message;
    while (true) {
        const Received received = receiveMessage(socket, message, -1);
        if (received == Received::Closed)
            return ExitLibraryGone;
        if (received != Received::Message)
            return ExitProtocol;
        switch (message.kind) {
        case MessageKind::TextPart:
            text.append(message.payload.data(), message.payload.size());
            break;
        case MessageKind::Synth: {
            auto request = parseSynth(message.payload, std::move(text));
            text.clear();
            if (!request)
                return ExitProtocol;
            // The first audio of a run goes at once; after it, samples go in batches, so
            // the library wakes up less often.
            bool socketOpen = true;
            bool first = true;
            std::vector<int16_t> batch;
            Message pending;
            const SampleSink sink = [&](std::span<const int16_t> samples) {
                batch.insert(batch.end(), samples.begin(), samples.end());
                if (!first && batch.size() < kBatchSamples)
                    return true;
                first = false;
                // A Cancel is the only thing the library sends while a run is under way.
                if (pollMessage(socket, pending) == Received::Message && pending.kind == MessageKind::Cancel)
                    return false;
                socketOpen = sendAudio(socket, batch);
                batch.clear();
                return socketOpen;
            };
            const SynthOutcome outcome = engine.synthesize(*request, sink);
            if (socketOpen && !batch.empty())
                socketOpen = sendAudio(socket, batch);
            if (!socketOpen || !sendDone(socket, outcome))
                return ExitLibraryGone;
            break;
        }
        case MessageKind::Cancel:
            // Came after the run it was meant for had ended.
            break;
        case MessageKind::EndPiece:
            return ExitClean;
        default:
            return ExitProtocol;
        }
    }
}

// What the library is told about a piece's process that has ended.
int endOf(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == ExitClean ? 0 : 1000 + WEXITSTATUS(status);
}

} // namespace

int runEngineWorker(int socket)
{
    EspeakEngine engine;
    // The voice data is opened and the voices warmed up before the filter goes on; each
    // piece's process then starts from this same state.
    if (!engine.start())
        return ExitCannotSpeak;
    if (!confine(Confinement::Forking))
        return ExitCannotConfine;
    // Every piece's process starts from this state, never from one a piece before left: a
    // voice loaded here for the next piece (the one the last began with) made a piece's audio
    // depend on which pieces this worker had spoken, and so on timing and the number of
    // workers. Loading a voice in the piece costs under a millisecond.
    if (!sendMessage(socket, MessageKind::Ready))
        return ExitClean;

    const pid_t worker = getpid();
    while (true) {
        // Free memory handed back, so a piece's process that allocates gets fresh pages
        // rather than copies of the worker's.
        malloc_trim(0);
        const pid_t piece = fork();
        if (piece < 0)
            return ExitCannotFork;
        if (piece == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != worker)
                _exit(ExitClean);
            if (!confine(Confinement::PieceOfWorker))
                _exit(ExitCannotConfine);
            // _exit: no exit handlers run, and nothing is flushed twice.
            _exit(runPiece(socket, engine));
        }
        int status = 0;
        while (waitpid(piece, &status, 0) < 0) {
            if (errno != EINTR)
                return ExitCannotFork;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == ExitLibraryGone)
            return ExitClean;
        if (!sendEnded(socket, endOf(status)))
            return ExitClean;
    }
}

} // namespace tavimar::msc::worker
