// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <string>
#include <string_view>

namespace tavimar {

// How the bytes of a text are written. GB18030 stands for the whole GBK family: GB2312 and GBK
// texts are GB18030 texts byte for byte.
enum class TextCoding { Gb18030, Utf8, Utf16 };

// Bytes together with how they are written.
struct CodedText {
    Text bytes;
    TextCoding coding = TextCoding::Gb18030;
    bool operator==(const CodedText&) const = default;
};

// How a file written by another program is coded: a UTF-8 or UTF-16 byte-order mark says so;
// otherwise bytes that are valid UTF-8 with at least one non-ASCII character are UTF-8 (GBK
// text almost never is); everything else, pure ASCII and undecodable bytes included, is read
// as GB18030.
TextCoding detectTextCoding(std::string_view bytes);

// A file's text: its bytes up to the first zero character (a zero byte, or in UTF-16 a zero
// code unit), with its coding detected.
CodedText textOfFile(std::string_view bytes);

// The text as UTF-8 for showing, without a byte-order mark; what does not decode becomes U+FFFD.
std::string utf8ForShowing(const CodedText& text);

// The bytes to hand the speech library when the session's text encoding is `encoding` (an
// item of the text-encoding list: AUTO, GB2312, GBK, BIG5, UNICODE, GB18030, UTF8). Bytes
// already in that encoding go unchanged (a UTF-8 file with its byte-order mark stays as it
// is); others are converted, with what does not decode left out. GB2312 and GBK get GB18030
// bytes, so no character is lost; BIG5 gets '?' for a character it cannot hold; UNICODE gets
// UTF-16LE with its byte-order mark; AUTO takes every coding as it is.
Text bytesForLibrary(const CodedText& text, std::string_view encoding);

}  // namespace tavimar
