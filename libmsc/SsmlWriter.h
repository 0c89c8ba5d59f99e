// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SsmlPolicy.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::msc {

// Writes the document handed to espeak-ng. Names come from the policy; values and text
// are plain text and are escaped here, leaving out what is not a character of a document
// (invalid UTF-8, control characters), so nothing a caller or a handler gives can become
// markup.
class SsmlWriter {
public:
    explicit SsmlWriter(size_t expectedSize);

    void startTag(std::string_view name, const std::vector<SsmlKeptAttribute>& attributes, bool empty);
    void endTag(std::string_view name);
    void text(std::string_view plain);

    std::string take() { return std::move(m_out); }

private:
    void appendEscaped(std::string_view text, bool inAttribute);

    std::string m_out;
};

} // namespace tavimar::msc
