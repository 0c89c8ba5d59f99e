// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/Say.h"

#include "platform/PosixFileSystem.h"

#include "speech/EngineConfig.h"
#include "libmsc/MscLibrary.h"
#include "say/SayOptions.h"
#include "settings/SynthesisSettings.h"
#include "libmsc/VoiceTable.h"
#include "audio/WavImage.h"
#include "frontend/FrontEnd.h"
#include "frontend/UserReadings.h"
#include "say/OutputFile.h"
#include "say/SpeakCommand.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#ifndef TAVIMAR_SAY_VERSION
#define TAVIMAR_SAY_VERSION "1.0"
#endif

namespace tavimar::say {

namespace {

using msc::VoiceProfile;

constexpr const char* kName = "tavimar-say";

int usageError(const SayEnvironment& env, const std::string& why, const char* hint = "--help")
{
    std::fprintf(env.err, "%s: %s (see %s %s)\n", kName, why.c_str(), kName, hint);
    return 2;
}

int failure(const SayEnvironment& env, const std::string& why)
{
    std::fprintf(env.err, "%s: %s\n", kName, why.c_str());
    return 1;
}

const VoiceProfile* findVoiceByName(std::string_view name)
{
    const auto profiles = tavimar::msc::voiceProfiles();
    for (const auto& p : profiles) {
        if (p.code == name)
            return &p;
    }
    // Letter case aside, as long as only one voice matches.
    const VoiceProfile* found = nullptr;
    for (const auto& p : profiles) {
        if (std::equal(p.code.begin(), p.code.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            if (found)
                return nullptr;
            found = &p;
        }
    }
    return found;
}

void printHelp(FILE* out)
{
    std::fprintf(out,
        "Usage: %s [OPTION]... [TEXT]...\n"
        "Speaks TEXT (the words joined by spaces), the file given with -f, or standard input\n"
        "when there is no text or it is \"-\", with the voices of libmsc.so beside this program,\n"
        "or writes it to an audio file.\n"
        "\n"
        "  -o, --output FILE   write an audio file instead of playing; its format by its name\n"
        "                      (.wav .flac .ogg .opus .mp3) or --format; - for standard output\n"
        "  -w, --wav FILE      write a WAV file (devices and pipes are written into, never\n"
        "                      replaced; - for standard output)\n"
        "      --format NAME   wav, flac, ogg (Vorbis), opus or mp3\n"
        "      --bitrate KBPS  Opus and MP3 bit rate (default: Opus 48, MP3 32)\n"
        "      --quality N     Ogg Vorbis quality, 0 to 10 (default 3)\n"
        "      --title TEXT    the title tag (default: the document's own)\n"
        "      --artist TEXT   the artist tag (default: the document's author)\n"
        "      --split chapters|MINUTES\n"
        "                      one file per chapter, or per MINUTES of audio: FILE-01.EXT, ...\n"
        "      --subtitles FILE.srt|FILE.lrc\n"
        "                      each sentence with its start and end time in the audio\n"
        "  -j, --jobs N        sentences synthesised at once (default: the number of cores)\n"
        "      --progress      show progress even when standard error is not a terminal\n"
        "  -f, --file FILE     read the text from FILE: plain text, HTML, XHTML or EPUB\n"
        "  -v, --voice NAME    the voice (see --list-voices); default viyping\n"
        "      --list-voices   list the voices: name, engine, language, sex, age, notes\n"
        "      --speed N       0 to 10, 5 is normal (default 6)\n"
        "      --volume N      0 to 10 (default 8)\n"
        "      --rate HZ       8000 or 16000 samples a second (default 16000)\n"
        "      --ssml          the text is SSML\n"
        "      --encoding NAME the text's encoding: AUTO (detected, the default), UTF-8,\n"
        "                      GB2312, GBK, GB18030, BIG5 or UNICODE (UTF-16LE)\n"
        "      --readings FILE the user's readings (lines of word, tab, numbered pinyin);\n"
        "                      default ~/.config/tavimar/readings.txt when it exists\n"
        "      --reading       print the Mandarin reading (numbered pinyin) of each line of\n"
        "                      standard input, one line each\n"
        "      --explain       with --reading: below each line, a line per character with its\n"
        "                      reading and where it came from (dictionary, curated list line,\n"
        "                      model and margin, rule, name, tone change, user entry)\n"
        "  -h, --help          show this help\n"
        "      --version       show the version\n"
        "\n"
        "Exit status: 0 done, 1 synthesis, input or output failed, 2 wrong usage.\n",
        kName);
}

int listVoices(const SayEnvironment& env)
{
    const std::string defaultVoice = pairValue(defaultSessionParams(), "vcn");
    std::fprintf(env.out, "%-10s %-10s %-10s %-7s %-12s %s\n", "NAME", "ENGINE", "LANGUAGE", "SEX", "AGE", "NOTES");
    for (const auto& p : tavimar::msc::voiceProfiles()) {
        std::string note(p.style);
        if (p.code == defaultVoice)
            note += note.empty() ? "default" : ", default";
        char line[256];
        std::snprintf(line, sizeof line, "%-10.*s %-10.*s %-10.*s %-7.*s %-12.*s %s", static_cast<int>(p.code.size()),
            p.code.data(), static_cast<int>(p.engine.size()), p.engine.data(), static_cast<int>(p.language.size()),
            p.language.data(), static_cast<int>(p.sex.size()), p.sex.data(), static_cast<int>(p.age.size()), p.age.data(),
            note.c_str());
        std::string_view shown(line);
        while (shown.ends_with(' '))
            shown.remove_suffix(1);
        std::fprintf(env.out, "%.*s\n", static_cast<int>(shown.size()), shown.data());
    }
    return std::fflush(env.out) == 0 ? 0 : 1;
}

// One line per character: the character, the input it was said for where that differs,
// its reading, then each step that set it, first to last.
std::string explanation(const frontend::FrontEnd& frontEnd, std::string_view text,
    const frontend::ReadingRequest& request)
{
    std::string out;
    for (const auto& c : frontEnd.explain(text, request)) {
        out += "  " + c.character;
        const std::string_view input = text.substr(std::min(c.inputStart, text.size()),
            std::min(c.inputEnd, text.size()) - std::min(c.inputStart, text.size()));
        if (input != c.character)
            out += " (" + std::string(input) + ")";
        out += '\t' + c.reading + '\t';
        for (size_t k = 0; k < c.steps.size(); ++k) {
            const auto& step = c.steps[k];
            if (k > 0)
                out += " > ";
            out += frontend::sourceName(step.source);
            out += ' ' + step.syllable;
            if (!step.detail.empty())
                out += " [" + step.detail + "]";
        }
        out += '\n';
    }
    return out;
}

int printReadings(const SayOptions& o, const SayEnvironment& env)
{
    const std::string dir = env.programDir + "/zh";
    std::string error;
    const auto frontEnd = frontend::FrontEnd::load(dir, &error);
    if (!frontEnd)
        return failure(env, "no Chinese reading data in " + dir + (error.empty() ? "" : ": " + error));
    // The user's readings, as the library would read them.
    const auto readingsPath = readingsFile(o, &error);
    if (!readingsPath)
        return failure(env, error);
    frontend::UserReadings::Parsed user;
    if (std::ifstream file(*readingsPath, std::ios::binary); file) {
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        user = frontend::UserReadings::parse(text);
        for (const auto& problem : user.problems)
            std::fprintf(env.err, "%s: readings file %s: line %zu: %s; the line is left out\n", kName,
                         readingsPath->c_str(), problem.line, problem.reason.c_str());
    }
    frontend::ReadingRequest request;
    request.user = user.readings.empty() ? nullptr : &user.readings;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    int status = 0;
    while ((length = ::getline(&line, &capacity, env.in)) >= 0) {
        std::string_view text(line, static_cast<size_t>(length));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        std::string reading = frontEnd->toPinyin(text, request).pinyin + '\n';
        if (o.explain)
            reading += explanation(*frontEnd, text, request);
        if (std::fprintf(env.out, "%s", reading.c_str()) < 0 || std::fflush(env.out) != 0) {
            status = failure(env, std::string("cannot write the reading: ") + std::strerror(errno));
            break;
        }
    }
    std::free(line);
    return status;
}

} // namespace

std::string defaultSessionParams()
{
    return sessionParamsOf(defaultSettings());
}

std::string withPair(const std::string& params, std::string_view key, std::string_view value)
{
    std::string out;
    size_t start = 0;
    while (start <= params.size()) {
        const size_t comma = std::min(params.find(',', start), params.size());
        std::string_view pair(params.data() + start, comma - start);
        if (!out.empty())
            out += ',';
        if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=')
            out.append(key).append("=").append(value);
        else
            out.append(pair);
        start = comma + 1;
    }
    return out;
}

std::string pairValue(const std::string& params, std::string_view key)
{
    size_t start = 0;
    while (start <= params.size()) {
        const size_t comma = std::min(params.find(',', start), params.size());
        std::string_view pair(params.data() + start, comma - start);
        if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=')
            return std::string(pair.substr(key.size() + 1));
        start = comma + 1;
    }
    return {};
}

std::string executableDir()
{
    return programDirectory();
}

void installSignalHandling()
{
    static sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A reader that goes away makes writing fail with a message, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread([] {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            return;
        removeTemporaryFilesForExit();
        // Ends with the signal's own status, as if it had not been caught; the sound
        // server drops our stream with the connection.
        std::signal(received, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, received);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(received);
        std::_Exit(128 + received);
    }).detach();
}

int runSay(std::span<const std::string> args, const SayEnvironment& env)
{
    const ParsedOptions parsed = parseSayOptions(args);
    if (!parsed.options)
        return usageError(env, parsed.error);
    const SayOptions& o = *parsed.options;

    switch (o.mode) {
    case SayOptions::Mode::Help:
        printHelp(env.out);
        return 0;
    case SayOptions::Mode::Version:
        std::fprintf(env.out,
                     "%s %s\n"
                     "Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n",
                     kName, TAVIMAR_SAY_VERSION);
        return 0;
    case SayOptions::Mode::ListVoices:
        return listVoices(env);
    case SayOptions::Mode::Reading:
        return printReadings(o, env);
    case SayOptions::Mode::Speak:
        break;
    }

    // The window's default settings, then what was asked for.
    SynthesisSettings settings = defaultSettings();
    if (!o.voice.empty()) {
        const VoiceProfile* voice = findVoiceByName(o.voice);
        if (!voice)
            return usageError(env, "unknown voice " + o.voice, "--list-voices");
        settings.engine = voice->engine;
        settings.voice = voice->code;
    }
    if (o.speed)
        settings.speed = *o.speed;
    if (o.volume)
        settings.volume = *o.volume;
    if (o.rate)
        settings.sampleRate = *o.rate;
    settings.ssml = o.ssml;
    return speakCommand(o, sessionParamsOf(settings), env);
}

} // namespace tavimar::say
