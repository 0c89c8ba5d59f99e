// SPDX-License-Identifier: GPL-3.0-or-later
// tavimar-say making audiobooks: each format decodes to the length of the audio, chapters give
// numbered files with titles, subtitles match the audio, every input kind and encoding reads
// the same, hostile inputs end in one line and no file, and --jobs does not change a byte.

#include "say/EpubReader.h"
#include "tests/say/OpusStream.h"
#include "tests/say/SayProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <sndfile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

namespace tavimar::say {
namespace {

using namespace saytest;
using namespace std::chrono_literals;

const std::string kStory = "第一章 春\n春天来了，花开了。小鸟在唱歌。\n第二章 夏\n夏天很热。我们去游泳。\n第三章 秋\n秋天的叶子黄了。\n";

struct Decoded {
    bool ok = false;
    long long frames = 0;
    int rate = 0;
    std::string title;
    std::string artist;
};

Decoded decode(const fs::path& path)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf)
        return d;
    // Counted by reading, not by the header: streamed files do not know their length.
    std::vector<short> buffer(65536);
    sf_count_t n = 0;
    while ((n = sf_read_short(sf, buffer.data(), static_cast<sf_count_t>(buffer.size()))) > 0)
        d.frames += n;
    d.rate = info.samplerate;
    if (const char* t = sf_get_string(sf, SF_STR_TITLE))
        d.title = t;
    if (const char* a = sf_get_string(sf, SF_STR_ARTIST))
        d.artist = a;
    sf_close(sf);
    d.ok = true;
    return d;
}

// The tags of a file as TagLib reads them: what other players see.
struct Tags {
    bool ok = false;
    std::string title;
    std::string artist;
    std::string album;
    unsigned track = 0;
    bool id3v1 = false;
    int id3v2Version = 0;
};

Tags tagsOf(const fs::path& path, const std::string& format)
{
    Tags t;
    const auto read = [&](TagLib::File& file) {
        if (!file.isValid() || !file.tag())
            return;
        t.ok = true;
        t.title = file.tag()->title().to8Bit(true);
        t.artist = file.tag()->artist().to8Bit(true);
        t.album = file.tag()->album().to8Bit(true);
        t.track = file.tag()->track();
    };
    if (format == "mp3") {
        TagLib::MPEG::File file(path.c_str(), false);
        read(file);
        t.id3v1 = file.hasID3v1Tag();
        if (file.hasID3v2Tag())
            t.id3v2Version = static_cast<int>(file.ID3v2Tag()->header()->majorVersion());
    } else if (format == "flac") {
        TagLib::FLAC::File file(path.c_str(), false);
        read(file);
    } else if (format == "ogg") {
        TagLib::Ogg::Vorbis::File file(path.c_str(), false);
        read(file);
    } else if (format == "opus") {
        TagLib::Ogg::Opus::File file(path.c_str(), false);
        read(file);
    }
    return t;
}

// The cues of an SRT file: start and end in milliseconds, and the text.
struct Cue {
    long long start;
    long long end;
    std::string text;
};

long long srtMs(const std::smatch& m, int from)
{
    return ((std::stoll(m[from]) * 60 + std::stoll(m[from + 1])) * 60 + std::stoll(m[from + 2])) * 1000 + std::stoll(m[from + 3]);
}

std::vector<Cue> srtCues(const std::string& srt)
{
    std::vector<Cue> cues;
    static const std::regex cue(R"((\d+)\n(\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d)\n([^\n]+)\n\n)");
    for (auto it = std::sregex_iterator(srt.begin(), srt.end(), cue); it != std::sregex_iterator(); ++it)
        cues.push_back({srtMs(*it, 2), srtMs(*it, 6), (*it)[10]});
    return cues;
}

