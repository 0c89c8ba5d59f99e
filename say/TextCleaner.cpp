// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/TextCleaner.h"

#include <cctype>

namespace tavimar::say {

namespace {

// Where a terminal sequence that starts at `at` (an ESC, or the one-character CSI U+009B) ends.
std::size_t sequenceEnd(std::string_view s, std::size_t at)
{
    std::size_t i = at;
    bool csi = false;
    if (s[i] == '\x1B') {
        ++i;
        if (i >= s.size())
            return i;
        const char kind = s[i];
        if (kind == '[') {
            csi = true;
            ++i;
        } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
            // A string: to BEL or ESC backslash.
            for (++i; i < s.size(); ++i) {
                if (s[i] == '\x07')
                    return i + 1;
                if (s[i] == '\x1B')
                    return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i;
            }
            return i;
        } else {
            // ESC, intermediates, one final byte ("ESC ( B", "ESC 7").
            while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F)
                ++i;
            return i < s.size() && s[i] >= 0x30 && s[i] <= 0x7E ? i + 1 : i;
        }
    } else {
        csi = true;
        i += 2; // U+009B
    }
    if (csi) {
        while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F)
            ++i;
        if (i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E)
            ++i;
    }
    return i;
}

void dropLastCharacter(std::string& out)
{
    if (out.empty() || out.back() == '\n')
        return;
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
        out.pop_back();
    if (!out.empty())
        out.pop_back();
}

std::size_t digitLength(std::string_view s, std::size_t at)
{
    if (at < s.size() && s[at] >= '0' && s[at] <= '9')
        return 1;
    // Full-width digits: EF BC 90 .. EF BC 99.
    if (s.substr(at, 2) == "\xEF\xBC" && at + 2 < s.size() && static_cast<unsigned char>(s[at + 2]) >= 0x90
        && static_cast<unsigned char>(s[at + 2]) <= 0x99)
        return 3;
    return 0;
}

// The length of a note mark at `at` ("[12]", "［3］", "〔4〕"), 0 for anything else.
std::size_t noteMarkLength(std::string_view s, std::size_t at)
{
    struct Brackets {
        std::string_view open;
        std::string_view close;
    };
    static constexpr Brackets kBrackets[] = {{"[", "]"}, {"［", "］"}, {"〔", "〕"}};
    for (const auto& b : kBrackets) {
        if (s.substr(at, b.open.size()) != b.open)
            continue;
        std::size_t i = at + b.open.size();
        int digits = 0;
        while (const std::size_t n = digitLength(s, i)) {
            i += n;
            ++digits;
        }
        if (digits >= 1 && digits <= 3 && s.substr(i, b.close.size()) == b.close)
            return i + b.close.size() - at;
    }
    return 0;
}

} // namespace

std::string withoutControls(std::string_view s)
{
    // Most texts have none: no second copy is built for them.
    bool any = false;
    for (std::size_t i = 0; i < s.size() && !any; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        any = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F
            || (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F);
    }
    if (!any)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B || (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9B)) {
            i = sequenceEnd(s, i);
            continue;
        }
        if (c == '\b') {
            // Overstrike, as formatted manual pages embolden and underline: the last one stands.
            dropLastCharacter(out);
            ++i;
            continue;
        }
        if (c == '\f' || c == '\v') {
            out += '\n';
            ++i;
            continue;
        }
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            ++i;
            continue;
        }
        // C1 controls, U+0080 to U+009F.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            i += 2;
            continue;
        }
        out += s[i++];
    }
    return out;
}

std::string withoutNoteMarks(std::string_view s)
{
    if (s.find('[') == std::string_view::npos && s.find("［") == std::string_view::npos && s.find("〔") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    bool lineStart = true; // only spaces so far on this line
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (!lineStart) {
            const auto before = static_cast<unsigned char>(out.empty() ? ' ' : out.back());
            const bool code = before < 0x80 && (std::isalnum(before) || before == '_');
            if (!code) {
                if (const std::size_t n = noteMarkLength(s, i)) {
                    i += n;
                    continue;
                }
            }
        }
        if (s.substr(i).starts_with("\u3000")) {
            out += "\u3000";
            i += 3;
            continue;
        }
        if (c == '\n')
            lineStart = true;
        else if (c != ' ' && c != '\t' && c != '\r')
            lineStart = false;
        out += c;
        ++i;
    }
    return out;
}

} // namespace tavimar::say
