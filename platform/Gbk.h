// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavimar {

// Conversions between the program's GBK texts and UTF-8 (the widgets' and the file system's
// encoding). Every call opens its own converter, so nothing carries state between calls.

// For the program's own fixed texts, which are always representable; aborts if one is not.
Text gbk(std::string_view utf8);

// Strict conversions: nullopt when any character or byte does not convert.
std::optional<Text> gbkFromUtf8(std::string_view utf8);
std::optional<std::string> utf8FromGbk(std::string_view gbkBytes);

// Lossy conversions for showing and typing: a byte that does not decode becomes U+FFFD, a
// character that GBK cannot hold becomes '?'.
std::string utf8FromGbkLossy(std::string_view gbkBytes);
Text gbkFromUtf8Lossy(std::string_view utf8);

// Conversion between any two encodings iconv knows. What does not convert is replaced by
// `substitute` (one bad input byte, or one well-formed UTF-8 character the target lacks);
// empty when the converter cannot be made.
std::string convertLossy(const char* to, const char* from, std::string_view bytes, std::string_view substitute);

}  // namespace tavimar
