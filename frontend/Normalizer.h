// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavimar::frontend {

// Rewrites what a Chinese reader does not read as written (numbers, dates, times, money,
// units, telephone numbers, signs, full-width forms) into the Han characters said for it,
// in context. Han text, Latin words and punctuation pass through.
std::u32string normalize(std::u32string_view text);

// What an SSML <say-as interpret-as="..."> asks for.
enum class SayAs { Cardinal, Digits, Telephone, Date };
std::u32string normalizeAs(std::u32string_view text, SayAs kind);

} // namespace tavimar::frontend
