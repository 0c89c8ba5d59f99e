// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/DecodePng.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tavimar {
namespace {

ByteBuffer readArtwork(const char* name)
{
    QFile file(QStringLiteral(TAVIMAR_ARTWORK_DIR "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return ByteBuffer(data.begin(), data.end());
}

TEST(DecodePng, TrayPictureIs255SquareRgb)
{
    const ByteBuffer png = readArtwork("tray.png");
    ASSERT_FALSE(png.empty());
    // Colour type 2: RGB without alpha.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 2);

    auto picture = decodePng(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 255);
    EXPECT_EQ(picture->height(), 255);
    EXPECT_EQ(picture->format(), QImage::Format_RGB888);
    // Every pixel as Qt's own PNG reader sees it; rows are padded in the image, which a wrong
    // row stride would shear.
    const QImage reference = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG")
                                 .convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(*picture, reference);
    EXPECT_GT(picture->pixelColor(0, 0).blue(), 200);
    EXPECT_EQ(picture->pixelColor(66, 127), QColor(Qt::white));
}

TEST(DecodePng, PictureWithAlphaBecomesRgb)
{
    auto picture = decodePng(readArtwork("icon-16.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(16, 16));
    EXPECT_EQ(picture->format(), QImage::Format_RGB888);
}

TEST(DecodePng, DamagedInputGivesNothing)
{
    const ByteBuffer good = readArtwork("tray.png");
    ASSERT_FALSE(good.empty());

    ByteBuffer truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    ByteBuffer badCrc = good;
    badCrc[good.size() / 2] ^= 0x55;
    const std::string text = "not a picture at all";
    ByteBuffer notPng(text.begin(), text.end());
    ByteBuffer signatureOnly(good.begin(), good.begin() + 8);

    for (const ByteBuffer* input : {&truncated, &badCrc, &notPng, &signatureOnly}) {
        SCOPED_TRACE(input->size());
        EXPECT_FALSE(decodePng(*input));
    }
    EXPECT_FALSE(decodePng({}));
}

}  // namespace
}  // namespace tavimar
