// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/SayOptions.h"

#include "say/AudioFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavimar::say {

namespace {

std::optional<int> integerIn(const std::string& text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> libraryEncodingName(std::string_view spelling)
{
    std::string key;
    for (char c : spelling) {
        if (c != '-' && c != '_' && c != ' ')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Alias {
        std::string_view spelling;
        std::string_view name;
    };
    static constexpr Alias kAliases[] = {
        {"UTF8", "UTF8"}, {"GB2312", "GB2312"}, {"EUCCN", "GB2312"}, {"GBK", "GBK"}, {"CP936", "GBK"},
        {"GB18030", "GB18030"}, {"BIG5", "BIG5"}, {"UNICODE", "UNICODE"}, {"UTF16", "UNICODE"},
        {"UTF16LE", "UNICODE"}, {"UCS2", "UNICODE"}, {"AUTO", "AUTO"},
    };
    for (const Alias& alias : kAliases) {
        if (alias.spelling == key)
            return std::string(alias.name);
    }
    return std::nullopt;
}

ParsedOptions parseSayOptions(std::span<const std::string> args)
{
    SayOptions o;
    const auto fail = [](std::string why) { return ParsedOptions{std::nullopt, std::move(why)}; };
    bool textFromStdin = false;
    bool wavOption = false;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (endOfOptions || arg.empty() || arg[0] != '-') {
            o.words.push_back(arg);
            continue;
        }
        if (arg == "-") {
            textFromStdin = true;
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        // "--name=value" and "--name value" are the same.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        const auto flag = [&](SayOptions::Mode mode) -> bool {
            if (inlineValue)
                return false;
            o.mode = mode;
            return true;
        };

        if (name == "-h" || name == "--help") {
            if (!flag(SayOptions::Mode::Help))
                return fail("option " + name + " takes no value");
        } else if (name == "--version") {
            if (!flag(SayOptions::Mode::Version))
                return fail("option " + name + " takes no value");
        } else if (name == "--list-voices") {
            if (!flag(SayOptions::Mode::ListVoices))
                return fail("option " + name + " takes no value");
        } else if (name == "--reading") {
            if (!flag(SayOptions::Mode::Reading))
                return fail("option " + name + " takes no value");
        } else if (name == "--explain") {
            if (inlineValue)
                return fail("option --explain takes no value");
            o.explain = true;
        } else if (name == "--ssml") {
            if (inlineValue)
                return fail("option --ssml takes no value");
            o.ssml = true;
        } else if (name == "-f" || name == "--file") {
            const auto v = value();
            if (!v || v->empty())
                return fail("option " + name + " needs a file name");
            o.inputFile = *v;
        } else if (name == "-w" || name == "--wav" || name == "-o" || name == "--output") {
            const auto v = value();
            if (!v || v->empty())
                return fail("option " + name + " needs a file name");
            o.outputFile = *v;
            if (name == "-w" || name == "--wav")
                wavOption = true;
        } else if (name == "--format") {
            const auto v = value();
            if (!v || !audioFormatNamed(*v))
                return fail("option --format needs wav, flac, ogg, opus or mp3");
            o.format = std::string(nameOf(*audioFormatNamed(*v)));
        } else if (name == "--bitrate") {
            const auto v = value();
            const auto n = v ? integerIn(*v, 6, 256) : std::nullopt;
            if (!n)
                return fail("option --bitrate needs kilobits a second from 6 to 256");
            o.bitrate = n;
        } else if (name == "--quality") {
            const auto v = value();
            const auto n = v ? integerIn(*v, 0, 10) : std::nullopt;
            if (!n)
                return fail("option --quality needs a whole number from 0 to 10");
            o.quality = n;
        } else if (name == "--title" || name == "--artist") {
            const auto v = value();
            if (!v)
                return fail("option " + name + " needs a value");
            (name == "--title" ? o.title : o.artist) = *v;
        } else if (name == "--jobs" || name == "-j") {
            const auto v = value();
            const auto n = v ? integerIn(*v, 1, 64) : std::nullopt;
            if (!n)
                return fail("option " + name + " needs a whole number from 1 to 64");
            o.jobs = *n;
        } else if (name == "--split") {
            const auto v = value();
            const auto n = v ? integerIn(*v, 1, 6000) : std::nullopt;
            if (v && *v == "chapters") {
                o.split = SayOptions::Split::Chapters;
            } else if (n) {
                o.split = SayOptions::Split::Minutes;
                o.splitMinutes = *n;
            } else {
                return fail("option --split needs \"chapters\" or a number of minutes");
            }
        } else if (name == "--subtitles") {
            const auto v = value();
            if (!v || !(v->ends_with(".srt") || v->ends_with(".lrc") || v->ends_with(".SRT") || v->ends_with(".LRC")))
                return fail("option --subtitles needs a file name ending in .srt or .lrc");
            o.subtitles = *v;
        } else if (name == "--progress") {
            if (inlineValue)
                return fail("option --progress takes no value");
            o.progress = true;
        } else if (name == "-v" || name == "--voice") {
            const auto v = value();
            if (!v || v->empty())
                return fail("option " + name + " needs a voice name (see --list-voices)");
            o.voice = *v;
        } else if (name == "--speed" || name == "--volume") {
            const auto v = value();
            const auto n = v ? integerIn(*v, 0, 10) : std::nullopt;
            if (!n)
                return fail("option " + name + " needs a whole number from 0 to 10");
            (name == "--volume" ? o.volume : o.speed) = n;
        } else if (name == "--rate") {
            const auto v = value();
            const auto n = v ? integerIn(*v, 8000, 16000) : std::nullopt;
            if (!n || (*n != 8000 && *n != 16000))
                return fail("option " + name + " needs 8000 or 16000");
            o.rate = n;
        } else if (name == "--readings") {
            const auto v = value();
            if (!v || v->empty())
                return fail("option " + name + " needs a file name");
            o.readings = *v;
        } else if (name == "--encoding") {
            const auto v = value();
            const auto encoding = v ? libraryEncodingName(*v) : std::nullopt;
            if (!encoding)
                return fail("option " + name + " needs UTF-8, GB2312, GBK, GB18030, BIG5 or UNICODE");
            o.encoding = *encoding;
        } else {
            return fail("unknown option " + arg);
        }
    }

    if (wavOption && o.format.empty())
        o.format = "wav";
    if (o.outputFile.empty() && (o.split != SayOptions::Split::None || !o.subtitles.empty()))
        return fail(std::string(o.split != SayOptions::Split::None ? "--split" : "--subtitles") + " needs an output file (-o FILE)");
    if (o.outputFile == "-" && o.split != SayOptions::Split::None)
        return fail("--split writes files: give -o a file name");
    if (o.ssml && (o.split == SayOptions::Split::Chapters || !o.subtitles.empty()))
        return fail("--ssml cannot be split into chapters or sentences");
    if (!o.outputFile.empty() && o.outputFile != "-" && o.format.empty() && !audioFormatOfPath(o.outputFile))
        return fail("cannot tell the audio format of " + o.outputFile + " by its name: give --format");
    const int sources = (o.words.empty() ? 0 : 1) + (o.inputFile.empty() ? 0 : 1) + (textFromStdin ? 1 : 0);
    if (sources > 1)
        return fail("give the text one way: as words, with -f FILE, or - for standard input");
    if (o.mode == SayOptions::Mode::Reading && (sources > 0 && !textFromStdin))
        return fail("--reading reads standard input only");
    if (o.explain && o.mode != SayOptions::Mode::Reading)
        return fail("--explain goes with --reading");
    if (o.mode == SayOptions::Mode::ListVoices && sources > 0)
        return fail("--list-voices takes no text");
    return {std::move(o), {}};
}

} // namespace tavimar::say