class SayBookTest : public TempFolderTest {
protected:
    // Runs tavimar-say; expects success and an empty stderr.
    void run(const std::vector<std::string>& args, const std::string& input = {})
    {
        const auto e = say(args, input);
        ASSERT_EQ(e.exitCode, 0) << e.err;
        EXPECT_EQ(e.err, "");
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// --- Formats ---------------------------------------------------------------------------

TEST_F(SayBookTest, EachFormatDecodesToTheLengthOfTheAudioWithItsTags)
{
    writeFile(dir / "story.txt", kStory);
    run({"-f", path("story.txt"), "-o", path("story.wav")});
    const Decoded wav = decode(dir / "story.wav");
    ASSERT_TRUE(wav.ok);
    ASSERT_GT(wav.frames, 16000 * 3);

    struct FormatCase {
        const char* name;
        const char* format;
        std::vector<std::string> options;
    };
    const FormatCase cases[] = {
        {"book.flac", "flac", {}},
        {"book.ogg", "ogg", {"--quality", "5"}},
        {"book.opus", "opus", {"--bitrate", "24"}},
        {"book.mp3", "mp3", {}},
        {"book.audio", "opus", {"--format", "opus"}},
    };
    // Longer than ID3v1's 30 bytes, which would cut it inside a character; a no-break space
    // becomes a plain one.
    const std::string title = "春夏秋冬：一年四季的故事 第一部";
    for (const auto& c : cases) {
        std::vector<std::string> args{"-f", path("story.txt"), "-o", path(c.name), "--title", title, "--artist", "佚名"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        run(args);
        const Decoded d = decode(dir / c.name);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.rate, 16000) << c.name;
        // Lossy encoders add a little at the ends; a sentence is far longer.
        EXPECT_NEAR(static_cast<double>(d.frames), static_cast<double>(wav.frames), 0.1 * 16000) << c.name;
        const Tags tags = tagsOf(dir / c.name, c.format);
        ASSERT_TRUE(tags.ok) << c.name;
        EXPECT_EQ(tags.title, "春夏秋冬：一年四季的故事 第一部") << c.name;
        EXPECT_EQ(tags.artist, "佚名") << c.name;
        EXPECT_EQ(tags.track, 0u) << c.name << ": one file is no numbered part";
        if (std::string(c.format) == "mp3") {
            EXPECT_EQ(tags.id3v2Version, 4);
            EXPECT_FALSE(tags.id3v1);
        }
    }
}

TEST_F(SayBookTest, EachFormatStreamsToStandardOutput)
{
    for (const char* format : {"wav", "flac", "ogg", "opus"}) {
        const auto e = say({"-o", "-", "--format", format, "你好。再见。"});
        ASSERT_EQ(e.exitCode, 0) << format << ": " << e.err;
        writeFile(dir / "streamed", e.out);
        const Decoded d = decode(dir / "streamed");
        ASSERT_TRUE(d.ok) << format;
        EXPECT_GT(d.frames, 16000) << format;
    }
    // MP3's first frame is completed at the end: it needs a file.
    const auto e = say({"-o", "-", "--format", "mp3", "你好。"});
    EXPECT_EQ(e.exitCode, 1);
    EXPECT_EQ(e.out, "");
    EXPECT_NE(e.err.find("cannot write MP3 into standard output"), std::string::npos) << e.err;
}

std::vector<short> samplesOf(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<short> all;
    if (!sf)
        return all;
    std::vector<short> buffer(65536);
    sf_count_t n = 0;
    while ((n = sf_read_short(sf, buffer.data(), static_cast<sf_count_t>(buffer.size()))) > 0)
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    sf_close(sf);
    return all;
}

// An Opus file is a whole Ogg Opus stream: its headers, the audio to the sample (the encoder's
// delay skipped, its padding cut), the speech itself (not shifted, not garbled), its tags in
// the stream, and the same bytes whether written into a file or streamed.
TEST_F(SayBookTest, OpusIsAWholeStreamOfTheSpeechWithItsTags)
{
    writeFile(dir / "story.txt", kStory);
    struct RateCase {
        const char* rate;
        const char* bitrate;
    };
    // The speech coder, also at 8 kHz, and the transform coder of the default rate.
    for (const RateCase& c : {RateCase{"16000", "32"}, RateCase{"8000", "16"}, RateCase{"16000", "48"}}) {
        const int rate = std::stoi(c.rate);
        const std::vector<std::string> options{"--rate", c.rate, "--bitrate", c.bitrate, "--title", "四季", "--artist", "佚名"};
        auto args = std::vector<std::string>{"-f", path("story.txt"), "-o", path("story.wav")};
        args.insert(args.end(), options.begin(), options.end());
        run(args);
        args[3] = path("story.opus");
        run(args);
        const std::vector<short> speech = samplesOf(dir / "story.wav");
        ASSERT_GT(speech.size(), static_cast<std::size_t>(rate)) << rate;

        const std::string file = readAll(dir / "story.opus");
        const OpusStream o = opusStream(file);
        ASSERT_TRUE(o.ok) << rate;
        EXPECT_TRUE(o.endOfStream) << rate;
        EXPECT_EQ(o.inputRate, rate);
        EXPECT_GT(o.preSkip, 0) << rate;
        EXPECT_EQ(o.comments, (std::vector<std::string>{"TITLE=四季", "ARTIST=佚名"})) << rate;
        // Every sample, and another decoder agrees.
        ASSERT_EQ(o.samples.size(), speech.size()) << rate;
        EXPECT_EQ(samplesOf(dir / "story.opus").size(), speech.size()) << rate;
        // The speech where it was: a lossy copy, yet near the original sample for sample.
        double signal = 0;
        double noise = 0;
        for (std::size_t i = 0; i < speech.size(); ++i) {
            const double heard = o.samples[i];
            signal += double(speech[i]) * speech[i];
            noise += (speech[i] - heard) * (speech[i] - heard);
        }
        EXPECT_GT(10 * std::log10(signal / noise), 8.0) << rate;

        const auto streamed = say({"-f", path("story.txt"), "-o", "-", "--format", "opus", "--rate", c.rate, "--bitrate",
            c.bitrate, "--title", "四季", "--artist", "佚名"});
        ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
        EXPECT_TRUE(streamed.out == file) << rate;
    }
}

// --- Chapters and subtitles ------------------------------------------------------------

TEST_F(SayBookTest, ThreeChaptersGiveThreeNumberedFilesWithTitlesAndSubtitles)
{
    writeFile(dir / "story.txt", kStory);
    run({"-f", path("story.txt"), "-o", path("book.opus"), "--split", "chapters", "--subtitles", path("book.srt"),
        "--artist", "佚名", "--title", "四季"});
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"story.txt", "book-01.opus", "book-02.opus", "book-03.opus",
                                "book-01.srt", "book-02.srt", "book-03.srt"}));
    const char* titles[] = {"第一章 春", "第二章 夏", "第三章 秋"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        const Decoded d = decode(dir / ("book-0" + n + ".opus"));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.title, titles[i]);
        EXPECT_EQ(d.artist, "佚名");
        const Tags tags = tagsOf(dir / ("book-0" + n + ".opus"), "opus");
        EXPECT_EQ(tags.album, "四季");
        EXPECT_EQ(tags.track, static_cast<unsigned>(i + 1));
        const auto cues = srtCues(readAll(dir / ("book-0" + n + ".srt")));
        ASSERT_FALSE(cues.empty());
        EXPECT_EQ(cues.front().text, titles[i]) << "the heading is read first";
        EXPECT_EQ(cues.front().start, 0) << "times count from the start of each file";
        EXPECT_NEAR(static_cast<double>(cues.back().end), d.frames * 1000.0 / 16000, 100);
    }
}

