// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes through the whole front end (decoding, normalisation,
// segmentation, readings, tone changes) with the generated data; and, when the input holds a
// NUL, what comes before it as a user's readings file over the rest, with fixed spans placed
// by the text's first bytes (anywhere, even inside a character or over each other).
#include "frontend/FrontEnd.h"
#include "frontend/UserReadings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tavimar::frontend;
    static const std::unique_ptr<FrontEnd> frontEnd = [] {
        std::string error;
        auto f = FrontEnd::load(TAVIMAR_ZH_DIR, &error);
        if (!f)
            std::abort();
        return f;
    }();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    frontEnd->toPinyin(input);

    const size_t nul = input.find('\0');
    if (nul == std::string_view::npos)
        return 0;
    const auto user = UserReadings::parse(input.substr(0, nul));
    const std::string_view text = input.substr(nul + 1);
    ReadingRequest request;
    request.user = &user.readings;
    const std::string syllables(input.substr(0, std::min<size_t>(nul, 64)));
    for (size_t i = 0; i + 1 < std::min<size_t>(text.size(), 6); i += 2) {
        const size_t begin = static_cast<unsigned char>(text[i]) * text.size() / 256;
        const size_t end = begin + static_cast<unsigned char>(text[i + 1]) % 16;
        request.fixed.push_back({begin, end, syllables});
    }
    const auto result = frontEnd->toPinyin(text, request);
    for (const auto& unfitted : result.unfitted) {
        if (unfitted.index >= request.fixed.size())
            std::abort();
    }
    return 0;
}
