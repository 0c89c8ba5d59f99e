// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/normalize/Taggers.h"

#include <span>

namespace tavimar::frontend::norm {

struct NamedTagger {
    const char* name;
    Tagger tag;
};

// All taggers in the order they are tried.
std::span<const NamedTagger> taggers();

// Whether any tagger can start at c: a digit, a letter, a sign, a dash, a bracket, a currency,
// a circled number or a Roman numeral. Everything else passes as it stands.
bool mayStartToken(char32_t c);

// What the first tagger that recognises something at i finds there.
std::optional<Tagged> tagAt(const Scanner& s, size_t i);

} // namespace tavimar::frontend::norm
