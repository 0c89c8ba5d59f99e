// SPDX-License-Identifier: GPL-3.0-or-later
// sd_tavimar: Speech Dispatcher's output module for Tavimar's voices. Speech Dispatcher starts
// it with the module's configuration file and talks to it on standard input and output.
#include "libmsc/msc.h"
#include "sdmodule/ModuleConfig.h"
#include "sdmodule/ModuleProtocol.h"
#include "sdmodule/ModuleService.h"
#include "sdmodule/MscSynthesizer.h"
#include "sdmodule/PulseAudioSink.h"
#include "sdmodule/ServerAudioSink.h"
#include "platform/PosixFileSystem.h"
#include "speech/EngineConfig.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace tavimar::sdmodule;

namespace {

bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void logLine(int, const std::string& line)
{
    std::fprintf(stderr, "sd_tavimar: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Speech Dispatcher going away must end us through the closed input, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    ModuleConfig config;
    if (argc > 1 && argv[1][0] != '\0') {
        std::ifstream file(argv[1]);
        std::stringstream text;
        text << file.rdbuf();
        std::string warnings;
        config = parseModuleConfig(text.str(), &warnings);
        if (!warnings.empty())
            std::fprintf(stderr, "sd_tavimar: %s: %s", argv[1], warnings.c_str());
    }

    // The folder of the real executable (Speech Dispatcher may run it through a symbolic link):
    // the speech library and its reading data are there.
    const std::string dir = tavimar::programDirectory();
    ModuleParts parts;
    // The user's readings, through the library's init text: it notices edits at each message.
    tavimar::ServiceSettings library;
    const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    library.readingsFile = tavimar::UserReadingsFile(xdgConfigHome ? xdgConfigHome : "", home ? home : "");
    parts.startSynthesizer = [dir, library](std::string* error) -> std::unique_ptr<PieceSynthesizer> {
        return MscSynthesizer::start(dir + "/" + MSC_LIBRARY_FILE, tavimar::EngineConfig(library), error);
    };
    parts.openSink = [config](const SettingLines& settings, ProtocolWriter& writer, std::string*) -> std::unique_ptr<AudioSink> {
        if (chooseAudioOutput(config, settings) == AudioOutput::Pulse) {
            std::string why;
            if (auto sink = PulseAudioSink::open(kSampleRate, pulseServer(settings), &why))
                return sink;
            logLine(1, "no sound server (" + why + "): Speech Dispatcher plays the audio");
        }
        return std::make_unique<ServerAudioSink>(writer, kSampleRate);
    };
    parts.log = logLine;

    ProtocolWriter writer(writeAll);
    ModuleService service(parts, writer);
    ModuleProtocol protocol(service, writer);
    std::ios::sync_with_stdio(false);
    std::string line;
    while (!protocol.finished() && std::getline(std::cin, line))
        protocol.handleLine(line);
    service.quit();
    return 0;
}
