// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/normalize/Token.h"

namespace tavimar::frontend::norm {

// Says tokens in Han characters. The one place that decides 两 or 二, where 零 is said,
// and the 年, 月, 日 of a date.
Text speak(const Number& number);
void speak(const Token& token, Text& out);
void speak(const Tokens& tokens, Text& out);

} // namespace tavimar::frontend::norm
