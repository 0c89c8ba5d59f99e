// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/SsmlLexer.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::text {

// Writes an SSML document. Names come from the caller, who knows them to be names; values
// and text are plain text and are escaped here, leaving out what is not a character of a
// document (invalid UTF-8, control characters), so nothing a caller or a handler gives can
// become markup.
class SsmlWriter {
public:
    explicit SsmlWriter(size_t expectedSize = 0);

    void startTag(std::string_view name, const std::vector<SsmlAttribute>& attributes, bool empty);
    void endTag(std::string_view name);
    void text(std::string_view plain);

    const std::string& written() const { return m_out; }
    std::string take() { return std::move(m_out); }

    // Plain text as the content of a text node.
    static std::string escaped(std::string_view plain);

private:
    void appendEscaped(std::string_view text, bool inAttribute);

    std::string m_out;
};

} // namespace tavimar::text
