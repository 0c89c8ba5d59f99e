// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/SsmlFilter.h"
#include "text/SsmlLexer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::msc {

// What the filter makes of an element. Silent ones drop their content with them;
// transparent ones (<audio> among them: its content is the fallback) give way to it.
// A phoneme in numbered pinyin (alphabet="x-pinyin") fixes the reading of its Mandarin
// content; any other is transparent.
enum class SsmlKind { Speak, P, S, Break, Prosody, Emphasis, SayAs, Sub, Voice, Lang, Mark, Phoneme, Silent, Transparent };

using text::SsmlTag;
// An attribute as kept: plain text, escaped by the writer.
using SsmlKeptAttribute = text::SsmlAttribute;

// The allowlist in one place: which elements are spoken, and which attribute of which
// element is kept, after what check, rewritten how. The lexer holds only the attributes
// named here; the filter writes only what keptAttributes() gives back.
class SsmlPolicy {
public:
    // Element names are matched ignoring case.
    static SsmlKind kindOf(std::string_view elementName);
    // The name an element of this kind is handed on as; empty when it never is.
    static std::string_view writtenName(SsmlKind kind);
    // Whether some element may keep (or the filter read) an attribute of this name.
    static bool isKnownAttribute(std::string_view name);
    // The attributes of `tag` that an element of `kind` keeps, checked and rewritten, in
    // the tag's order with the language last. `scope` comes in as the language around the
    // element and leaves as the one its content is read in.
    static std::vector<SsmlKeptAttribute> keptAttributes(SsmlKind kind, const SsmlTag& tag, SsmlLanguage& scope);

    // What an interpret-as asks of the Chinese text handlers; nothing for kinds the
    // engine reads itself.
    static std::optional<SsmlSayAs> sayAsKind(std::string_view interpretAs);
    // Whether a caller's voice for Latin runs may be written into the document.
    static bool isLatinVoice(std::string_view name);
    static bool isChinese(SsmlLanguage language);
};

} // namespace tavimar::msc
