// SPDX-License-Identifier: GPL-3.0-or-later
// The case tables (cases/everyday_cases.tsv, cases/name_cases.tsv) read through the whole
// front end: one test per row, named after its line.

#include "frontend/FrontEnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using tavimar::frontend::FrontEnd;

namespace {

struct Case {
    int line = 0;
    std::string input;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.input;
}

std::vector<Case> loadCases(const char* path)
{
    std::vector<Case> cases;
    std::ifstream in(path);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        const size_t tab = text.find('\t');
        // A malformed row still becomes a case, and fails with its line.
        cases.push_back({ line, text.substr(0, tab),
            tab == std::string::npos ? "<no tab in row>" : text.substr(tab + 1) });
    }
    return cases;
}

const FrontEnd* frontEnd()
{
    static const std::unique_ptr<FrontEnd> loaded = [] {
        std::string error;
        auto f = FrontEnd::load(TAVIMAR_ZH_DIR, &error);
        if (!f)
            ADD_FAILURE() << error;
        return f;
    }();
    return loaded.get();
}

// The reading with the pause marks , . ? ! taken off the syllables.
std::string withoutPauses(const std::string& reading)
{
    std::istringstream in(reading);
    std::string out;
    for (std::string w; in >> w;) {
        while (!w.empty() && std::string(",.?!").find(w.back()) != std::string::npos)
            w.pop_back();
        if (!w.empty())
            out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

class EverydayCase : public testing::TestWithParam<Case> { };

TEST_P(EverydayCase, ReadsAsExpected)
{
    const Case& c = GetParam();
    ASSERT_NE(frontEnd(), nullptr);
    EXPECT_EQ(withoutPauses(frontEnd()->toPinyin(c.input)), c.expected)
        << "input: " << c.input << " (case table line " << c.line << ")";
}

TEST(EverydayCases, TablesAreThere)
{
    EXPECT_FALSE(loadCases(TAVIMAR_EVERYDAY_CASES).empty()) << TAVIMAR_EVERYDAY_CASES;
    EXPECT_FALSE(loadCases(TAVIMAR_NAME_CASES).empty()) << TAVIMAR_NAME_CASES;
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return "line" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(Table, EverydayCase, testing::ValuesIn(loadCases(TAVIMAR_EVERYDAY_CASES)), caseName);
INSTANTIATE_TEST_SUITE_P(Names, EverydayCase, testing::ValuesIn(loadCases(TAVIMAR_NAME_CASES)), caseName);

} // namespace
