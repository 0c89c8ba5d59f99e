// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/DocumentReader.h"

#include "say/AudioFormat.h"
#include "say/ChapterFinder.h"
#include "say/EpubReader.h"
#include "say/HtmlText.h"
#include "say/TextDecoding.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace tavimar::say {

namespace {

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
    const std::string& encoding, bool chapters, std::string* error)
{
    std::string bytes;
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
    return fromBytes(bytes, name, kind.value_or(Kind::Text), encoding, chapters, error);
}

std::optional<Document> DocumentReader::fromBytes(std::string_view bytes, const std::string& name, Kind kind,
    const std::string& encoding, bool chapters, std::string* error)
{
    std::string why;
    Document document;
    switch (kind) {
    case Kind::Epub: {
        auto book = EpubReader::read(bytes, &why);
        if (!book) {
            *error = name + ": " + why;
            return std::nullopt;
        }
        return book;
    }
    case Kind::Xhtml: {
        const auto page = xhtmlText(bytes, name, &why);
        if (!page) {
            *error = why;
            return std::nullopt;
        }
        document.title = page->title;
        document.author = page->author;
        document.chapters = chapters ? findChapters(page->text) : std::vector<Chapter>{{"", page->text}};
        return document;
    }
    case Kind::Html: {
        const auto utf8 = TextDecoding::toUtf8(bytes, encoding, &why);
        const auto page = utf8 ? htmlText(*utf8, &why) : std::nullopt;
        if (!page) {
            *error = name + ": " + why;
            return std::nullopt;
        }
        document.title = page->title;
        document.author = page->author;
        document.chapters = chapters ? findChapters(page->text) : std::vector<Chapter>{{"", page->text}};
        return document;
    }
    case Kind::Text:
        break;
    }
    auto utf8 = TextDecoding::toUtf8(bytes, encoding, &why);
    if (!utf8) {
        *error = name + ": " + why;
        return std::nullopt;
    }
    if (chapters)
        document.chapters = findChapters(*utf8);
    else
        document.chapters.push_back({"", std::move(*utf8)});
    return document;
}

} // namespace tavimar::say
