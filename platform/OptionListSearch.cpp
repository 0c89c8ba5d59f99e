// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OptionListSearch.h"

namespace tavimar {

namespace {
unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

bool startsWithIgnoringCase(std::string_view item, std::string_view prefix)
{
    if (prefix.size() > item.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        auto a = static_cast<unsigned char>(item[i]);
        auto b = static_cast<unsigned char>(prefix[i]);
        if (a >= 0x80 || b >= 0x80) {
            if (a != b)
                return false;
            // The trail byte of a double-byte character is never folded.
            if (i + 1 < prefix.size()) {
                ++i;
                if (item[i] != prefix[i])
                    return false;
            }
            continue;
        }
        if (lowerAscii(a) != lowerAscii(b))
            return false;
    }
    return true;
}

}  // namespace tavimar
