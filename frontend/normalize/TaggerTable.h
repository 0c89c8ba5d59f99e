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

// What the first tagger that recognises something at i finds there.
std::optional<Tagged> tagAt(const Scanner& s, size_t i);

} // namespace tavimar::frontend::norm
