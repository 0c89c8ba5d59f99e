// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavimar::say {

// What a reader sees of an HTML or XHTML page: the text of the body, with a line break
// after each block (paragraph, heading, list item, line break), and no scripts, styles or
// markup.
struct PageText {
    std::string title;  // <title>, or the first heading
    std::string author; // <meta name="author">
    std::string text;
};

// HTML as browsers take it, in UTF-8 (any markup errors are forgiven, as they are there).
std::optional<PageText> htmlText(std::string_view utf8, std::string* error);

// XHTML, which must be well-formed XML (as in EPUB books); nullopt and one line in *error
// when it is not. name: how the document is called in the message.
std::optional<PageText> xhtmlText(std::string_view bytes, const std::string& name, std::string* error);

} // namespace tavimar::say
