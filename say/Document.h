// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace tavimar::say {

// A text to be read out, in UTF-8, as chapters.
struct Chapter {
    std::string title; // may be empty (text before the first heading)
    std::string text;
};

struct Document {
    std::string title;
    std::string author;
    std::vector<Chapter> chapters;
};

} // namespace tavimar::say
