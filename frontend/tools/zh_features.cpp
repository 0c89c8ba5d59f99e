// SPDX-License-Identifier: GPL-3.0-or-later
// The run time's view of text, for the trainer and the evaluation (frontend/gen):
//   zh_features normalize < lines      each line normalised as the front end does before it
//                                      reads (the trainer learns from what the model will see)
//   zh_features ZH_DIR < "index<TAB>text" lines
//                                      what the polyphone model weighs for text[index] (index
//                                      in characters; traditional characters are simplified
//                                      first), one line per input line, tab-separated:
//                                        character, forced, untrained, dictionary reading,
//                                        the model's reading, the reading after the context
//                                        rules, the id of the rule that set it ("-" for
//                                        none), the candidates ("syllable" or
//                                        "syllable:shared,shared" separated by spaces),
//                                        then the context features
//                                      ("-" for no reading; an empty line when text[index] is
//                                      not a Han character). The trainer learns from these
//                                      features only, so they are defined in one place.

#include "frontend/ContextRules.h"
#include "frontend/Normalizer.h"
#include "frontend/PolyphoneModel.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/Utf8.h"
#include "frontend/names/NameFinder.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace tavimar::frontend;

namespace {

std::string line(const ReadingData& data, const PolyphoneModel& model, std::u32string text, size_t index)
{
    for (char32_t& c : text)
        if (c >= 0x3400)
            if (const char32_t s = data.simplified(c))
                c = s;
    if (index >= text.size() || !isHan(text[index]))
        return {};
    const std::vector<WordSpan> words = segment(data, text);
    const PolyphoneModel::Example ex = model.explain(text, words, index);
    auto name = [&data](uint16_t id) { return id == PolyphoneModel::kNone ? std::string("-") : data.syllable(id); };
    const std::vector<uint16_t> ids = model.read(text, words);
    Readings readings(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (ids[i] != PolyphoneModel::kNone)
            readings.set(i, data.syllable(ids[i]), ReadingSource::Model);
    applyContextRules(text, words, readings);
    applyNames(text, words, readings);
    const RuleMatch rule = matchRule(text, wordEdges(text.size(), words), index);

    std::string out;
    appendUtf8(out, text[index]);
    out += '\t' + name(ex.forced) + '\t' + name(ex.untrained) + '\t' + name(ex.dict) + '\t'
        + name(ids[index]) + '\t' + (readings[index].empty() ? "-" : readings[index]) + '\t'
        + (rule.id.empty() || readings[index].empty() ? std::string("-") : std::string(rule.id)) + '\t';
    for (size_t c = 0; c < ex.candidates.size(); ++c) {
        if (c > 0)
            out += ' ';
        out += data.syllable(ex.candidates[c]);
        for (size_t g = 0; g < ex.shared[c].size(); ++g)
            out += (g == 0 ? ":" : ",") + ex.shared[c][g];
    }
    for (const std::string& f : ex.features)
        out += '\t' + f;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zh_features normalize|ZH_DIR < lines\n");
        return 2;
    }
    std::string input;
    if (std::string_view(argv[1]) == "normalize") {
        while (std::getline(std::cin, input))
            std::cout << encodeUtf8(normalize(decodeUtf8(input))) << '\n';
        return 0;
    }
    ReadingData data;
    std::string error;
    if (!data.open(std::string(argv[1]) + "/reader.bin", &error)) {
        std::fprintf(stderr, "zh_features: %s\n", error.c_str());
        return 1;
    }
    PolyphoneModel model(data);
    model.prepare();
    while (std::getline(std::cin, input)) {
        const size_t tab = input.find('\t');
        if (tab == std::string::npos) {
            std::cout << '\n';
            continue;
        }
        std::u32string text = decodeUtf8(std::string_view(input).substr(tab + 1));
        // Tabs and line breaks would break the output's fields.
        for (char32_t& c : text)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        std::cout << line(data, model, std::move(text), std::strtoul(input.c_str(), nullptr, 10)) << '\n';
    }
    return 0;
}
