// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/SsmlWriter.h"

#include "text/Utf8.h"

namespace tavimar::text {

SsmlWriter::SsmlWriter(size_t expectedSize)
{
    m_out.reserve(expectedSize);
}

void SsmlWriter::startTag(std::string_view name, const std::vector<SsmlAttribute>& attributes, bool empty)
{
    m_out += '<';
    m_out += name;
    for (const auto& a : attributes) {
        m_out += ' ';
        m_out += a.name;
        m_out += "=\"";
        appendEscaped(a.value, true);
        m_out += '"';
    }
    m_out += empty ? "/>" : ">";
}

void SsmlWriter::endTag(std::string_view name)
{
    m_out += "</";
    m_out += name;
    m_out += '>';
}

void SsmlWriter::text(std::string_view plain)
{
    appendEscaped(plain, false);
}

std::string SsmlWriter::escaped(std::string_view plain)
{
    SsmlWriter writer(plain.size());
    writer.text(plain);
    return writer.take();
}

void SsmlWriter::appendEscaped(std::string_view text, bool inAttribute)
{
    forEachValidCodePoint(text, [&](char32_t c, std::string_view bytes) {
        if (!SsmlLexer::isXmlChar(c)) {
        } else if (c == '&') {
            m_out += "&amp;";
        } else if (c == '<') {
            m_out += "&lt;";
        } else if (c == '>') {
            m_out += "&gt;";
        } else if (c == '"' && inAttribute) {
            m_out += "&quot;";
        } else if ((c == '\n' || c == '\r' || c == '\t') && inAttribute) {
            m_out += ' ';
        } else {
            m_out.append(bytes);
        }
    });
}

} // namespace tavimar::text
