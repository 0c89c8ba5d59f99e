// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/Document.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tavimar::say {

// Reads what tavimar-say is asked to speak: plain text in any supported encoding, HTML,
// XHTML or an EPUB book, from a file or standard input, as UTF-8 chapters of what is to be
// heard: hard-wrapped lines joined into paragraphs, without control characters or footnote
// marks.
class DocumentReader {
public:
    enum class Kind { Text, Html, Xhtml, Epub };

    static constexpr std::uint64_t kMaxInputBytes = 512u << 20;
    static constexpr std::uint64_t kMaxLineBytes = 1u << 20;

    // By the name's extension (.txt .html .htm .xhtml .xht .epub); nullopt for others.
    static std::optional<Kind> kindOfPath(std::string_view path);
    // By the first bytes: a zip archive is EPUB, a page that opens with markup HTML, else text.
    static Kind sniff(std::string_view head);

    struct Options {
        std::string encoding;   // iconv name for plain text and HTML, empty to detect
        bool chapters = false;  // cut the text into chapters at its headings
        bool asWritten = false; // markup (SSML) for the library: lines and marks stay as they are
    };

    // name: for messages ("book.txt", "standard input"). One line in *error when it fails,
    // and when there is nothing to read in it.
    static std::optional<Document> read(FILE* in, const std::string& name, std::optional<Kind> kind,
        const Options& options, std::string* error);

    // The same from bytes already read.
    static std::optional<Document> fromBytes(std::string_view bytes, const std::string& name, Kind kind,
        const Options& options, std::string* error);
};

} // namespace tavimar::say
