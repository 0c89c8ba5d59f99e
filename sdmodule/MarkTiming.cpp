// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdmodule/MarkTiming.h"

#include "text/Han.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavimar::sdmodule {

namespace {

// Below this a 10 ms frame counts as silent (about -50 dB).
constexpr int kSilenceLevel = 100;
// A pause this near the estimate takes the mark.
constexpr int kSnapMs = 150;
constexpr int kFrameMs = 10;

bool isPause(char32_t c)
{
    switch (c) {
    case U',': case U'.': case U';': case U':': case U'!': case U'?': case U'\n':
    case U'，': case U'。': case U'；': case U'：': case U'！': case U'？': case U'、': case U'…':
        return true;
    default:
        return false;
    }
}

bool isLatinLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

int peak(std::span<const int16_t> frame)
{
    int loudest = 0;
    for (const int16_t s : frame)
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    return loudest;
}

} // namespace

double spokenWeight(std::string_view text)
{
    double weight = 0;
    size_t letters = 0;
    const auto endWord = [&] {
        if (letters > 0)
            weight += std::max(1.0, std::ceil(static_cast<double>(letters) / 3.0));
        letters = 0;
    };
    tavimar::text::forEachValidCodePoint(text, [&](char32_t c, std::string_view) {
        if (isLatinLetter(c)) {
            ++letters;
            return;
        }
        endWord();
        if (tavimar::text::isHan(c) || (c >= U'0' && c <= U'9'))
            weight += 1;
        else if (isPause(c))
            weight += 0.8;
        else if (c > U' ' && c != 0x3000)
            weight += 0.5; // a symbol read as a word, or joined to a number
    });
    endWord();
    return weight;
}

size_t markSample(std::span<const int16_t> audio, double share, int sampleRate)
{
    const size_t frame = static_cast<size_t>(sampleRate / 1000 * kFrameMs);
    if (audio.empty() || frame == 0)
        return 0;
    share = std::clamp(share, 0.0, 1.0);
    // The sounding part: from the first to the last frame above the silence level.
    const size_t frames = (audio.size() + frame - 1) / frame;
    const auto loud = [&](size_t f) {
        return peak(audio.subspan(f * frame, std::min(frame, audio.size() - f * frame))) >= kSilenceLevel;
    };
    size_t first = 0;
    while (first < frames && !loud(first))
        ++first;
    if (first == frames)
        return static_cast<size_t>(static_cast<double>(audio.size()) * share);
    size_t last = frames - 1;
    while (last > first && !loud(last))
        --last;
    const double span = static_cast<double>((last + 1 - first) * frame);
    const size_t estimate = std::min(audio.size(), first * frame + static_cast<size_t>(span * share));

    // The nearest run of silent frames within reach: the mark goes to its middle.
    const size_t reach = static_cast<size_t>(kSnapMs / kFrameMs);
    const size_t at = estimate / frame;
    for (size_t distance = 0; distance <= reach; ++distance) {
        for (const int direction : {-1, 1}) {
            if (distance == 0 && direction > 0)
                continue;
            const long f = static_cast<long>(at) + direction * static_cast<long>(distance);
            if (f <= static_cast<long>(first) || f >= static_cast<long>(last))
                continue;
            if (loud(static_cast<size_t>(f)))
                continue;
            size_t from = static_cast<size_t>(f);
            size_t to = from;
            while (from > first && !loud(from - 1))
                --from;
            while (to < last && !loud(to + 1))
                ++to;
            return std::min(audio.size(), (from + to + 1) * frame / 2);
        }
    }
    return estimate;
}

} // namespace tavimar::sdmodule
