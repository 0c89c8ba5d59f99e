// SPDX-License-Identifier: GPL-3.0-or-later
// The classes of a polyphone's neighbours, as the model (and so the trainer) sees them.

#include "frontend/PolyphoneModel.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tavimar::frontend;

namespace {

struct ClassCase {
    const char* text;
    size_t index;      // in characters
    const char* left;  // expected CL1 feature, "" for none
    const char* right; // expected CR1 feature, "" for none
};

std::vector<std::string> classFeatures(const std::vector<std::string>& features, const char* prefix)
{
    std::vector<std::string> out;
    for (const std::string& f : features)
        if (f.rfind(prefix, 0) == 0)
            out.push_back(f);
    return out;
}

TEST(PolyphoneModel, NeighbourClassesAreFeatures)
{
    ReadingData data;
    std::string error;
    ASSERT_TRUE(data.open(std::string(TAVIMAR_ZH_DIR) + "/reader.bin", &error)) << error;
    PolyphoneModel model(data);
    model.prepare();
    const ClassCase cases[] = {
        { "他背着书包", 1, "", "CR1=A" },          // aspect particle after
        { "衣服还没干了", 4, "CL1=V", "CR1=A" },   // negation before, particle after
        { "衣服还没干", 4, "CL1=V", "CR1=P" },     // the text's end
        { "再重写一遍", 1, "CL1=V", "" },
        { "干，才对。", 0, "CL1=P", "CR1=P" },     // the start, then punctuation
        { "一种水果", 1, "CL1=N", "" },            // a Chinese numeral
        { "差3分钟", 0, "CL1=P", "CR1=N" },        // a digit
        { "慢慢地走", 3, "CL1=S", "CR1=P" },       // structural particle
        { "背ok", 0, "CL1=P", "" },                // Latin letters have no class
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u32string text = decodeUtf8(c.text);
        const auto ex = model.explain(text, segment(data, text), c.index);
        ASSERT_FALSE(ex.features.empty());
        const auto left = classFeatures(ex.features, "CL1=");
        const auto right = classFeatures(ex.features, "CR1=");
        EXPECT_EQ(left, *c.left ? std::vector<std::string> { c.left } : std::vector<std::string> {});
        EXPECT_EQ(right, *c.right ? std::vector<std::string> { c.right } : std::vector<std::string> {});
    }
}

} // namespace
