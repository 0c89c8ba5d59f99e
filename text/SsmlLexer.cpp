// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/SsmlLexer.h"

#include "text/Utf8.h"

#include <algorithm>
#include <optional>

namespace tavimar::text {

namespace {

// Longest entity reference looked at, "&" and ";" excluded.
constexpr size_t kMaxEntity = 32;

// The character an entity reference stands for, if it is one of the five or a character
// reference to a character of a document.
std::optional<char32_t> entityValue(std::string_view name)
{
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "amp")
        return U'&';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (!SsmlLexer::isXmlChar(value))
        return std::nullopt;
    return value;
}

SsmlToken textToken(std::string text)
{
    SsmlToken token;
    token.type = SsmlToken::Type::Text;
    token.text = std::move(text);
    return token;
}

} // namespace

const std::string* SsmlTag::find(std::string_view attribute) const
{
    for (const auto& a : attributes) {
        if (a.name == attribute)
            return &a.value;
    }
    return nullptr;
}

SsmlLexer::SsmlLexer(std::string_view input, AttributeFilter keepAttribute)
    : m_in(input)
    , m_keepAttribute(keepAttribute)
{
}

bool SsmlLexer::isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool SsmlLexer::isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool SsmlLexer::isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool SsmlLexer::isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string SsmlLexer::decodeEntities(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(pos));
            break;
        }
        out.append(raw.substr(pos, amp - pos));
        const size_t semicolon = raw.substr(amp + 1, kMaxEntity + 1).find(';');
        if (semicolon == std::string_view::npos) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        const std::string_view name = raw.substr(amp + 1, semicolon);
        const bool plausible = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(c) || c == '#'; });
        if (!plausible) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        if (const auto value = entityValue(name))
            appendUtf8(out, *value);
        pos = amp + 1 + semicolon + 1;
    }
    return out;
}

size_t SsmlLexer::skipPast(std::string_view terminator, size_t from) const
{
    const size_t found = m_in.find(terminator, from);
    return found == std::string_view::npos ? m_in.size() : found + terminator.size();
}

void SsmlLexer::skipDeclaration()
{
    // An internal subset in brackets, and quoted literals, may hold a ">" of their own.
    size_t i = m_pos + 2;
    char quote = 0;
    int brackets = 0;
    for (; i < m_in.size(); ++i) {
        const char c = m_in[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            brackets = std::max(0, brackets - 1);
        } else if (c == '>' && brackets == 0) {
            break;
        }
    }
    m_pos = i < m_in.size() ? i + 1 : m_in.size();
}

SsmlToken SsmlLexer::endTag()
{
    size_t i = m_pos + 2;
    while (i < m_in.size() && isNameChar(m_in[i]))
        ++i;
    const std::string_view name = m_in.substr(m_pos + 2, i - m_pos - 2);
    const size_t close = m_in.find('>', i);
    if (close == std::string_view::npos) {
        m_pos = m_in.size();
        return {};
    }
    m_pos = close + 1;
    SsmlToken token;
    token.type = SsmlToken::Type::EndTag;
    token.name = name;
    return token;
}

void SsmlLexer::addAttribute(SsmlTag& tag, std::string_view name, std::string_view rawValue) const
{
    if ((m_keepAttribute && !m_keepAttribute(name)) || tag.find(name))
        return;
    tag.attributes.push_back({name, decodeEntities(rawValue)});
}

SsmlToken SsmlLexer::startTag()
{
    const std::string_view in = m_in;
    SsmlToken token;
    token.type = SsmlToken::Type::StartTag;
    SsmlTag& tag = token.tag;
    size_t i = m_pos + 1;
    while (i < in.size() && isNameChar(in[i]))
        ++i;
    tag.name = in.substr(m_pos + 1, i - m_pos - 1);
    bool complete = false;
    while (i < in.size()) {
        const char c = in[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '>') {
            complete = true;
            ++i;
            break;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '>') {
            tag.selfClosing = true;
            complete = true;
            i += 2;
            break;
        } else if (isNameStart(c)) {
            const size_t nameStart = i;
            while (i < in.size() && isNameChar(in[i]))
                ++i;
            const std::string_view name = in.substr(nameStart, i - nameStart);
            while (i < in.size() && isSpace(in[i]))
                ++i;
            if (i >= in.size() || in[i] != '=') {
                addAttribute(tag, name, {});
                continue;
            }
            ++i;
            while (i < in.size() && isSpace(in[i]))
                ++i;
            if (i >= in.size())
                break;
            size_t valueStart = i;
            size_t valueEnd;
            if (in[i] == '"' || in[i] == '\'') {
                valueStart = i + 1;
                valueEnd = in.find(in[i], valueStart);
                if (valueEnd == std::string_view::npos) {
                    i = in.size();
                    break;
                }
                i = valueEnd + 1;
            } else {
                while (i < in.size() && !isSpace(in[i]) && in[i] != '>')
                    ++i;
                valueEnd = i;
            }
            addAttribute(tag, name, in.substr(valueStart, valueEnd - valueStart));
        } else {
            ++i;
        }
    }
    if (!complete) {
        m_pos = in.size();
        return {};
    }
    m_pos = i;
    return token;
}

SsmlToken SsmlLexer::next()
{
    while (m_pos < m_in.size()) {
        if (m_in[m_pos] != '<') {
            const size_t end = std::min(m_in.find('<', m_pos), m_in.size());
            const std::string_view raw = m_in.substr(m_pos, end - m_pos);
            m_pos = end;
            return textToken(decodeEntities(raw));
        }
        const std::string_view rest = m_in.substr(m_pos);
        if (rest.starts_with("<!--")) {
            m_pos = skipPast("-->", m_pos + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            const size_t start = m_pos + 9;
            const size_t found = m_in.find("]]>", start);
            const size_t end = found == std::string_view::npos ? m_in.size() : found;
            m_pos = found == std::string_view::npos ? m_in.size() : found + 3;
            return textToken(std::string(m_in.substr(start, end - start)));
        } else if (rest.starts_with("<?")) {
            m_pos = skipPast("?>", m_pos + 2);
        } else if (rest.starts_with("<!")) {
            skipDeclaration();
        } else if (rest.starts_with("</")) {
            return endTag();
        } else if (rest.size() > 1 && isNameStart(rest[1])) {
            return startTag();
        } else {
            ++m_pos;
            return textToken("<");
        }
    }
    return {};
}

} // namespace tavimar::text
