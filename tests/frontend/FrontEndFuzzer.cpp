// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes through the whole front end (decoding, normalisation,
// segmentation, readings, tone changes) with the generated data.
#include "frontend/FrontEnd.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<tavimar::frontend::FrontEnd> frontEnd = [] {
        std::string error;
        auto f = tavimar::frontend::FrontEnd::load(TAVIMAR_ZH_DIR, &error);
        if (!f)
            std::abort();
        return f;
    }();
    frontEnd->toPinyin(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
