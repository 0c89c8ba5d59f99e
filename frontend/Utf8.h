// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavimar::frontend {

// Decodes UTF-8; every byte that does not start a valid sequence (including encoded
// surrogates and overlong forms) becomes U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

// Encodes code points as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t c);

} // namespace tavimar::frontend