// Headings spaced as real texts space them, in every format with tags: one file each, titled
// with plain spaces, numbered as tracks of the book.
TEST_F(SayBookTest, SpacedHeadingsGiveTaggedTracksInEveryFormat)
{
    writeFile(dir / "spaced.txt", "第\u00A01\u00A0章\u00A0春\n春天来了。\n第 十 章 夏\n夏天很热。\n章 3. 秋\n秋天的叶子黄了。\n");
    const char* titles[] = {"第 1 章 春", "第 十 章 夏", "章 3. 秋"};
    for (const char* format : {"mp3", "flac", "ogg", "opus"}) {
        const fs::path out = dir / format;
        fs::create_directory(out);
        run({"-f", path("spaced.txt"), "-o", (out / (std::string("book.") + format)).string(), "--split", "chapters",
            "--title", "四季", "--artist", "佚名"});
        ASSERT_EQ(namesIn(out).size(), 3u) << format;
        for (int i = 0; i < 3; ++i) {
            const Tags tags = tagsOf(out / ("book-0" + std::to_string(i + 1) + "." + format), format);
            ASSERT_TRUE(tags.ok) << format << " " << i;
            EXPECT_EQ(tags.title, titles[i]) << format;
            EXPECT_EQ(tags.artist, "佚名") << format;
            EXPECT_EQ(tags.album, "四季") << format;
            EXPECT_EQ(tags.track, static_cast<unsigned>(i + 1)) << format;
        }
    }
}

