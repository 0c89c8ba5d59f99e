// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/Segmenter.h"

#include "frontend/ReadingData.h"
#include "frontend/Utf8.h"

#include <cmath>
#include <string>

namespace tavimar::frontend {

namespace {

void segmentRun(const ReadingData& data, std::u32string_view run, size_t base,
    std::vector<WordSpan>& out)
{
    const size_t n = run.size();
    std::string utf8;
    std::vector<size_t> offset(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        offset[i] = utf8.size();
        appendUtf8(utf8, run[i]);
    }
    offset[n] = utf8.size();

    const double logTotal = data.logTotal();
    const size_t maxLen = data.maxWordLength();
    std::vector<double> score(n + 1, 0.0);
    std::vector<size_t> next(n + 1, n);
    for (size_t i = n; i-- > 0;) {
        bool have = false;
        double best = 0;
        size_t bestEnd = i + 1;
        for (size_t j = i; j < n && j < i + maxLen; ++j) {
            const std::string_view piece(utf8.data() + offset[i], offset[j + 1] - offset[i]);
            const auto word = data.word(piece);
            double freq = 0;
            if (!word || word->frequency == 0) {
                if (j > i && !word)
                    break;
                if (j > i)
                    continue;
                freq = 1;
            } else {
                freq = word->frequency;
            }
            const double s = std::log(freq) - logTotal + score[j + 1];
            if (!have || s > best) {
                have = true;
                best = s;
                bestEnd = j + 1;
            }
        }
        score[i] = best;
        next[i] = bestEnd;
    }
    for (size_t i = 0; i < n; i = next[i])
        out.push_back({base + i, base + next[i]});
}

} // namespace

std::vector<WordSpan> segment(const ReadingData& data, std::u32string_view text)
{
    std::vector<WordSpan> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!isHan(text[i])) {
            out.push_back({i, i + 1});
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && isHan(text[j]))
            ++j;
        segmentRun(data, text.substr(i, j - i), i, out);
        i = j;
    }
    return out;
}

} // namespace tavimar::frontend
