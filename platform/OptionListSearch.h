// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <string_view>

namespace tavimar {

// True when `item` begins with `prefix`, ASCII letters compared without case; other bytes
// (GBK double-byte characters among them) must match exactly.
bool startsWithIgnoringCase(std::string_view item, std::string_view prefix);

}  // namespace tavimar