TEST_F(SayBookTest, SubtitleTimesFollowTheAudioToItsLastSample)
{
    writeFile(dir / "story.txt", kStory);
    run({"-f", path("story.txt"), "-o", path("book.wav"), "--subtitles", path("book.srt")});
    run({"-f", path("story.txt"), "-o", path("book2.wav"), "--subtitles", path("book.lrc")});
    const Decoded wav = decode(dir / "book.wav");
    const auto cues = srtCues(readAll(dir / "book.srt"));
    ASSERT_EQ(cues.size(), 8u) << readAll(dir / "book.srt");
    EXPECT_EQ(cues[1].text, "春天来了，花开了。");
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_LT(cues[i].start, cues[i].end) << i;
        if (i > 0) {
            EXPECT_EQ(cues[i].start, cues[i - 1].end) << "sentences follow one another: " << i;
        }
    }
    EXPECT_EQ(cues.front().start, 0);
    EXPECT_EQ(cues.back().end, wav.frames * 1000 / 16000) << "sample-exact, to the millisecond";

    // LRC: the same start times, to the hundredth, and the end on a line of its own.
    const std::string lrc = readAll(dir / "book.lrc");
    static const std::regex line(R"(\[(\d\d):(\d\d)\.(\d\d)\]([^\n]*)\n)");
    std::vector<std::pair<long long, std::string>> lines;
    for (auto it = std::sregex_iterator(lrc.begin(), lrc.end(), line); it != std::sregex_iterator(); ++it)
        lines.emplace_back((std::stoll((*it)[1]) * 60 + std::stoll((*it)[2])) * 1000 + std::stoll((*it)[3]) * 10, (*it)[4]);
    ASSERT_EQ(lines.size(), cues.size() + 1) << lrc;
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(lines[i].first, cues[i].start / 10 * 10) << i;
        EXPECT_EQ(lines[i].second, cues[i].text) << i;
    }
    EXPECT_EQ(lines.back().first, cues.back().end / 10 * 10);
    EXPECT_EQ(lines.back().second, "");
}

TEST_F(SayBookTest, SplitByMinutesCutsAtSentencesAndKeepsEveryOne)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "今天天气很好，我们一起去公园散步吧。";
    writeFile(dir / "long.txt", text);
    run({"-f", path("long.txt"), "-o", path("whole.wav")});
    run({"-f", path("long.txt"), "-o", path("part.wav"), "--split", "1"});
    const Decoded whole = decode(dir / "whole.wav");
    long long sum = 0;
    int parts = 0;
    for (; fs::exists(dir / ("part-0" + std::to_string(parts + 1) + ".wav")); ++parts) {
        const Decoded d = decode(dir / ("part-0" + std::to_string(parts + 1) + ".wav"));
        if (fs::exists(dir / ("part-0" + std::to_string(parts + 2) + ".wav"))) {
            EXPECT_GE(d.frames, 60 * 16000) << "a part ends at the first sentence end after a minute";
        }
        sum += d.frames;
    }
    EXPECT_GE(parts, 2);
    EXPECT_EQ(sum, whole.frames);
}

// --- Inputs ----------------------------------------------------------------------------

std::string encode(const std::string& utf8, const char* to)
{
    iconv_t cd = ::iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t oLeft = out.size();
    ::iconv(cd, &in, &inLeft, &o, &oLeft);
    ::iconv_close(cd);
    out.resize(out.size() - oLeft);
    return out;
}

// A zip archive of the given entries, in order, the first stored (as EPUB wants "mimetype").
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_source_keep(target);
    zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE, &ze);
    for (size_t i = 0; i < entries.size(); ++i) {
        zip_source_t* s = zip_source_buffer(z, entries[i].second.data(), entries[i].second.size(), 0);
        const zip_int64_t index = zip_file_add(z, entries[i].first.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (i == 0)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(z);
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    std::string out(static_cast<size_t>(size), '\0');
    zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&ze);
    return out;
}

