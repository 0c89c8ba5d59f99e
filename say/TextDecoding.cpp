// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/TextDecoding.h"

#include "text/Utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace tavimar::say {

namespace {

// The most frequent characters of Chinese writing, simplified and traditional: text decoded
// with the right encoding is full of them, with the wrong one it hardly has any.
constexpr std::string_view kCommon =
    "的一是不了在人有我他这個个们們中来來上大为為和国國地到以说說时時要就出也得里裡后後自会會着著过過"
    "子你年生那么麼看天好还還没沒去能对對小多心学學然下之都家可而事道成开開面";

struct Decoded {
    std::string text;
    std::size_t invalid = 0;
};

Decoded convert(std::string_view bytes, const std::string& from)
{
    Decoded out;
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.invalid = bytes.size() + 1;
        return out;
    }
    out.text.reserve(bytes.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[16384];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.text.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence: one byte becomes U+FFFD.
            out.text += "\xEF\xBF\xBD";
            ++out.invalid;
            ++in;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

long score(std::string_view sample, const std::string& encoding)
{
    const Decoded d = convert(sample, encoding);
    long hits = 0;
    for (std::size_t i = 0; i + 3 <= d.text.size();) {
        const auto c = static_cast<unsigned char>(d.text[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (n == 3 && kCommon.find(d.text.substr(i, 3)) != std::string_view::npos)
            ++hits;
        i += n;
    }
    return hits - 20 * static_cast<long>(d.invalid);
}

} // namespace

bool TextDecoding::looksLikeText(std::string_view utf8)
{
    // Bytes that are no text in any of its encodings decode to control characters and
    // replacement characters: one in a hundred is more than a text has by accident.
    std::size_t characters = 0;
    std::size_t garbage = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        ++characters;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B) || c == 0x7F)
            ++garbage;
        else if (c == 0xEF && utf8.substr(i, 3) == "\xEF\xBF\xBD")
            ++garbage;
        else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F)
            ++garbage;
    }
    // A few stray ones (a bell, a colour code's remains) are dropped, not judged.
    return garbage <= 4 || garbage * 100 <= characters;
}

bool TextDecoding::isValidUtf8(std::string_view s)
{
    return text::isValidUtf8(s);
}

std::string TextDecoding::detect(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    const std::string_view sample = bytes.substr(0, 1 << 16);
    // UTF-16 has a zero byte in every ASCII character (line breaks, spaces, digits), at odd
    // places little-endian, at even places big-endian; no other encoding of text has any.
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (sample[i] == '\0')
            ++(i % 2 ? oddZeros : evenZeros);
    }
    // A stray zero in UTF-8 does not make it UTF-16.
    const bool manyZeros = (oddZeros + evenZeros) * 64 >= sample.size() || !isValidUtf8(sample);
    if (manyZeros && oddZeros > 0 && evenZeros * 16 <= oddZeros)
        return "UTF-16LE";
    if (manyZeros && evenZeros > 0 && oddZeros * 16 <= evenZeros)
        return "UTF-16BE";
    // The sample (or a file cut short) may end inside a character: judge whole characters.
    std::string_view whole = sample;
    for (int i = 0; i < 3 && !whole.empty() && (static_cast<unsigned char>(whole.back()) & 0xC0) == 0x80; ++i)
        whole.remove_suffix(1);
    if (!whole.empty() && static_cast<unsigned char>(whole.back()) >= 0xC0)
        whole.remove_suffix(1);
    else if (whole.size() != sample.size())
        whole = sample; // continuation bytes after an ASCII byte: judged as they are
    if (isValidUtf8(whole))
        return "UTF-8";
    // Chinese alone in UTF-16 has no zero byte: it is told by its characters, as the others are.
    std::string best = "GB18030";
    long bestScore = score(sample, best);
    for (const char* other : {"BIG5", "UTF-16LE", "UTF-16BE"}) {
        const long s = score(sample, other);
        if (s > bestScore) {
            best = other;
            bestScore = s;
        }
    }
    return best;
}

std::string TextDecoding::iconvName(std::string_view libraryName)
{
    if (libraryName == "UTF8")
        return "UTF-8";
    if (libraryName == "GB2312" || libraryName == "GBK" || libraryName == "GB18030")
        return "GB18030"; // each a subset of the next
    if (libraryName == "BIG5")
        return "BIG5";
    if (libraryName == "UNICODE")
        return "UTF-16LE";
    return {};
}

std::optional<std::string> TextDecoding::toUtf8(std::string_view bytes, std::string encoding, std::string* error)
{
    if (encoding.empty())
        encoding = detect(bytes);
    if ((encoding == "UTF-8" && bytes.starts_with("\xEF\xBB\xBF"))
        || (encoding == "UTF-16LE" && bytes.starts_with("\xFF\xFE"))
        || (encoding == "UTF-16BE" && bytes.starts_with("\xFE\xFF")))
        bytes.remove_prefix(encoding == "UTF-8" ? 3 : 2);
    if (encoding == "UTF-8" && isValidUtf8(bytes))
        return std::string(bytes);
    Decoded d = convert(bytes, encoding);
    if (d.invalid > bytes.size()) {
        *error = "the system cannot read " + encoding + " text";
        return std::nullopt;
    }
    return std::move(d.text);
}

} // namespace tavimar::say
