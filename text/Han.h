// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavimar::text {

// A Chinese character: the unified ideographs and all their extensions, the compatibility
// ideographs and their supplement, and 〇.
constexpr bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x2FA1F)
        || (c >= 0x30000 && c <= 0x323AF) || c == 0x3007;
}

} // namespace tavimar::text
