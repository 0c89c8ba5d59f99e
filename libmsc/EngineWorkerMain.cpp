// SPDX-License-Identifier: GPL-3.0-or-later
// tavimar-engine: the speech library's engine worker. libmsc.so starts it with its end of a
// socket as file descriptor 3 and its own process id: tavimar-engine 3 PID.

#include "libmsc/EngineRandom.h"
#include "libmsc/EngineWorker.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

// The worker and each of its piece processes run one thread, so the generator needs no lock.
// The link exports these two, so espeak-ng's calls reach them rather than the C library's.
namespace {
tavimar::msc::worker::EngineRandom g_random;
}

extern "C" int rand() noexcept
{
    return g_random.next();
}

extern "C" void srand(unsigned seed) noexcept
{
    g_random.seed(seed);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "tavimar-engine is started by libmsc.so\n");
        return 2;
    }
    // Never outlive the library's engine thread that started us.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(getppid()) != argv[2])
        return 0;
    const int socket = std::atoi(argv[1]);
    // Nothing else of the caller's is ours.
    close_range(static_cast<unsigned>(socket) + 1, ~0u, 0);
    return tavimar::msc::worker::runEngineWorker(socket);
}
