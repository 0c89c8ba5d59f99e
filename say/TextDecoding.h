// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavimar::say {

// Plain text in the encodings Chinese texts come in, turned into UTF-8.
class TextDecoding {
public:
    // The encoding of bytes, as iconv names it: a byte-order mark says UTF-8 or UTF-16, and so
    // do zero bytes at odd (little-endian) or even places (big-endian); valid UTF-8 is UTF-8;
    // otherwise GB18030, BIG5 or UTF-16, whichever reads as more of the most common Chinese
    // characters.
    static std::string detect(std::string_view bytes);

    // The iconv name for the library's encoding name (UTF8, GB2312, GBK, GB18030, BIG5,
    // UNICODE); AUTO gives an empty name, meaning detect.
    static std::string iconvName(std::string_view libraryName);

    // bytes in `encoding` (empty: detected) as UTF-8, without a byte-order mark. A sequence
    // the encoding does not have becomes U+FFFD. nullopt and one line in *error when the
    // encoding is unknown to the system.
    static std::optional<std::string> toUtf8(std::string_view bytes, std::string encoding, std::string* error);

    static bool isValidUtf8(std::string_view bytes);

    // Whether decoded text is text: a program, an image or random bytes decode to control and
    // replacement characters, more than one in a hundred.
    static bool looksLikeText(std::string_view utf8);
};

} // namespace tavimar::say
