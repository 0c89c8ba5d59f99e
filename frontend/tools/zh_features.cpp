// SPDX-License-Identifier: GPL-3.0-or-later
// The run time's view of text, for the trainer (frontend/gen):
//   zh_features normalize < lines      each line normalised as the front end does before it
//                                      reads (the trainer learns from what the model will see)
//   zh_features ZH_DIR < "index<TAB>text" lines
//                                      the polyphone model's context features of text[index]
//                                      (index in characters, after traditional characters are
//                                      simplified), tab-separated, one line per input line;
//                                      evaluate.py --features-tool checks the trainer's
//                                      against them

#include "frontend/Normalizer.h"
#include "frontend/PolyphoneModel.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace tavimar::frontend;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zh_features normalize|ZH_DIR < lines\n");
        return 2;
    }
    std::string line;
    if (std::string_view(argv[1]) == "normalize") {
        while (std::getline(std::cin, line))
            std::cout << encodeUtf8(normalize(decodeUtf8(line))) << '\n';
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
    while (std::getline(std::cin, line)) {
        const size_t tab = line.find('\t');
        std::string out;
        if (tab != std::string::npos) {
            std::u32string text = decodeUtf8(std::string_view(line).substr(tab + 1));
            for (char32_t& c : text)
                if (c >= 0x3400)
                    if (const char32_t s = data.simplified(c))
                        c = s;
            const size_t index = std::strtoul(line.c_str(), nullptr, 10);
            for (const std::string& f : model.featuresAt(text, segment(data, text), index))
                out += (out.empty() ? "" : "\t") + f;
        }
        std::cout << out << '\n';
    }
    return 0;
}
