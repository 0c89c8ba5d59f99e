// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "say/Document.h"

#include <string_view>
#include <vector>

namespace tavimar::say {

// Whether a line of plain text is a chapter heading: "第十二章 风雪", "第3回", "卷一",
// "Chapter 3", "CHAPTER IV. The Storm" — short, on a line of its own.
bool isChapterHeading(std::string_view line);

// Cuts a plain UTF-8 text into chapters at its heading lines; text before the first heading is
// a chapter without a title (left out when blank). A text without headings is one chapter.
std::vector<Chapter> findChapters(std::string_view utf8);

} // namespace tavimar::say
