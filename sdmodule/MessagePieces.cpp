// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MessagePieces.h"

#include "sdmodule/MarkTiming.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace tavimar::sdmodule {

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t sequenceLength(std::string_view text, size_t i)
{
    const auto cp = tavimar::text::nextCodePoint(text, i);
    return cp ? cp->length : 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A sentence ends after this character (for '.', only when white space or the end follows).
bool endsSentence(std::string_view text, size_t i, size_t length)
{
    const std::string_view c = text.substr(i, length);
    if (c == "." || c == "!" || c == "?" || c == ";")
        return i + 1 == text.size() || isSpace(text[i + 1]);
    return c == "\n" || c == "\xE3\x80\x82" /* 。 */ || c == "\xEF\xBC\x81" /* ！ */ || c == "\xEF\xBC\x9F" /* ？ */
        || c == "\xEF\xBC\x9B" /* ； */;
}

struct Tag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    std::string_view raw;
};

// The tag starting at text[start] ('<'), up to and including its '>'; std::nullopt-like
// empty raw when the document ends first.
Tag readTag(std::string_view text, size_t start)
{
    Tag tag;
    char quote = 0;
    size_t i = start + 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (i >= text.size())
        return tag;
    tag.raw = text.substr(start, i - start + 1);
    size_t p = 1;
    if (p < tag.raw.size() && tag.raw[p] == '/') {
        tag.closing = true;
        ++p;
    }
    const size_t nameStart = p;
    while (p < tag.raw.size() && !isSpace(tag.raw[p]) && tag.raw[p] != '/' && tag.raw[p] != '>')
        ++p;
    tag.name = std::string(tag.raw.substr(nameStart, p - nameStart));
    tag.selfClosing = tag.raw.size() >= 2 && tag.raw[tag.raw.size() - 2] == '/';
    return tag;
}

// The value of attribute `name` in a raw tag, decoded; empty when absent.
std::string attributeValue(std::string_view raw, std::string_view name)
{
    size_t from = 0;
    while ((from = raw.find(name, from)) != std::string_view::npos) {
        const bool startsWord = from > 0 && isSpace(raw[from - 1]);
        size_t p = from + name.size();
        from = p;
        if (!startsWord)
            continue;
        while (p < raw.size() && isSpace(raw[p]))
            ++p;
        if (p >= raw.size() || raw[p] != '=')
            continue;
        ++p;
        while (p < raw.size() && isSpace(raw[p]))
            ++p;
        if (p >= raw.size() || (raw[p] != '"' && raw[p] != '\''))
            continue;
        const size_t end = raw.find(raw[p], p + 1);
        if (end == std::string_view::npos)
            return {};
        return decodeXmlEntities(raw.substr(p + 1, end - p - 1));
    }
    return {};
}

// Stands in the text for a mark while the text around it is rewritten as one, so that a mark
// never parts a number from its unit or a word from its sign (U+FDD0, a noncharacter kept
// for such inside use; one in the message itself becomes a space).
constexpr std::string_view kMarkSign = "\xEF\xB7\x90";

class Splitter {
public:
    Splitter(const TextNodeTransform& transform, size_t softLimit, size_t hardLimit)
        : m_transform(transform)
        , m_softLimit(std::max<size_t>(softLimit, 1))
        , m_hardLimit(std::max(hardLimit, m_softLimit))
    {
    }

    std::vector<MessagePiece> run(std::string_view ssml)
    {
        size_t i = 0;
        while (i < ssml.size()) {
            if (ssml[i] != '<') {
                const size_t end = std::min(ssml.find('<', i), ssml.size());
                text(decodeXmlEntities(ssml.substr(i, end - i)));
                i = end;
                continue;
            }
            if (ssml.substr(i, 4) == "<!--") {
                const size_t end = ssml.find("-->", i + 4);
                i = end == std::string_view::npos ? ssml.size() : end + 3;
                continue;
            }
            const Tag tag = readTag(ssml, i);
            if (tag.raw.empty()) {
                // An unfinished tag: what is left is text.
                text(decodeXmlEntities(ssml.substr(i)));
                break;
            }
            i += tag.raw.size();
            element(tag);
        }
        flushText();
        cut();
        // A last piece with nothing to say and no mark adds nothing.
        if (!m_pieces.empty() && m_pieces.back().ssml.empty() && m_pieces.back().marks.empty())
            m_pieces.pop_back();
        return std::move(m_pieces);
    }

private:
    struct Open {
        std::string name;
        std::string startTag;
    };

