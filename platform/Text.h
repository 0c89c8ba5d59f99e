// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavimar {

// A text as the program keeps it: 8-bit GBK bytes, compared byte for byte.
using Text = std::string;

// Owned raw bytes: audio on its way from the speech library to the sound device or a file.
using ByteBuffer = std::vector<std::uint8_t>;

}  // namespace tavimar
