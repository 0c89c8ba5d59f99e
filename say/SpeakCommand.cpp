// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/SpeakCommand.h"

#include "libmsc/MscLibrary.h"
#include "say/AudioFormat.h"
#include "say/AudioOutput.h"
#include "say/AudioTags.h"
#include "say/DocumentReader.h"
#include "say/ProgressLine.h"
#include "say/SentenceSplitter.h"
#include "say/SoundPlayer.h"
#include "say/SubtitleWriter.h"
#include "say/Synthesizer.h"
#include "say/TextDecoding.h"
#include "speech/EngineConfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tavimar::say {

namespace {

constexpr const char* kName = "tavimar-say";

int failure(const SayEnvironment& env, const std::string& why)
{
    std::fprintf(env.err, "%s: %s\n", kName, why.c_str());
    return 1;
}

// A piece of the text in a session of its own, and the file it belongs to.
struct Piece {
    std::string_view text;
    std::size_t chapter;
};

// "book.opus" and part 3 of 12 → "book-03.opus".
std::string partName(const std::string& path, std::size_t part, std::size_t width)
{
    const std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = path.size();
    std::string number = std::to_string(part);
    if (number.size() < width)
        number.insert(0, width - number.size(), '0');
    return path.substr(0, dot) + "-" + number + path.substr(dot);
}

std::optional<Document> readText(const SayOptions& o, const SayEnvironment& env, std::string* error)
{
    DocumentReader::Options options;
    options.encoding = TextDecoding::iconvName(o.encoding);
    options.chapters = o.split == SayOptions::Split::Chapters;
    options.asWritten = o.ssml;
    if (!o.words.empty()) {
        std::string text;
        for (const auto& word : o.words)
            text += (text.empty() ? "" : " ") + word;
        // Words on the command line are UTF-8 unless told otherwise.
        if (options.encoding.empty())
            options.encoding = "UTF-8";
        return DocumentReader::fromBytes(text, "the text", DocumentReader::Kind::Text, options, error);
    }
    std::optional<DocumentReader::Kind> kind;
    if (o.ssml)
        kind = DocumentReader::Kind::Text;
    if (!o.inputFile.empty() && o.inputFile != "-") {
        if (!kind)
            kind = DocumentReader::kindOfPath(o.inputFile);
        std::FILE* file = std::fopen(o.inputFile.c_str(), "rb");
        if (!file) {
            *error = "cannot read " + o.inputFile + ": " + std::strerror(errno);
            return std::nullopt;
        }
        auto document = DocumentReader::read(file, o.inputFile, kind, options, error);
        std::fclose(file);
        return document;
    }
    return DocumentReader::read(env.in, "standard input", kind, options, error);
}

// QTTSInit with a worker count; a library that does not know the key is started without it.
int startLibrary(const MscExports& lib, int jobs, const std::string& readings)
{
    ServiceSettings service;
    service.readingsFile = readings;
    const std::string config = EngineConfig(service);
    const int status = lib.init((config + ",workers=" + std::to_string(jobs)).c_str());
    if (status != MSC_BAD_CONFIG)
        return status;
    return lib.init(config.c_str());
}

} // namespace

