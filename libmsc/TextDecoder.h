// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SessionOptions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavimar::msc {

struct CodePoint {
    char32_t value;
    size_t length; // bytes taken from the UTF-8 text
};

// The code point at pos of a UTF-8 text; nothing for an invalid or cut-off sequence
// (overlong forms and surrogates count as invalid).
std::optional<CodePoint> nextCodePoint(std::string_view utf8, size_t pos);

bool isValidUtf8(std::string_view text);

// Turns the caller's bytes into the UTF-8 text espeak-ng reads. GB2312, GBK and GB18030
// all decode as GB18030 (a superset); bytes that do not decode are skipped. NUL and
// byte-order-mark characters are dropped, since espeak-ng reads up to the first NUL.
std::string decodeText(std::string_view bytes, TextEncoding encoding);

} // namespace tavimar::msc
