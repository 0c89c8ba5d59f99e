// SPDX-License-Identifier: GPL-3.0-or-later
// tavimar-say: the command-line face of the speech library.

#include "say/Say.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    tavimar::say::installSignalHandling();
    const std::vector<std::string> args(argv + 1, argv + argc);
    tavimar::say::SayEnvironment env;
    env.programDir = tavimar::say::executableDir();
    return tavimar::say::runSay(args, env);
}
