// SPDX-License-Identifier: GPL-3.0-or-later
// Every example of the rules file (data/rules/rules.txt), one test each, named after its
// line: against the rules alone, and through the whole front end.

#include "frontend/ContextRules.h"
#include "frontend/FrontEnd.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tavimar::frontend;

namespace {

struct Loaded {
    ReadingData data;
    std::unique_ptr<FrontEnd> frontEnd;
};

const Loaded& loaded()
{
    static const std::unique_ptr<Loaded> l = [] {
        auto out = std::make_unique<Loaded>();
        std::string error;
        if (!out->data.open(std::string(TAVIMAR_ZH_DIR) + "/reader.bin", &error))
            ADD_FAILURE() << error;
        out->frontEnd = FrontEnd::load(TAVIMAR_ZH_DIR, &error);
        if (!out->frontEnd)
            ADD_FAILURE() << error;
        return out;
    }();
    return *l;
}

class RulesFileExample : public testing::TestWithParam<tavimar::frontend::RuleExample> { };

std::string where(const tavimar::frontend::RuleExample& e)
{
    return std::string(rulesFile()) + ":" + std::to_string(e.line) + " " + std::string(e.id) + " "
        + (e.positive ? "+ " : "- ") + encodeUtf8(e.text);
}

TEST_P(RulesFileExample, HoldsAgainstTheRulesAlone)
{
    const auto& e = GetParam();
    const std::vector<WordSpan> words = segment(loaded().data, e.text);
    const std::vector<bool> edges = wordEdges(e.text.size(), words);
    const RuleMatch m = matchRule(e.text, edges, e.index);
    if (e.positive) {
        EXPECT_TRUE(ruleMatches(e.id, e.text, edges, e.index)) << where(e);
        EXPECT_EQ(m.reading, e.reading) << where(e) << " (won by " << m.id << ")";
    } else {
        EXPECT_NE(m.reading, e.reading) << where(e) << " (won by " << m.id << ")";
    }
}

TEST_P(RulesFileExample, HoldsThroughTheWholeFrontEnd)
{
    const auto& e = GetParam();
    ASSERT_NE(loaded().frontEnd, nullptr);
    const std::string text = encodeUtf8(e.text);
    const size_t offset = encodeUtf8(e.text.substr(0, e.index)).size();
    std::string reading;
    for (const auto& c : loaded().frontEnd->explain(text))
        if (c.inputStart == offset)
            reading = c.reading;
    if (e.positive)
        EXPECT_EQ(reading, e.reading) << where(e);
    else
        EXPECT_NE(reading, e.reading) << where(e);
}

std::string nameOf(const testing::TestParamInfo<tavimar::frontend::RuleExample>& info)
{
    return "line" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(RulesFile, RulesFileExample, testing::ValuesIn(ruleExamples()), nameOf);

} // namespace
