// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Reading.h"
#include "frontend/Segmenter.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// A person's name found in running text: where its surname and given name are, and how sure
// the finder is (the sum of the weights of the cues it saw).
struct FoundName {
    size_t surname = 0;   // index of the surname's first character
    size_t surnameLength = 0;
    size_t givenLength = 0; // 0 when only the surname is written (曾经理, 曾某)
    double score = 0;
};

// Finds the names of people in running text (a surname such as 曾
// zeng1, 单 shan4, 尉迟 yu4 chi2 …), from what people write around names: a call (请曾晓梅到),
// a title (单经理, 解主任), a form field (姓名：曾晓梅), a list (王芳、曾志强), a verb of saying
// in news, 曾某 and 曾姓男子; and from how likely the characters after the surname are in a
// given name. A surname that starts an ordinary word (曾经, 单位, 解决) is left alone unless a
// title follows it at once. The tables are data: frontend/data/names.
std::vector<FoundName> findNames(std::u32string_view text, const std::vector<WordSpan>& words);

// Gives each surname found by findNames its reading as a surname, and each polyphone of its
// given name the reading naming custom gives it (source Name, the name as the detail).
void applyNames(std::u32string_view text, const std::vector<WordSpan>& words, Readings& readings);

} // namespace tavimar::frontend
