// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

using namespace tavimar::frontend;

namespace {

std::string cut(const ReadingData& data, const std::string& utf8)
{
    const std::u32string text = decodeUtf8(utf8);
    std::string out;
    for (const auto& w : segment(data, text)) {
        if (!out.empty())
            out += '/';
        out += encodeUtf8(text.substr(w.start, w.end - w.start));
    }
    return out;
}

TEST(Segmenter, TakesTheMostProbableWords)
{
    ReadingData data;
    std::string error;
    ASSERT_TRUE(data.open(std::string(TAVIMAR_ZH_DIR) + "/reader.bin", &error)) << error;
    const std::pair<const char*, const char*> cases[] = {
        { "研究生命的起源", "研究/生命/的/起源" },
        { "结婚的和尚未结婚的", "结婚/的/和/尚未/结婚/的" },
        { "我们去银行了解情况", "我们/去/银行/了解/情况" },
        // Every character that is not Han stands alone, and Han runs are cut on their own.
        { "用AI写了3篇", "用/A/I/写/了/3/篇" },
        { "", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(cut(data, text), expected) << text;
}

} // namespace
