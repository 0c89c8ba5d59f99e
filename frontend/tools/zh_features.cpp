// Prints the polyphone model's context features as the run time computes them, so that the
// trainer's features can be checked against them (frontend/gen/evaluate.py --features-tool).
// Usage: zh_features ZH_DIR < lines of "index<TAB>text"; prints the features of text[index]
// (index in characters, after traditional characters are simplified), tab-separated, one
// line per input line.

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
        std::fprintf(stderr, "usage: zh_features ZH_DIR < index<TAB>text lines\n");
        return 2;
    }
    ReadingData data;
    std::string error;
    if (!data.open(std::string(argv[1]) + "/reader.bin", &error)) {
        std::fprintf(stderr, "zh_features: %s\n", error.c_str());
        return 1;
    }
    PolyphoneModel model(data);
    model.prepare();
    std::string line;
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
