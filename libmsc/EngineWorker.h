// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavimar::msc::worker {

// Exit statuses of a worker and of a piece's process.
enum WorkerExit : int {
    ExitClean = 0,         // the library went away, or ended the piece
    ExitCannotSpeak = 2,   // the synthesiser could not start
    ExitCannotConfine = 3, // the seccomp filter could not be installed
    ExitProtocol = 4,      // a message the worker does not understand
    ExitCannotFork = 5,
    ExitLibraryGone = 6,   // a piece's process found the socket closed
};

// The engine worker: starts the synthesiser, confines itself, says Ready on socket, then
// synthesises each piece of text in a fresh process of its own (see WorkerProtocol.h)
// until the library goes away.
int runEngineWorker(int socket);

} // namespace tavimar::msc::worker
