// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/normalize/Token.h"

#include <vector>

namespace tavimar::frontend::norm {

// Says tokens in Han characters. The one place that decides 两 or 二, where 零 is said,
// the 年, 月, 日 of a date, and which 一 of a number keeps its first tone.
Text speak(const Number& number);
void speak(const Token& token, Text& out);
// With levelOnes, also adds where in out a 一 is said that keeps the first tone whatever
// follows it: in a time, a date, a code, an ordinal or a label (1:00, 1号, 1单元, No.1).
void speak(const Tokens& tokens, Text& out, std::vector<size_t>* levelOnes = nullptr);

} // namespace tavimar::frontend::norm
