// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavimar::msc::worker {

// What an engine worker may still do once its data is open.
enum class Confinement {
    // The worker's own process: it starts one process per piece and waits for it. It may
    // fork and signal other processes; everything else below is refused.
    Forking,
    // A piece's process, which hands untrusted text to the synthesiser: no fork either,
    // and signals to itself only.
    Piece,
    // A piece's process of a worker that is already confined as Forking: only what Piece
    // refuses beyond Forking, as a short filter of its own. Every call goes through both
    // filters, and a piece's process installs its filter each time, so it stays small.
    PieceOfWorker,
};

// Sets no-new-privileges and installs a seccomp filter. Refused with EPERM: running a
// program, opening a file for writing, creating, renaming or removing files, making or
// connecting sockets (the one inherited stays usable), tracing, and the administrative
// calls a root process could otherwise make. Filters stack, so a piece's process adds its
// own to the one it inherits.
// False (errno set) when the filter cannot be installed.
bool confine(Confinement level);

} // namespace tavimar::msc::worker
