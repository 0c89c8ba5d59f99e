#include "say/SayOptions.h"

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
        } else if (name == "--ssml") {
            if (inlineValue)
                return fail("option --ssml takes no value");
            o.ssml = true;
        } else if (name == "-f" || name == "--file") {
            const auto v = value();
            if (!v || v->empty())
                return fail("option " + name + " needs a file name");
            o.inputFile = *v;
        } else if (name == "-w" || name == "--wav") {
            const auto v = value();
            if (!v || v->empty())
                return fail("option " + name + " needs a file name");
            o.wavFile = *v;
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

    const int sources = (o.words.empty() ? 0 : 1) + (o.inputFile.empty() ? 0 : 1) + (textFromStdin ? 1 : 0);
    if (sources > 1)
        return fail("give the text one way: as words, with -f FILE, or - for standard input");
    if (o.mode == SayOptions::Mode::Reading && (sources > 0 && !textFromStdin))
        return fail("--reading reads standard input only");
    if (o.mode == SayOptions::Mode::ListVoices && sources > 0)
        return fail("--list-voices takes no text");
    return {std::move(o), {}};
}

} // namespace tavimar::say
