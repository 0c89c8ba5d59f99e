// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::text {

struct SsmlAttribute {
    std::string_view name;
    std::string value; // entities resolved
};

struct SsmlTag {
    std::string_view name;
    std::vector<SsmlAttribute> attributes; // the first of each kept name, in the tag's order
    bool selfClosing = false;

    const std::string* find(std::string_view attribute) const;
};

struct SsmlToken {
    enum class Type { Text, StartTag, EndTag, End };
    Type type = Type::End;
    std::string text;      // Text: plain text, entities resolved
    SsmlTag tag;           // StartTag
    std::string_view name; // EndTag: the name as written
};

// Cuts a document into text, start tags and end tags. Comments, processing instructions
// and declarations (with their internal subsets) are skipped, so no entity of a DOCTYPE is
// ever read; CDATA is text. Whatever cannot be read to its end ends the document. Only
// attributes the caller may keep are held, the first of each name, so a tag with thousands
// of attributes costs no more than one with a few.
class SsmlLexer {
public:
    using AttributeFilter = bool (*)(std::string_view name);

    // keepAttribute null keeps every attribute.
    explicit SsmlLexer(std::string_view input, AttributeFilter keepAttribute = nullptr);

    // The next token; End once the document is used up, and for ever after.
    SsmlToken next();

    static bool isSpace(char c);
    static bool isNameChar(char c);
    // Whether a code point may stand in a document at all.
    static bool isXmlChar(char32_t c);
    // Text with its entity references resolved; a lone "&" stays as it is, an unknown
    // reference (it could only come from a DOCTYPE) or one that is not a character goes.
    static std::string decodeEntities(std::string_view raw);

private:
    static bool isNameStart(char c);
    size_t skipPast(std::string_view terminator, size_t from) const;
    void skipDeclaration();
    SsmlToken endTag();
    SsmlToken startTag();
    void addAttribute(SsmlTag& tag, std::string_view name, std::string_view rawValue) const;

    std::string_view m_in;
    size_t m_pos = 0;
    AttributeFilter m_keepAttribute;
};

} // namespace tavimar::text
