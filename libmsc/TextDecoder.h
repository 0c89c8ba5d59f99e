// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SessionOptions.h"
#include "text/Utf8.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavimar::msc {

using text::CodePoint;
using text::forEachValidCodePoint;
using text::isValidUtf8;
using text::nextCodePoint;

// Turns the caller's bytes into the UTF-8 text espeak-ng reads. GB2312, GBK and GB18030
// all decode as GB18030 (a superset); bytes that do not decode are skipped. NUL and
// byte-order-mark characters are dropped, since espeak-ng reads up to the first NUL.
std::string decodeText(std::string_view bytes, TextEncoding encoding);

} // namespace tavimar::msc
