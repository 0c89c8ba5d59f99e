// SPDX-License-Identifier: GPL-3.0-or-later
// rule_check ZH_DIR [TEXT]: every example of the rules file against the rules alone, segmented as the
// front end segments it. A + example must be matched by its rule and read
// so by the rules; a - example must not be read so by the rules. Each failure is printed as one line naming the
// file and line, and the exit status is 1. With a text: its words
// and the rules that win in it.

#include "frontend/ContextRules.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/Utf8.h"

#include <cstdio>
#include <string>

using namespace tavimar::frontend;

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: rule_check ZH_DIR [TEXT]\n");
        return 2;
    }
    ReadingData data;
    std::string error;
    if (!data.open(std::string(argv[1]) + "/reader.bin", &error)) {
        std::fprintf(stderr, "rule_check: %s\n", error.c_str());
        return 1;
    }
    if (argc == 3) {
        // One text: its words and the rule that wins at each character.
        const std::u32string text = decodeUtf8(argv[2]);
        const std::vector<WordSpan> words = segment(data, text);
        for (const WordSpan& w : words)
            std::printf("%s/", encodeUtf8(std::u32string_view(text).substr(w.start, w.end - w.start)).c_str());
        std::printf("\n");
        const std::vector<bool> edges = wordEdges(text.size(), words);
        for (size_t i = 0; i < text.size(); ++i) {
            const RuleMatch m = matchRule(text, edges, i);
            if (!m.id.empty())
                std::printf("%zu %.*s %.*s\n", i, static_cast<int>(m.id.size()), m.id.data(),
                    static_cast<int>(m.reading.size()), m.reading.data());
        }
        return 0;
    }
    int failures = 0;
    for (const RuleExample& e : ruleExamples()) {
        const std::vector<WordSpan> words = segment(data, e.text);
        const RuleMatch m = matchRule(e.text, wordEdges(e.text.size(), words), e.index);
        std::string why;
        if (e.positive && m.id.empty())
            why = "no rule matches";
        else if (e.positive && m.reading != e.reading)
            why = "rule " + std::string(m.id) + " wins with " + std::string(m.reading);
        else if (e.positive && m.id != e.id && !ruleMatches(e.id, e.text, wordEdges(e.text.size(), words), e.index))
            why = "the rule does not match (" + std::string(m.id) + " reads it so)";
        else if (!e.positive && !m.id.empty() && m.reading == e.reading)
            why = "rule " + std::string(m.id) + " reads it so";
        if (!why.empty()) {
            std::fprintf(stderr, "frontend/data/rules/%s:%u: example of %.*s: %s: %s\n",
                std::string(rulesFile()).c_str(), e.line, static_cast<int>(e.id.size()), e.id.data(),
                encodeUtf8(e.text).c_str(), why.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