    void element(const Tag& tag)
    {
        if (tag.name == "mark") {
            // A place in the text that goes on around it.
            if (!tag.closing) {
                m_pending += kMarkSign;
                m_pendingMarks.push_back(attributeValue(tag.raw, "name"));
            }
            return;
        }
        if (tag.name.empty() || tag.name[0] == '!' || tag.name[0] == '?' || tag.name == "speak")
            return;
        flushText();
        if (tag.closing) {
            const auto it = std::find_if(m_open.rbegin(), m_open.rend(), [&](const Open& o) { return o.name == tag.name; });
            if (it == m_open.rend())
                return;
            const size_t keep = static_cast<size_t>(m_open.rend() - it) - 1;
            while (m_open.size() > keep) {
                m_body += "</" + m_open.back().name + ">";
                m_open.pop_back();
            }
            return;
        }
        m_body.append(tag.raw);
        if (tag.name == "break" || tag.name == "audio")
            m_hasContent = true;
        if (!tag.selfClosing)
            m_open.push_back({tag.name, std::string(tag.raw)});
    }

    void text(const std::string& decoded)
    {
        size_t from = 0;
        for (size_t at; (at = decoded.find(kMarkSign, from)) != std::string::npos; from = at + kMarkSign.size())
            m_pending.append(decoded, from, at - from).append(" ");
        m_pending.append(decoded, from);
    }

    // The text gathered since the last element, marks and all, rewritten as one.
    void flushText()
    {
        if (m_pending.empty())
            return;
        const std::string joined = cleanUtf8(m_pending);
        m_pending.clear();
        const std::string plain = m_transform ? m_transform(joined) : joined;
        size_t mark = 0;
        size_t from = 0;
        size_t i = 0;
        while (i < plain.size()) {
            if (std::string_view(plain).substr(i, kMarkSign.size()) == kMarkSign) {
                emit(plain.substr(from, i - from));
                i += kMarkSign.size();
                from = i;
                if (mark < m_pendingMarks.size())
                    m_marks.push_back({std::move(m_pendingMarks[mark++]), spokenWeight(m_spoken)});
                continue;
            }
            const size_t length = std::max<size_t>(sequenceLength(plain, i), 1);
            if (!isSpace(plain[i]))
                m_hasContent = true;
            m_textBytes += length;
            i += length;
            const bool sentenceCut = m_textBytes >= m_softLimit && endsSentence(plain, i - length, length);
            if (sentenceCut || m_textBytes >= m_hardLimit) {
                emit(plain.substr(from, i - from));
                from = i;
                cut();
            }
        }
        emit(plain.substr(from));
        // Marks the rewriting lost (none should be) stay where the text ends.
        for (; mark < m_pendingMarks.size(); ++mark)
            m_marks.push_back({std::move(m_pendingMarks[mark]), spokenWeight(m_spoken)});
        m_pendingMarks.clear();
    }

    void emit(std::string_view plain)
    {
        m_body += escapeXml(plain);
        m_spoken.append(plain);
    }

    void cut()
    {
        MessagePiece piece;
        if (m_hasContent) {
            piece.ssml = "<speak>" + m_body;
            for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
                piece.ssml += "</" + it->name + ">";
            piece.ssml += "</speak>";
            piece.weight = spokenWeight(m_spoken);
        }
        piece.marks = std::move(m_marks);
        m_marks.clear();
        // Two cuts in a row with nothing between them add nothing.
        if (!piece.ssml.empty() || !piece.marks.empty() || m_pieces.empty())
            m_pieces.push_back(std::move(piece));
        m_body.clear();
        for (const auto& open : m_open)
            m_body += open.startTag;
        m_spoken.clear();
        m_textBytes = 0;
        m_hasContent = false;
    }

    const TextNodeTransform& m_transform;
    const size_t m_softLimit;
    const size_t m_hardLimit;
    std::vector<MessagePiece> m_pieces;
    std::vector<Open> m_open;
    std::string m_body;
    std::string m_spoken; // the current piece's text as it is said, for the marks' places
    std::vector<PieceMark> m_marks;
    std::string m_pending;
    std::vector<std::string> m_pendingMarks;
    size_t m_textBytes = 0;
    bool m_hasContent = false;
};

} // namespace

std::vector<MessagePiece> splitMessage(std::string_view ssml, const TextNodeTransform& transform, size_t softLimit,
    size_t hardLimit)
{
    return Splitter(transform, softLimit, hardLimit).run(cleanUtf8(ssml));
}

std::string cleanUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = sequenceLength(text, i);
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (n == 0 || (n == 1 && ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F))) {
            out += ' ';
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string escapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string decodeXmlEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t semicolon = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos || semicolon - i > 10) {
            out += text[i++];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        std::string decoded;
        if (name == "amp")
            decoded = "&";
        else if (name == "lt")
            decoded = "<";
        else if (name == "gt")
            decoded = ">";
        else if (name == "quot")
            decoded = "\"";
        else if (name == "apos")
            decoded = "'";
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t c = 0;
            bool ok = !digits.empty();
            for (char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0 || c > 0x10FFFF) {
                    ok = false;
                    break;
                }
                c = c * (hex ? 16 : 10) + static_cast<uint32_t>(v);
            }
            if (ok && c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
                tavimar::text::appendUtf8(decoded, c);
        }
        if (decoded.empty()) {
            out += text[i++];
            continue;
        }
        out += decoded;
        i = semicolon + 1;
    }
    return out;
}

} // namespace tavimar::sdmodule
