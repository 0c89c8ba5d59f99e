// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavimar::say {

// What the command line asks for.
struct SayOptions {
    enum class Mode { Speak, ListVoices, Reading, Help, Version };
    Mode mode = Mode::Speak;

    std::vector<std::string> words; // the text, joined by spaces; empty: standard input
    std::string inputFile;          // -f; "-" or empty with no words: standard input
    std::string outputFile;         // -o or -w; empty: play; "-": standard output
    std::string format;             // --format, or "wav" with -w; empty: by the output's extension

    // Audio files.
    std::optional<int> bitrate;     // kbit/s
    std::optional<int> quality;     // 0 to 10
    std::string title;
    std::string artist;
    int jobs = 0;                   // 0: the number of cores
    enum class Split { None, Chapters, Minutes };
    Split split = Split::None;
    int splitMinutes = 0;
    std::string subtitles;          // .srt or .lrc
    bool progress = false;
    bool explain = false; // with --reading: where each character's reading came from

    // Unset values keep the window's defaults.
    std::string voice;
    std::optional<int> speed;
    std::optional<int> volume;
    std::optional<int> rate;
    bool ssml = false;
    std::string encoding = "AUTO"; // the library's name for it; AUTO: detected
    std::string readings;          // --readings FILE; empty: the user's readings file, if any
};

struct ParsedOptions {
    std::optional<SayOptions> options;
    std::string error; // one line, when options is empty
};

// args without the program name.
ParsedOptions parseSayOptions(std::span<const std::string> args);

// The library's text-encoding name for a user's spelling ("utf-8", "gbk", "big5", "utf16"),
// or nullopt when it has none.
std::optional<std::string> libraryEncodingName(std::string_view spelling);

} // namespace tavimar::say