std::vector<std::pair<std::string, std::string>> epubEntries(const std::string& navHref = "text/c1.xhtml",
    const std::string& c1 = "<p>春天来了，花开了。小鸟在唱歌。</p>")
{
    const auto page = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
               "<style>p{}</style></head><body>" + body + "</body></html>";
    };
    return {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
            "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
            "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
        {"OEBPS/content.opf",
            "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>四季</dc:title><dc:creator>佚名</dc:creator></metadata><manifest>"
            "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"c1\" href=\"text/c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"c2\" href=\"text/c2.xhtml\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"c3\" href=\"text/c3.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
            "<spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/></spine></package>"},
        {"OEBPS/nav.xhtml",
            "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
            "<nav epub:type=\"toc\"><ol><li><a href=\"" + navHref + "\">第一章 春</a></li><li><a href=\"text/c2.xhtml#s\">第二章 夏</a>"
            "</li><li><a href=\"text/c3.xhtml\">第三章 秋</a></li></ol></nav></body></html>"},
        {"OEBPS/text/c1.xhtml", page("<h1>第一章 春</h1>" + c1 + "<script>var hidden = 1;</script>")},
        {"OEBPS/text/c2.xhtml", page("<h1 id=\"s\">第二章 夏</h1><p>夏天很热。我们去游泳。</p>")},
        {"OEBPS/text/c3.xhtml", page("<h1>第三章 秋</h1><p>秋天的叶子黄了。</p>")},
    };
}

TEST_F(SayBookTest, EveryInputKindAndEncodingReadsTheSameSentences)
{
    writeFile(dir / "story.txt", kStory);
    run({"-f", path("story.txt"), "-o", path("ref.wav"), "--subtitles", path("ref.srt")});
    const std::string reference = readAll(dir / "ref.srt");
    const std::string wavReference = readAll(dir / "ref.wav");

    std::string html = "<!DOCTYPE html><html><head><title>四季</title><script>var x = '不读';</script></head><body>";
    for (const std::string line : {"第一章 春", "春天来了，花开了。小鸟在唱歌。", "第二章 夏", "夏天很热。我们去游泳。", "第三章 秋", "秋天的叶子黄了。"})
        html += "<p>" + line + "</p>";
    html += "<style>p { color: red }</style></body></html>";

    struct Input {
        const char* name;
        std::string bytes;
    };
    const Input inputs[] = {
        {"utf8.txt", kStory},
        {"utf16.txt", "\xFF\xFE" + encode(kStory, "UTF-16LE")},
        {"gbk.txt", encode(kStory, "GBK")},
        {"gb18030.txt", encode(kStory, "GB18030")},
        {"page.html", html},
        {"page-gbk.htm", encode(html, "GBK")},
        {"book.epub", zipOf(epubEntries())},
    };
    for (const auto& in : inputs) {
        writeFile(dir / in.name, in.bytes);
        run({"-f", path(in.name), "-o", path("out.wav"), "--subtitles", path("out.srt")});
        EXPECT_EQ(readAll(dir / "out.srt"), reference) << in.name;
        EXPECT_EQ(readAll(dir / "out.wav"), wavReference) << in.name;
        // The same from standard input, its kind told by its first bytes.
        run({"-o", path("stdin.wav")}, in.bytes);
        EXPECT_EQ(readAll(dir / "stdin.wav"), wavReference) << in.name << " on standard input";
    }

    // BIG5 holds traditional characters: the same sentences as the UTF-8 text of them.
    const std::string traditional = "我們今天去公園散步。他說這個地方很好。\n";
    writeFile(dir / "trad.txt", traditional);
    writeFile(dir / "big5.txt", encode(traditional, "BIG5"));
    run({"-f", path("trad.txt"), "-o", path("trad.wav")});
    run({"-f", path("big5.txt"), "-o", path("big5.wav")});
    EXPECT_EQ(readAll(dir / "big5.wav"), readAll(dir / "trad.wav"));
}

TEST_F(SayBookTest, EpubChaptersTakeTheirTitlesFromTheNavigation)
{
    writeFile(dir / "book.epub", zipOf(epubEntries()));
    run({"-f", path("book.epub"), "-o", path("book.ogg"), "--split", "chapters"});
    const char* titles[] = {"第一章 春", "第二章 夏", "第三章 秋"};
    for (int i = 0; i < 3; ++i) {
        const Decoded d = decode(dir / ("book-0" + std::to_string(i + 1) + ".ogg"));
        ASSERT_TRUE(d.ok) << i;
        EXPECT_EQ(d.title, titles[i]);
        EXPECT_EQ(d.artist, "佚名") << "the book's author";
    }
}

