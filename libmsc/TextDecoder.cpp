// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/TextDecoder.h"

#include <cerrno>
#include <iconv.h>

namespace tavimar::msc {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Keeps every valid character of a UTF-8 text except NUL and U+FEFF.
std::string cleanUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    forEachValidCodePoint(text, [&](char32_t c, std::string_view bytes) {
        if (c != 0 && c != 0xFEFF)
            out.append(bytes);
    });
    return out;
}

// Converts with iconv, stepping over what does not decode: one byte for the multi-byte
// Chinese encodings, one code unit for UTF-16.
std::string convert(std::string_view bytes, const char* from, size_t unit)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};

    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t written = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = static_cast<size_t>(outPtr - out.data());
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ) {
            const size_t skip = inLeft < unit ? inLeft : unit;
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            break; // a sequence cut off at the end
        }
    }
    iconv_close(cd);
    out.resize(written);
    return cleanUtf8(out);
}

std::string decodeUtf16(std::string_view bytes)
{
    if (bytes.starts_with(kUtf16BeBom))
        return convert(bytes.substr(2), "UTF-16BE", 2);
    if (bytes.starts_with(kUtf16LeBom))
        bytes.remove_prefix(2);
    return convert(bytes, "UTF-16LE", 2);
}

} // namespace

std::string decodeText(std::string_view bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb2312:
    case TextEncoding::Gbk:
    case TextEncoding::Gb18030:
        return convert(bytes, "GB18030", 1);
    case TextEncoding::Big5:
        return convert(bytes, "BIG5", 1);
    case TextEncoding::Unicode:
        return decodeUtf16(bytes);
    case TextEncoding::Utf8:
        return cleanUtf8(bytes);
    case TextEncoding::Auto:
        if (bytes.starts_with(kUtf8Bom))
            return cleanUtf8(bytes);
        if (bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom))
            return decodeUtf16(bytes);
        if (isValidUtf8(bytes))
            return cleanUtf8(bytes);
        return convert(bytes, "GB18030", 1);
    }
    return {};
}

} // namespace tavimar::msc
