// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/DocumentReader.h"

#include "say/AudioFormat.h"
#include "say/ChapterFinder.h"
#include "say/EpubReader.h"
#include "say/HtmlText.h"
#include "say/TextCleaner.h"
#include "say/TextDecoding.h"
#include "say/WrappedLines.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace tavimar::say {

namespace {

bool blank(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with("\u3000")) {
            i += 3;
        } else if (text.substr(i).starts_with("\u00A0")) {
            i += 2;
        } else if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// What is heard of a text: no control characters, no footnote marks. A book is held in few
// copies at once: each step frees the text before it.
std::string heard(std::string text, const DocumentReader::Options& options)
{
    text = withoutControls(text);
    return options.asWritten ? text : withoutNoteMarks(text);
}

std::vector<Chapter> chaptersOf(std::string text, const DocumentReader::Options& options)
{
    if (options.chapters)
        return findChapters(text);
    return {{"", std::move(text)}};
}

} // namespace

std::optional<DocumentReader::Kind> DocumentReader::kindOfPath(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    const std::string ext = asciiLower(path.substr(dot + 1));
    if (ext == "txt" || ext == "text")
        return Kind::Text;
    if (ext == "html" || ext == "htm")
        return Kind::Html;
    if (ext == "xhtml" || ext == "xht")
        return Kind::Xhtml;
    if (ext == "epub")
        return Kind::Epub;
    return std::nullopt;
}

DocumentReader::Kind DocumentReader::sniff(std::string_view head)
{
    if (head.starts_with("PK\x03\x04"))
        return Kind::Epub;
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return Kind::Text;
    const std::string start = asciiLower(head.substr(first, 64));
    if (start.starts_with("<!doctype html") || start.starts_with("<html"))
        return Kind::Html;
    if (start.starts_with("<?xml") && asciiLower(head.substr(0, 1024)).find("<html") != std::string::npos)
        return Kind::Xhtml;
    return Kind::Text;
}

std::optional<Document> DocumentReader::read(FILE* in, const std::string& name, std::optional<Kind> kind,
    const Options& options, std::string* error)
{
    std::string bytes;
    // A file's size is known: read into one buffer of it, not one grown to twice its size.
    struct stat st{};
    if (::fstat(::fileno(in), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxInputBytes)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    std::size_t n = 0;
    std::uint64_t lineBytes = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (!kind)
            kind = sniff(std::string_view(buffer, n));
        bytes.append(buffer, n);
        if (bytes.size() > kMaxInputBytes) {
            *error = name + " is larger than " + std::to_string(kMaxInputBytes >> 20) + " MB";
            return std::nullopt;
        }
        if (*kind != Kind::Text)
            continue;
        // A "line" of a megabyte is no text to read out: stop before reading the rest of it.
        for (std::size_t i = 0; i < n; ++i) {
            lineBytes = buffer[i] == '\n' ? 0 : lineBytes + 1;
            if (lineBytes > kMaxLineBytes) {
                *error = name + " has a line longer than " + std::to_string(kMaxLineBytes >> 20)
                    + " MB; is it plain text?";
                return std::nullopt;
            }
        }
    }
    if (std::ferror(in)) {
        *error = "cannot read " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return fromBytes(bytes, name, kind.value_or(Kind::Text), options, error);
}

std::optional<Document> DocumentReader::fromBytes(std::string_view bytes, const std::string& name, Kind kind,
    const Options& options, std::string* error)
{
    std::string why;
    Document document;
    const auto decoded = [&]() -> std::optional<std::string> {
        auto utf8 = TextDecoding::toUtf8(bytes, options.encoding, &why);
        if (!utf8) {
            *error = name + ": " + why;
            return std::nullopt;
        }
        if (!TextDecoding::looksLikeText(*utf8)) {
            *error = name + " is not text";
            return std::nullopt;
        }
        return utf8;
    };
    switch (kind) {
    case Kind::Epub: {
        auto book = EpubReader::read(bytes, &why);
        if (!book) {
            *error = name + ": " + why;
            return std::nullopt;
        }
        document = std::move(*book);
        for (Chapter& c : document.chapters)
            c.text = heard(std::move(c.text), options);
        break;
    }
    case Kind::Xhtml:
    case Kind::Html: {
        std::optional<PageText> page;
        if (kind == Kind::Xhtml) {
            page = xhtmlText(bytes, name, &why);
            if (!page) {
                *error = why;
                return std::nullopt;
            }
        } else {
            const auto utf8 = decoded();
            if (!utf8)
                return std::nullopt;
            page = htmlText(*utf8, &why);
            if (!page) {
                *error = name + ": " + why;
                return std::nullopt;
            }
        }
        document.title = page->title;
        document.author = page->author;
        document.chapters = chaptersOf(heard(page->text, options), options);
        break;
    }
    case Kind::Text: {
        auto utf8 = decoded();
        if (!utf8)
            return std::nullopt;
        std::string text = heard(std::move(*utf8), options);
        if (!options.asWritten)
            text = joinWrappedLines(text);
        document.chapters = chaptersOf(std::move(text), options);
        break;
    }
    }
    bool empty = true;
    for (const Chapter& c : document.chapters)
        empty = empty && blank(c.text);
    if (empty) {
        *error = "there is nothing to read in " + name;
        return std::nullopt;
    }
    return document;
}

} // namespace tavimar::say
