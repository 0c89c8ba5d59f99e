// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SsmlWriter.h"

#include "libmsc/SsmlLexer.h"
#include "libmsc/TextDecoder.h"

namespace tavimar::msc {

SsmlWriter::SsmlWriter(size_t expectedSize)
{
    m_out.reserve(expectedSize);
}

void SsmlWriter::startTag(std::string_view name, const std::vector<SsmlKeptAttribute>& attributes, bool empty)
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

} // namespace tavimar::msc
