// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MessagePieces.h"

#include "sdmodule/MarkTiming.h"

#include "text/SentenceEnd.h"
#include "text/SsmlLexer.h"
#include "text/SsmlWriter.h"
#include "text/Utf8.h"

#include <algorithm>
#include <optional>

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

// The character at text[i] (length bytes) and the one after it, as the sentence rules see them.
bool endsSentence(std::string_view text, size_t i, size_t length)
{
    const auto c = tavimar::text::nextCodePoint(text, i);
    const auto next = i + length < text.size() ? tavimar::text::nextCodePoint(text, i + length) : std::nullopt;
    return c && tavimar::text::endsSentence(c->value, i + length >= text.size() ? 0 : next ? next->value : 0xFFFD);
}

std::string startTagText(const tavimar::text::SsmlTag& tag)
{
    tavimar::text::SsmlWriter writer;
    writer.startTag(tag.name, tag.attributes, tag.selfClosing);
    return writer.take();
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
        using tavimar::text::SsmlToken;
        tavimar::text::SsmlLexer lexer(ssml);
        for (SsmlToken token = lexer.next(); token.type != SsmlToken::Type::End; token = lexer.next()) {
            if (token.type == SsmlToken::Type::Text)
                text(token.text);
            else if (token.type == SsmlToken::Type::StartTag)
                startTag(token.tag);
            else
                endTag(token.name);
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

    void startTag(const tavimar::text::SsmlTag& tag)
    {
        if (tag.name == "speak")
            return;
        if (tag.name == "mark") {
            // A place in the text that goes on around it.
            const std::string* name = tag.find("name");
            m_pending += kMarkSign;
            m_pendingMarks.push_back(name ? *name : std::string());
            return;
        }
        flushText();
        const std::string written = startTagText(tag);
        m_body += written;
        if (tag.name == "break" || tag.name == "audio")
            m_hasContent = true;
        if (!tag.selfClosing)
            m_open.push_back({std::string(tag.name), written});
    }

    void endTag(std::string_view name)
    {
        if (name == "speak" || name == "mark")
            return;
        flushText();
        const auto it = std::find_if(m_open.rbegin(), m_open.rend(), [&](const Open& o) { return o.name == name; });
        if (it == m_open.rend())
            return;
        const size_t keep = static_cast<size_t>(m_open.rend() - it) - 1;
        while (m_open.size() > keep) {
            m_body += "</" + m_open.back().name + ">";
            m_open.pop_back();
        }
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
        m_body += tavimar::text::SsmlWriter::escaped(plain);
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

} // namespace tavimar::sdmodule
