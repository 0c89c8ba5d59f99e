// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ToneSandhi.h"

#include "frontend/ContextRules.h"

#include <algorithm>
#include <utility>

namespace tavimar::frontend {

namespace {

bool isNumeral(char32_t c)
{
    return inClass(CharClassName::Numeral, c);
}

// 千 before 米, 克, 瓦 ... is part of a unit (一千米 is one kilometre), not a numeral.
bool isUnitPrefix(std::u32string_view text, size_t k)
{
    static constexpr std::u32string_view kUnits = U"米克瓦卡赫";
    return text[k] == U'千' && k + 1 < text.size()
        && kUnits.find(text[k + 1]) != std::u32string_view::npos;
}

int toneOf(const std::string& syllable)
{
    if (syllable.empty())
        return 0;
    const char t = syllable.back();
    return t >= '1' && t <= '5' ? t - '0' : 0;
}

// For each position, the first and last position of the run of numerals holding it, with
// 点 counted when numerals stand on both of its sides; {i, i} outside any run.
std::vector<std::pair<size_t, size_t>> numeralRuns(std::u32string_view text)
{
    const size_t n = text.size();
    auto inRun = [&](size_t k) {
        if (isNumeral(text[k]))
            return !isUnitPrefix(text, k);
        return text[k] == U'点' && k > 0 && k + 1 < n && isNumeral(text[k - 1])
            && isNumeral(text[k + 1]);
    };
    std::vector<std::pair<size_t, size_t>> runs(n);
    size_t i = 0;
    while (i < n) {
        if (!inRun(i)) {
            runs[i] = { i, i };
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < n && inRun(j + 1))
            ++j;
        for (size_t k = i; k <= j; ++k)
            runs[k] = { i, j };
        i = j + 1;
    }
    return runs;
}

bool startsWith(std::u32string_view text, size_t at, std::u32string_view prefix)
{
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

bool isOneOf(char32_t c, std::u32string_view set)
{
    return set.find(c) != std::u32string_view::npos;
}

size_t wordIndexAt(const std::vector<WordSpan>& words, size_t i)
{
    auto it = std::upper_bound(words.begin(), words.end(), i,
        [](size_t pos, const WordSpan& w) { return pos < w.end; });
    return static_cast<size_t>(it - words.begin());
}

std::string readYi(std::u32string_view text, const std::vector<WordSpan>& words,
    const std::vector<std::string>& readings, std::pair<size_t, size_t> run, size_t i)
{
    const size_t n = text.size();
    const bool hasNext = i + 1 < n && !readings[i + 1].empty();
    const char32_t prev = i > 0 ? text[i - 1] : 0;
    const char32_t next = i + 1 < n ? text[i + 1] : 0;
    if (!hasNext || prev == U'第')
        return "yi1";
    const auto [first, last] = run;
    // Inside a number (一百, 一万二千, digits read one by one) 一 keeps its tone; so does
    // a score (一比一, 二比一).
    if (last > first)
        return "yi1";
    if (next == U'比' && i + 2 < n && isNumeral(text[i + 2]))
        return "yi1";
    if (prev == U'比' && i >= 2 && isNumeral(text[i - 2]))
        return "yi1";
    if ((next == U'月' || next == U'日' || next == U'号')
        && (i == 0 || isNumeral(prev) || prev == U'年' || prev == U'月' || readings[i - 1].empty()))
        return "yi1";
    // A number used as a label keeps its tone: 一号, 一楼, 一年级, 一等奖, 一路公交车.
    if (next == U'号' || next == U'楼' || startsWith(text, i + 1, U"年级")
        || (next == U'等' && i + 2 < n && isOneOf(text[i + 2], U"奖座品功"))
        || (next == U'路' && (startsWith(text, i + 2, U"公交") || startsWith(text, i + 2, U"车")
            || startsWith(text, i + 2, U"汽车") || startsWith(text, i + 2, U"电车")
            || startsWith(text, i + 2, U"巴士"))))
        return "yi1";
    const size_t w = wordIndexAt(words, i);
    if (w < words.size() && words[w].end - words[w].start > 1 && words[w].end == i + 1)
        return "yi1";
    if (i > 0 && prev == next && !readings[i - 1].empty())
        return "yi5";
    const int tone = toneOf(readings[i + 1]);
    return tone == 4 || tone == 5 ? "yi2" : "yi4";
}

} // namespace

void applyToneChanges(std::u32string_view text, const std::vector<WordSpan>& words,
    Readings& out)
{
    if (out.size() != text.size())
        return;
    const std::vector<std::string>& readings = out.syllables();
    std::vector<std::string> changed = readings;
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string& r = readings[i];
        if (text[i] == U'一' && (r == "yi1" || r == "yi2" || r == "yi4")) {
            if (runs.empty())
                runs = numeralRuns(text);
            changed[i] = readYi(text, words, readings, runs[i], i);
        } else if (text[i] == U'不' && (r == "bu2" || r == "bu4")) {
            const bool beforeFourth = i + 1 < text.size() && toneOf(readings[i + 1]) == 4;
            changed[i] = beforeFourth ? "bu2" : "bu4";
        }
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (changed[i] != readings[i]) {
            const std::string detail = out.tracing() ? "from " + readings[i] : std::string();
            out.set(i, changed[i], ReadingSource::ToneChange, detail);
        }
    }
}

} // namespace tavimar::frontend
