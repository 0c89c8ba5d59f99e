// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace tavimar::say {

// Where the tool finds libmsc.so and the reading data ("zh"), and where it talks.
struct SayEnvironment {
    std::string programDir;
    FILE* in = stdin;
    FILE* out = stdout;
    FILE* err = stderr;
};

// Runs tavimar-say on its arguments (without the program name). Exit status: 0 done,
// 1 synthesis, input or output failed, 2 a usage error.
int runSay(std::span<const std::string> args, const SayEnvironment& env);

// The session parameters the window uses with its default settings, e.g.
// "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000".
std::string defaultSessionParams();

// params with the value of key replaced.
std::string withPair(const std::string& params, std::string_view key, std::string_view value);

// The value of key in params, empty when absent.
std::string pairValue(const std::string& params, std::string_view key);

// The folder of the running executable, symbolic links resolved.
std::string executableDir();

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary file being written (if any)
// and end the process at once; playing sound stops with it. Call before any thread starts.
void installSignalHandling();

} // namespace tavimar::say
