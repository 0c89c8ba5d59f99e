// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/DecodePng.h"

#include <png.h>

#include <cstring>

namespace tavimar {
namespace {
// Far above any picture we ship; keeps a damaged header from asking for gigabytes.
constexpr png_uint_32 MaxSide = 8192;
}

std::optional<QImage> decodePng(const ByteBuffer& bytes)
{
    if (bytes.empty())
        return std::nullopt;

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    if (image.width == 0 || image.height == 0 || image.width > MaxSide || image.height > MaxSide) {
        png_image_free(&image);
        return std::nullopt;
    }

    image.format = PNG_FORMAT_RGB;
    QImage picture(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGB888);
    if (picture.isNull()) {
        png_image_free(&image);
        return std::nullopt;
    }
    // QImage pads its rows to four bytes; for 8-bit RGB a component is one byte.
    const auto rowStride = static_cast<png_int_32>(picture.bytesPerLine());
    if (!png_image_finish_read(&image, nullptr, picture.bits(), rowStride, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

}  // namespace tavimar