// --- Hostile inputs --------------------------------------------------------------------

// Sets the uncompressed size every header of entry `name` declares.
std::string declaringSize(std::string zip, const std::string& name, uint32_t size)
{
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            zip[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    for (size_t at = 0; (at = zip.find(name, at)) != std::string::npos; at += name.size()) {
        if (at >= 30 && zip.compare(at - 30, 4, "PK\x03\x04") == 0)
            put32(at - 30 + 22, size);
        if (at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02") == 0)
            put32(at - 46 + 24, size);
    }
    return zip;
}

TEST(EpubLimitsTest, AnEntryIsCutOffAtTheLimitWhateverItDeclares)
{
    EpubReader::Limits small;
    small.entryBytes = 200000;
    small.totalBytes = 400000;
    auto entries = epubEntries();
    entries[4].second = std::string(1 << 20, '\0'); // a megabyte of zeros packs into a kilobyte
    const std::string honest = zipOf(entries);
    for (const auto& [name, zip] : {std::pair{"declared", honest},
             std::pair{"understated", declaringSize(honest, "OEBPS/text/c1.xhtml", 100)}}) {
        std::string error;
        EXPECT_FALSE(EpubReader::read(zip, &error, small)) << name;
        EXPECT_TRUE(error.find("unpacks to more than") != std::string::npos || error.find("cannot unpack") != std::string::npos)
            << name << ": " << error;
    }
    std::string error;
    EXPECT_TRUE(EpubReader::read(zipOf(epubEntries()), &error, small)) << error;
}

struct Hostile {
    const char* name;
    const char* file;
    std::function<void(const fs::path& file)> make;
    const char* says;
    std::vector<std::string> options = {};
};

// The first bytes of a program: what a binary named .txt holds.
std::string programBytes()
{
    std::ifstream in(SAY_PATH, std::ios::binary);
    std::string bytes(2000, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class SayHostileInputTest : public TempFolderTest, public testing::WithParamInterface<Hostile> {};

TEST_P(SayHostileInputTest, EndsInOneLineAndNoFile)
{
    const Hostile& h = GetParam();
    h.make(dir / h.file);
    const auto before = namesIn(dir);
    std::vector<std::string> args{"-f", (dir / h.file).string(), "-o", (dir / "out.opus").string(), "--subtitles",
        (dir / "out.srt").string()};
    args.insert(args.end(), h.options.begin(), h.options.end());
    const auto e = say(args);
    EXPECT_EQ(e.exitCode, 1) << e.err;
    EXPECT_TRUE(e.err.starts_with("tavimar-say: ")) << e.err;
    EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << "one line: " << e.err;
    EXPECT_NE(e.err.find(h.says), std::string::npos) << e.err;
    EXPECT_EQ(namesIn(dir), before) << "no file left";
}

INSTANTIATE_TEST_SUITE_P(Table, SayHostileInputTest,
    testing::Values(
        Hostile{"zip_bomb", "bomb.epub",
            [](const fs::path& f) {
                // A chapter of zeros that claims to unpack to 4 GB.
                auto entries = epubEntries();
                entries[4].second = std::string(1 << 20, '\0');
                writeFile(f, declaringSize(zipOf(entries), "OEBPS/text/c1.xhtml", 0xFFFFFFF0u));
            },
            "unpacks to more than"},
        Hostile{"path_out_of_the_archive", "climb.epub",
            [](const fs::path& f) { writeFile(f, zipOf(epubEntries("../../../../etc/passwd"))); }, "leads out of the archive"},
        Hostile{"not_an_archive", "broken.epub",
            [](const fs::path& f) { writeFile(f, zipOf(epubEntries()).substr(0, 300)); }, "not a readable EPUB archive"},
        Hostile{"invalid_markup_in_a_book", "markup.epub",
            [](const fs::path& f) { writeFile(f, zipOf(epubEntries("text/c1.xhtml", "<p>未闭合<b></p>"))); },
            "is not well-formed XHTML"},
        Hostile{"invalid_xhtml", "page.xhtml",
            [](const fs::path& f) { writeFile(f, "<?xml version=\"1.0\"?><html><body><p>坏</b></body></html>"); },
            "is not well-formed XHTML"},
        Hostile{"line_of_100_mb", "line.txt",
            [](const fs::path& f) {
                // Sparse: a hundred megabytes without a line break cost the disk nothing.
                writeFile(f, "很长");
                fs::resize_file(f, 100u << 20);
            },
            "has a line longer than 1 MB"},
        // Refused at once, not spoken as noise nor handed to the library.
        Hostile{"program", "program.txt", [](const fs::path& f) { writeFile(f, programBytes()); }, "program.txt is not text"},
        Hostile{"program_as_gbk", "program.txt", [](const fs::path& f) { writeFile(f, programBytes().substr(64)); },
            "program.txt is not text", {"--encoding", "GBK"}},
        Hostile{"random_bytes", "random.txt",
            [](const fs::path& f) {
                std::string bytes;
                std::uint32_t x = 2024;
                for (int i = 0; i < 4000; ++i) {
                    x = x * 1664525 + 1013904223;
                    bytes += static_cast<char>(x >> 24);
                }
                writeFile(f, bytes);
            },
            "random.txt is not text"},
        Hostile{"html_nested_too_deep", "deep.html",
            [](const fs::path& f) {
                std::string page = "<html><body>";
                for (int i = 0; i < 5000; ++i)
                    page += "<div>";
                writeFile(f, page + "深处。</body></html>");
            },
            "nested deeper than 2048 levels"}),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// --- Nothing to read ------------------------------------------------------------------

struct Empty {
    const char* name;
    const char* file; // empty: standard input
    std::string bytes;
};

class SayNothingToReadTest : public TempFolderTest, public testing::WithParamInterface<Empty> {};

// Every kind of input with nothing in it to hear, into every format: one line, status 1, no
// file (no silent WAV, no empty FLAC or MP3, no Opus without its end).
TEST_P(SayNothingToReadTest, EndsInOneLineAndNoFile)
{
    const Empty& c = GetParam();
    if (*c.file)
        writeFile(dir / c.file, c.bytes);
    const auto before = namesIn(dir);
    for (const char* format : {"wav", "flac", "ogg", "opus", "mp3"}) {
        std::vector<std::string> args{"-o", (dir / (std::string("out.") + format)).string(), "--subtitles", (dir / "out.srt").string()};
        if (*c.file) {
            args.push_back("-f");
            args.push_back((dir / c.file).string());
        }
        const auto e = say(args, *c.file ? std::string() : c.bytes);
        EXPECT_EQ(e.exitCode, 1) << format << ": " << e.err;
        EXPECT_EQ(e.err, "tavimar-say: there is nothing to read in " + (*c.file ? (dir / c.file).string() : std::string("standard input")) + "\n")
            << format;
        EXPECT_EQ(namesIn(dir), before) << format << ": no file left";
    }
}

std::string emptyBook()
{
    auto entries = epubEntries();
    for (std::size_t i = 4; i < entries.size(); ++i)
        entries[i].second = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title></head>"
                            "<body><p>\u00A0</p></body></html>";
    return zipOf(entries);
}

INSTANTIATE_TEST_SUITE_P(Table, SayNothingToReadTest,
    testing::Values(Empty{"empty_text", "empty.txt", ""},
        Empty{"spaces_of_every_kind", "blank.txt", " \n\t\u3000\u00A0\r\n\n"},
        Empty{"control_sequences_only", "colours.txt", "\x1B[32m\x1B[0m\x07\n"},
        Empty{"utf16_spaces", "blank16.txt", std::string("\xFF\xFE \0\n\0", 6)},
        Empty{"page_without_text", "empty.html", "<!DOCTYPE html><html><head><title>空</title></head><body><script>x()</script>"
                                                  "<nav>首页</nav><p style=\"display:none\">藏</p></body></html>"},
        Empty{"xhtml_without_text", "empty.xhtml", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>"},
        Empty{"book_without_text", "empty.epub", emptyBook()},
        Empty{"standard_input", "", " \n"}),
    [](const testing::TestParamInfo<Empty>& info) { return std::string(info.param.name); });

// --- Jobs, progress and stopping -------------------------------------------------------

TEST_F(SayBookTest, JobsDoNotChangeAByte)
{
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "第" + std::to_string(i + 1) + "句话说完了。Then an English one. ";
    writeFile(dir / "text.txt", text);
    run({"-f", path("text.txt"), "-o", path("j1.wav"), "--jobs", "1", "--subtitles", path("j1.srt")});
    run({"-f", path("text.txt"), "-o", path("j1.opus"), "--jobs", "1"});
    for (const char* jobs : {"2", "5"}) {
        run({"-f", path("text.txt"), "-o", path("jn.wav"), "--jobs", jobs, "--subtitles", path("jn.srt")});
        EXPECT_TRUE(readAll(dir / "jn.wav") == readAll(dir / "j1.wav")) << jobs;
        EXPECT_EQ(readAll(dir / "jn.srt"), readAll(dir / "j1.srt")) << jobs;
        // Opus is written by our own encoder, whose stream's serial number comes from the tags.
        run({"-f", path("text.txt"), "-o", path("jn.opus"), "--jobs", jobs});
        EXPECT_FALSE(samplesOf(dir / "jn.opus").empty());
        EXPECT_TRUE(readAll(dir / "jn.opus") == readAll(dir / "j1.opus")) << jobs;
    }
}

// A real hard-wrapped book: a sentence broken over lines is one subtitle, and one job or two
// give the same bytes. Before a piece's process stopped inheriting the voice its worker
// had loaded for the piece before, this text came out different with one and with two jobs.
TEST_F(SayBookTest, ARealBookReadsInSentencesAndTheSameWithAnyJobs)
{
    const std::string book = std::string(SAY_TEST_DATA_DIR) + "/debian-reference-zh-cn.txt";
    run({"-f", book, "-o", path("j1.wav"), "--jobs", "1", "--subtitles", path("j1.srt")});
    run({"-f", book, "-o", path("j2.wav"), "--jobs", "2", "--subtitles", path("j2.srt")});
    EXPECT_TRUE(readAll(dir / "j1.wav") == readAll(dir / "j2.wav"));
    EXPECT_EQ(readAll(dir / "j1.srt"), readAll(dir / "j2.srt"));

    std::set<std::string> cues;
    for (const Cue& c : srtCues(readAll(dir / "j1.srt")))
        cues.insert(c.text);
    for (const char* wrapped : {
             "本书的目标读者：愿意学习 shell 脚本，但是不准备为了理解 GNU/Linux 系统是如何运作的而阅读其所有 C 语言源代码的人。",
             "Debian 参考手册（版本 2.100） (2023-02-04 11:59:01 UTC) 旨在为作为一份安装后用户指南，为 Debian 系统的使用与管理提供宽泛的概览。",
             "你可以在与 Debian 自由软件指导方针（DFSG）兼容的任意版本的 GNU 通用公共许可证的条款下重新分发和修改本书。",
             "* Debian GNU/Linux 当前稳定版安装手册"})
        EXPECT_EQ(cues.count(wrapped), 1u) << wrapped;
}

TEST_F(SayBookTest, ProgressOnlyWhenAskedOffATerminal)
{
    writeFile(dir / "story.txt", kStory);
    EXPECT_EQ(say({"-f", path("story.txt"), "-o", path("a.wav")}).err, "");
    const auto e = say({"-f", path("story.txt"), "-o", path("b.wav"), "--progress"});
    EXPECT_EQ(e.exitCode, 0);
    EXPECT_TRUE(std::regex_search(e.err, std::regex(R"(100\.0% 0:00:\d\d of audio.*\n$)"))) << e.err;
}

TEST_F(SayBookTest, InterruptedConversionLeavesNoFileUnderTheName)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "今天天气很好，我们一起去公园散步吧。";
    writeFile(dir / "long.txt", text);
    SayProcess p({"-f", path("long.txt"), "-o", path("book.opus"), "--subtitles", path("book.srt")});
    ASSERT_TRUE(p.started());
    // Wait for the temporary file, then stop it as Ctrl-C does.
    bool writing = false;
    for (int i = 0; i < kBoundMs / 10 && !writing; ++i) {
        writing = namesIn(dir).size() > 1;
        if (!writing)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(writing);
    ::kill(p.pid(), SIGINT);
    const auto e = p.wait();
    EXPECT_EQ(e.signal, SIGINT);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"long.txt"});
}

} // namespace
} // namespace tavimar::say
