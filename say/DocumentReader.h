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
// XHTML or an EPUB book, from a file or standard input, as UTF-8 chapters.
class DocumentReader {
public:
    enum class Kind { Text, Html, Xhtml, Epub };

    static constexpr std::uint64_t kMaxInputBytes = 512u << 20;
    static constexpr std::uint64_t kMaxLineBytes = 1u << 20;

    // By the name's extension (.txt .html .htm .xhtml .xht .epub); nullopt for others.
    static std::optional<Kind> kindOfPath(std::string_view path);
    // By the first bytes: a zip archive is EPUB, a page that opens with markup HTML, else text.
    static Kind sniff(std::string_view head);

    // encoding: iconv name for plain text and HTML, empty to detect. name: for messages
    // ("book.txt", "standard input"). One line in *error when it fails.
    static std::optional<Document> read(FILE* in, const std::string& name, std::optional<Kind> kind,
        const std::string& encoding, bool findChapters, std::string* error);

    // The same from bytes already read.
    static std::optional<Document> fromBytes(std::string_view bytes, const std::string& name, Kind kind,
        const std::string& encoding, bool findChapters, std::string* error);
};

} // namespace tavimar::say
