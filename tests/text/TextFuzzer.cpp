// SPDX-License-Identifier: GPL-3.0-or-later
// The shared text layer on anything: a document is read, written again and read back, and
// must come back as the same elements and text (less what no document may hold); the
// sentence rules are asked about every pair of characters.
#include "text/SentenceEnd.h"
#include "text/SsmlLexer.h"
#include "text/SsmlWriter.h"
#include "text/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tavimar::text;

// What the writer keeps of a text: the characters a document may hold; in an attribute, line
// breaks and tabs as spaces.
std::string kept(std::string_view text, bool attribute)
{
    std::string out;
    forEachValidCodePoint(text, [&](char32_t c, std::string_view bytes) {
        if (!SsmlLexer::isXmlChar(c))
            return;
        if (attribute && (c == '\n' || c == '\r' || c == '\t'))
            out += ' ';
        else
            out.append(bytes);
    });
    return out;
}

// The document as a flat description, adjacent text joined.
std::string describe(std::string_view document, std::string* rewritten)
{
    std::string out;
    std::string pendingText;
    SsmlWriter writer(document.size());
    SsmlLexer lexer(document);
    const auto flush = [&] {
        if (!pendingText.empty())
            out += "T" + kept(pendingText, false) + '\0';
        writer.text(pendingText);
        pendingText.clear();
    };
    for (SsmlToken t = lexer.next(); t.type != SsmlToken::Type::End; t = lexer.next()) {
        if (t.type == SsmlToken::Type::Text) {
            pendingText += t.text;
            continue;
        }
        flush();
        if (t.type == SsmlToken::Type::EndTag) {
            out += "E" + std::string(t.name) + '\0';
            writer.endTag(t.name);
            continue;
        }
        out += "S" + std::string(t.tag.name) + (t.tag.selfClosing ? "/" : "") + '\0';
        for (const auto& a : t.tag.attributes)
            out += "A" + std::string(a.name) + "=" + kept(a.value, true) + '\0';
        writer.startTag(t.tag.name, t.tag.attributes, t.tag.selfClosing);
    }
    flush();
    if (rewritten)
        *rewritten = writer.take();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string rewritten;
    const std::string first = describe(input, &rewritten);
    // Text that was all left out vanishes on the second reading; the rest must match.
    std::string again = describe(rewritten, nullptr);
    std::string expected;
    for (size_t pos = 0; pos < first.size();) {
        const size_t end = first.find('\0', pos);
        const std::string_view item = std::string_view(first).substr(pos, end - pos);
        if (item != "T")
            expected.append(item).push_back('\0');
        pos = end + 1;
    }
    if (again != expected)
        std::abort();

    const std::u32string text = decodeUtf8(input);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (endsSentence(text[i], next) && !isSentenceMark(text[i]))
            std::abort();
        (void)closesSentence(text[i]);
    }
    return 0;
}
