// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

#include <QImage>
#include <optional>

namespace tavimar {

// Decodes a PNG held in memory into an RGB picture (alpha, palette and grey are converted);
// nullopt when the bytes are not a PNG that libpng can read.
std::optional<QImage> decodePng(const ByteBuffer& bytes);

}  // namespace tavimar
