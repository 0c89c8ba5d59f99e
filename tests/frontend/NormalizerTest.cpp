#include "frontend/Normalizer.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

using namespace tavimar::frontend;

TEST(Normalizer, HanTextPassesThrough)
{
    const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD"; // 你好
    EXPECT_EQ(encodeUtf8(normalize(decodeUtf8(text))), text);
}