std::optional<std::string> readingsFile(const SayOptions& o, std::string* error)
{
    if (o.readings.empty()) {
        const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        return UserReadingsFile(xdgConfigHome ? xdgConfigHome : "", home ? home : "");
    }
    struct stat st {};
    if (::stat(o.readings.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(o.readings.c_str(), R_OK) != 0) {
        const int why = errno;
        *error = "cannot read the readings file " + o.readings + ": "
            + (::stat(o.readings.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file" : std::strerror(why));
        return std::nullopt;
    }
    return o.readings;
}

int speakCommand(const SayOptions& o, const std::string& sessionParams, const SayEnvironment& env)
{
    const std::string params = withPair(sessionParams, "tte", "UTF8");
    const int rate = pairValue(params, "auf").ends_with("=8000") ? 8000 : 16000;
    const bool toFile = !o.outputFile.empty();
    const bool split = o.split != SayOptions::Split::None;

    std::string readingsError;
    const auto readings = readingsFile(o, &readingsError);
    if (!readings)
        return failure(env, readingsError);

    EncoderSettings encoder;
    encoder.format = !o.format.empty() ? *audioFormatNamed(o.format)
                                       : audioFormatOfPath(o.outputFile).value_or(AudioFormat::Wav);
    encoder.sampleRate = rate;
    encoder.bitrate = o.bitrate.value_or(0);
    encoder.quality = o.quality.value_or(-1);

    // One output file opened before any work, so a place that cannot be written fails at once
    // (and before a long wait on standard input); parts are opened as they begin.
    std::string error;
    std::unique_ptr<AudioOutput> output;
    if (toFile && !split && encoder.format == AudioFormat::Wav) {
        output = AudioOutput::open(o.outputFile, encoder, &error);
        if (!output)
            return failure(env, error);
    }

    auto document = readText(o, env, &error);
    if (!document)
        return failure(env, error);
    encoder.title = tagText(!o.title.empty() ? o.title : document->title);
    encoder.artist = tagText(!o.artist.empty() ? o.artist : document->author);

    // The sentences, each a session; SSML is one document and goes whole.
    std::vector<Piece> pieces;
    std::uint64_t totalBytes = 0;
    for (std::size_t c = 0; c < document->chapters.size(); ++c) {
        const std::string& text = document->chapters[c].text;
        if (o.ssml) {
            pieces.push_back({text, c});
        } else {
            for (const Sentence& s : splitSentences(text))
                pieces.push_back({s.text, c});
        }
    }
    for (const Piece& p : pieces)
        totalBytes += p.text.size();
    const std::string inputName = !o.words.empty() ? std::string("the text")
        : o.inputFile.empty() || o.inputFile == "-" ? std::string("standard input") : o.inputFile;
    if (pieces.empty())
        return failure(env, "there is nothing to read in " + inputName);

    if (toFile && !split && !output) {
        output = AudioOutput::open(o.outputFile, encoder, &error);
        if (!output)
            return failure(env, error);
    }

    const std::string libraryPath = env.programDir + "/" + MSC_LIBRARY_FILE;
    const auto lib = loadMscExports(libraryPath);
    if (!lib)
        return failure(env, "cannot load the speech library: " + lib.error.message());
    const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const int status = startLibrary(*lib, jobs, *readings); status != MSC_OK)
        return failure(env, "the speech library cannot start (error " + std::to_string(status) + ")");

    std::unique_ptr<SoundPlayer> player;
    if (!toFile) {
        player = std::make_unique<SoundPlayer>();
        if (!player->open(kName, rate, &error)) {
            lib->fini();
            return failure(env, error);
        }
    }

    // Parts: the whole text, or one per chapter, or one per stretch of minutes.
    SubtitleWriter::Kind subtitleKind = SubtitleWriter::Kind::Srt;
    SubtitleWriter::kindOfPath(o.subtitles, &subtitleKind);
    std::optional<SubtitleWriter> subtitles;
    std::size_t part = 0;
    std::uint64_t partStart = 0;
    const std::size_t chapterCount = document->chapters.size();
    // Two digits at least, as the help shows (book-01.opus); chapters all alike, so they sort.
    const std::size_t width = o.split == SayOptions::Split::Chapters ? std::max<std::size_t>(2, std::to_string(chapterCount).size()) : 2;
    const auto beginPart = [&](std::size_t chapter) -> bool {
        ++part;
        if (!o.subtitles.empty()) {
            subtitles.emplace(subtitleKind, rate);
        }
        if (!split)
            return true;
        EncoderSettings settings = encoder;
        const std::string chapterTitle = o.split == SayOptions::Split::Chapters ? tagText(document->chapters[chapter].title) : "";
        settings.album = encoder.title;
        settings.track = static_cast<int>(part);
        settings.title = !chapterTitle.empty() ? chapterTitle
            : (encoder.title.empty() ? "Part " + std::to_string(part) : encoder.title + " " + std::to_string(part));
        if (subtitles)
            subtitles->setTags(settings.title, settings.artist);
        output = AudioOutput::open(partName(o.outputFile, part, width), settings, &error);
        return output != nullptr;
    };
    const auto endPart = [&]() -> bool {
        AudioSink* sink = player ? static_cast<AudioSink*>(player.get()) : output.get();
        if (!sink->finish(&error))
            return false;
        output.reset();
        if (subtitles) {
            const std::string path = split ? partName(o.subtitles, part, width) : o.subtitles;
            if (!subtitles->save(path, &error))
                return false;
        }
        return true;
    };

    if (!beginPart(pieces.empty() ? 0 : pieces.front().chapter)) {
        lib->fini();
        return failure(env, error);
    }
    if (subtitles && !split)
        subtitles->setTags(encoder.title, encoder.artist);

    const bool showProgress = toFile && (o.progress || ::isatty(::fileno(env.err)));
    std::optional<ProgressLine> progress;
    if (showProgress)
        progress.emplace(env.err, ::isatty(::fileno(env.err)) != 0, totalBytes, rate);

    std::vector<std::string_view> texts;
    texts.reserve(pieces.size());
    for (const Piece& p : pieces)
        texts.push_back(p.text);
    Synthesizer synthesizer(*lib, params, jobs);
    synthesizer.setSink(player ? static_cast<AudioSink*>(player.get()) : output.get());
    std::uint64_t doneBytes = 0;
    const std::uint64_t minuteSamples = static_cast<std::uint64_t>(o.splitMinutes) * 60 * static_cast<std::uint64_t>(rate);
    const bool spoken = synthesizer.speak(texts, [&](std::size_t i, std::uint64_t start, std::uint64_t end) {
        if (subtitles)
            subtitles->add(pieces[i].text, start - partStart, end - partStart);
        doneBytes += pieces[i].text.size();
        if (progress)
            progress->update(doneBytes, end);
        if (i + 1 == pieces.size() || !split)
            return true;
        const bool partEnds = o.split == SayOptions::Split::Chapters ? pieces[i + 1].chapter != pieces[i].chapter
                                                                    : end - partStart >= minuteSamples;
        if (!partEnds)
            return true;
        if (!endPart() || !beginPart(pieces[i + 1].chapter))
            return false;
        partStart = end;
        synthesizer.setSink(output.get());
        return true;
    }, &error);
    lib->fini();
    if (progress)
        progress->finish();
    if (!spoken)
        return failure(env, error);
    // Marks alone ("……", "——") make no sound: no file of silence.
    if (toFile && synthesizer.samplesWritten() == 0)
        return failure(env, "there is nothing to read in " + inputName);
    if (!endPart())
        return failure(env, error);
    return 0;
}

} // namespace tavimar::say
