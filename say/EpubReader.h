// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/Document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimar::say {

// The text of an EPUB book: the pages of its spine in order, chapter titles from its table of
// contents (the navigation document, or the NCX of older books), title and author from its
// package. A damaged archive, a path that leads out of the archive, an entry that unpacks to
// more than the limits, or a page that is not well-formed XHTML gives nullopt and one line.
class EpubReader {
public:
    struct Limits {
        std::uint64_t entryBytes = 64u << 20;  // one file unpacked
        std::uint64_t totalBytes = 256u << 20; // every file unpacked together
    };

    static std::optional<Document> read(std::string_view archive, std::string* error, Limits limits);
    static std::optional<Document> read(std::string_view archive, std::string* error) { return read(archive, error, Limits{}); }

    // path relative to the folder `base` ("OEBPS/"), with "." and ".." worked out and %xx
    // decoded; nullopt when it leads out of the archive.
    static std::optional<std::string> resolve(std::string_view base, std::string_view href);
};

} // namespace tavimar::say
