// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The front end's names for the shared UTF-8 helpers (text/Utf8.h).

#include "text/Utf8.h"

namespace tavimar::frontend {

using text::appendUtf8;
using text::decodeUtf8;
using text::encodeUtf8;

} // namespace tavimar::frontend
