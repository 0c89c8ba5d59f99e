// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextCoding.h"

#include "platform/Gbk.h"
#include "text/Utf8.h"

#include <cstdint>

namespace tavimar {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `pos`, or 0.
size_t utf8SequenceAt(std::string_view s, size_t pos)
{
    const auto cp = text::nextCodePoint(s, pos);
    return cp ? cp->length : 0;
}

bool isValidUtf8WithNonAscii(std::string_view s)
{
    bool nonAscii = false;
    for (size_t pos = 0; pos < s.size();) {
        const size_t n = utf8SequenceAt(s, pos);
        if (n == 0)
            return false;
        nonAscii = nonAscii || n > 1;
        pos += n;
    }
    return nonAscii;
}

bool isUtf16(std::string_view s)
{
    return s.starts_with(kUtf16LeBom) || s.starts_with(kUtf16BeBom);
}

// Whole code units only, an unpaired surrogate replaced by U+FFFD, so that a converter never
// stumbles over one and loses the alignment of everything after it.
std::string wellFormedUtf16(std::string_view s, bool bigEndian)
{
    const size_t units = s.size() / 2;
    const auto unit = [&](size_t i) -> std::uint16_t {
        const auto a = static_cast<unsigned char>(s[2 * i]);
        const auto b = static_cast<unsigned char>(s[2 * i + 1]);
        return bigEndian ? static_cast<std::uint16_t>(a << 8 | b) : static_cast<std::uint16_t>(b << 8 | a);
    };
    std::string out;
    out.reserve(units * 2);
    const auto put = [&](std::uint16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (size_t i = 0; i < units; ++i) {
        const std::uint16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            put(u);
            put(unit(++i));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

// The text as UTF-8, without a byte-order mark; `bad` stands for what does not decode.
std::string toUtf8(const CodedText& text, std::string_view bad)
{
    std::string_view bytes = text.bytes;
    switch (text.coding) {
    case TextCoding::Utf8: {
        if (bytes.starts_with(kUtf8Bom))
            bytes.remove_prefix(kUtf8Bom.size());
        std::string out;
        out.reserve(bytes.size());
        for (size_t pos = 0; pos < bytes.size();) {
            const size_t n = utf8SequenceAt(bytes, pos);
            if (n == 0) {
                out += bad;
                ++pos;
            } else {
                out.append(bytes.substr(pos, n));
                pos += n;
            }
        }
        return out;
    }
    case TextCoding::Utf16: {
        const bool bigEndian = bytes.starts_with(kUtf16BeBom);
        if (isUtf16(bytes))
            bytes.remove_prefix(2);
        return convertLossy("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE", wellFormedUtf16(bytes, bigEndian), bad);
    }
    case TextCoding::Gb18030:
        break;
    }
    return convertLossy("UTF-8", "GB18030", bytes, bad);
}

}  // namespace

TextCoding detectTextCoding(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Bom))
        return TextCoding::Utf8;
    if (isUtf16(bytes))
        return TextCoding::Utf16;
    return isValidUtf8WithNonAscii(bytes) ? TextCoding::Utf8 : TextCoding::Gb18030;
}

CodedText textOfFile(std::string_view bytes)
{
    const TextCoding coding = detectTextCoding(bytes);
    size_t end = 0;
    if (coding == TextCoding::Utf16) {
        while (end + 1 < bytes.size() && (bytes[end] != 0 || bytes[end + 1] != 0))
            end += 2;
    } else {
        end = bytes.find('\0');
    }
    return {Text(bytes.substr(0, end)), coding};
}

std::string utf8ForShowing(const CodedText& text)
{
    return toUtf8(text, kReplacement);
}

Text bytesForLibrary(const CodedText& text, std::string_view encoding)
{
    if (encoding == "AUTO")
        return text.bytes;
    const bool gbFamily = encoding == "GB2312" || encoding == "GBK" || encoding == "GB18030";
    if ((gbFamily && text.coding == TextCoding::Gb18030) || (encoding == "UTF8" && text.coding == TextCoding::Utf8) ||
        (encoding == "UNICODE" && text.coding == TextCoding::Utf16))
        return text.bytes;
    // Leave out what does not decode, as the library would.
    const std::string utf8 = toUtf8(text, {});
    if (gbFamily)
        return convertLossy("GB18030", "UTF-8", utf8, "?");
    if (encoding == "UTF8")
        return utf8;
    if (encoding == "UNICODE")
        return std::string(kUtf16LeBom) + convertLossy("UTF-16LE", "UTF-8", utf8, "?");
    if (encoding == "BIG5")
        return convertLossy("BIG5", "UTF-8", utf8, "?");
    // An encoding the library does not know either: the bytes as they are.
    return text.bytes;
}

}  // namespace tavimar
