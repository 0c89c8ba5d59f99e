// SPDX-License-Identifier: GPL-3.0-or-later
// Clock times (9:30, 8:00-17:30, 3:00PM) and, where the words around say so or no clock
// reads it, scores and ratios (比分3:1, 16:9).
#include "frontend/normalize/Taggers.h"

namespace tavimar::frontend::norm {

using namespace words;

namespace {

std::optional<std::pair<Time, size_t>> clock(const Scanner& s, size_t i)
{
    const auto g = s.groups(i, U":", nullptr, 4);
    // Needs two or three colon groups: an hour of one or two digits, then exactly two-digit
    // minutes and seconds.
    if (g.size() < 2 || g.size() > 3 || g[0].len() > 2 || g[1].len() != 2)
        return std::nullopt;
    if (g.size() == 3 && g[2].len() != 2)
        return std::nullopt;
    // A trailing decimal, as in "3:30.5", is not a clock.
    if (s.at(g.back().e) == U'.' && isDigit(s.at(g.back().e + 1)))
        return std::nullopt;
    Time t { s.value(g[0]), s.value(g[1]), g.size() == 3 ? s.value(g[2]) : 0, {} };
    // 24 is accepted only as 24:00 or 24:00:00.
    if (t.hour > 24 || t.minute > 59 || t.second > 59 || (t.hour == 24 && (t.minute || t.second)))
        return std::nullopt;
    return std::make_pair(t, g.back().e);
}

std::optional<Tagged> tagTime(const Scanner& s, size_t i)
{
    auto first = clock(s, i);
    if (!first)
        return std::nullopt;
    Tagged t;
    t.tokens.push_back(first->first);
    size_t p = first->second;
    // A second clock after a range dash adds 到. If that clock fails, the dash is left outside the
    // match.
    if (isRangeDash(s.at(p)) && isDigit(s.at(p + 1))) {
        if (auto second = clock(s, p + 1)) {
            t.tokens.push_back(Word { U"到" });
            t.tokens.push_back(second->first);
            p = second->second;
        }
    }
    // "9:30 am", "3:00PM": the half of the day goes before the time in Chinese.
    const size_t q = s.at(p) == U' ' ? p + 1 : p;
    // One space may come before the half-day word, and no letter may follow it. halfDay is set on
    // the first time only.
    for (const auto& [written, half] : kHalfDays) {
        if (s.startsWith(q, written) && !isLetter(s.at(q + written.size()))) {
            std::get<Time>(t.tokens.front()).halfDay = half;
            p = q + written.size();
            break;
        }
    }
    t.end = t.numberEnd = p;
    return t;
}

// Every part a number, joined by 比.
Tagged ratio(const Scanner& s, size_t i)
{
    Tagged t;
    size_t p = i;
    while (true) {
        const size_t e = s.digitsEnd(p);
        size_t end = e;
        // Parts are Quantity amounts and may carry a decimal: "1.5:1" gives 1.5 比 1.
        Number n { s.ascii(p, e), {}, Said::Quantity };
        if (s.at(e) == U'.' && isDigit(s.at(e + 1))) {
            end = s.digitsEnd(e + 1);
            n.fracDigits = s.ascii(e + 1, end);
        }
        t.tokens.push_back(makeAmount(std::move(n)));
        if (s.at(end) != U':' || !isDigit(s.at(end + 1))) {
            t.end = t.numberEnd = end;
            return t;
        }
        t.tokens.push_back(Word { U"比" });
        p = end + 1;
    }
}

} // namespace

std::optional<Tagged> tagTimeOrRatio(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)))
        return std::nullopt;
    const size_t e = s.digitsEnd(i);
    if (s.at(e) != U':' || !isDigit(s.at(e + 1)))
        return std::nullopt;
    // groups is not empty here, since a digit was checked at i.
    const size_t chainEnd = s.groups(i, U":", nullptr, 4).back().e;
    const bool score = s.precededBy(i, kScoreBefore) || s.followedBy(chainEnd, kScoreAfter);
    // Score words force a ratio. Otherwise a clock reading is tried first, and anything clocks
    // reject, such as "16:9" or "25:3", falls back to a ratio.
    if (!score)
        if (auto t = tagTime(s, i))
            return t;
    return ratio(s, i);
}

} // namespace tavimar::frontend::norm
