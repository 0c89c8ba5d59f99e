// SPDX-License-Identifier: GPL-3.0-or-later
// Dates: 2031-06-09, 2031/6, 06-09, 9·11, 2016/17赛季; and a whole text read as a date.
#include "frontend/normalize/AmountParser.h"
#include "frontend/normalize/Taggers.h"

#include <vector>

namespace tavimar::frontend::norm {

namespace {

// The size check keeps stoi within two digits, and the empty check comes before stoi, which throws
// on an empty string.
bool isMonth(const std::string& d) { return !d.empty() && d.size() <= 2 && std::stoi(d) >= 1 && std::stoi(d) <= 12; }
bool isDay(const std::string& d) { return !d.empty() && d.size() <= 2 && std::stoi(d) >= 1 && std::stoi(d) <= 31; }
bool dayWritten(char32_t c) { return c == U'日' || c == U'号'; }

} // namespace

// "9·11", "5·12": a day named by month and day, said digit by digit.
std::optional<Tagged> tagNamedDay(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)))
        return std::nullopt;
    const size_t e = s.digitsEnd(i);
    const char32_t dot = s.at(e);
    // The join must be U+00B7 middle dot, U+2022 bullet or U+30FB katakana middle dot, with one or
    // two digits on each side.
    if ((dot != 0xB7 && dot != 0x2022 && dot != 0x30FB) || !isDigit(s.at(e + 1)) || e - i > 2)
        return std::nullopt;
    const size_t e2 = s.digitsEnd(e + 1);
    if (e2 - (e + 1) > 2)
        return std::nullopt;
    // NamedByDigits reads both fields digit by digit and adds no 月 or 日.
    Date d = makeDate({}, s.ascii(i, e), s.ascii(e + 1, e2), Date::Style::NamedByDigits);
    return numberTagged({ d }, e2);
}

// "2016/17赛季", "2007/2008学年": a season or a school year across two years.
std::optional<Tagged> tagYearSpan(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)))
        return std::nullopt;
    const size_t e = s.digitsEnd(i);
    // The first year must be exactly four digits, directly followed by '/'.
    if (s.at(e) != U'/' || e - i != 4)
        return std::nullopt;
    auto q1 = parseQuantity(s, i, false);
    auto q2 = parseQuantity(s, e + 1, false);
    // q1 must end exactly at the slash. A 年 after the second year, as in "2007/2008年", rejects the
    // span.
    if (!q1 || !q2 || q1->end != e || !yearSpan(s, *q1, *q2) || s.at(q2->end) == U'年')
        return std::nullopt;
    // makeYear clears yearUnit, so each year is said without 年, with 到 between them.
    return numberTagged({ makeYear(q1->intDigits), Word { U"到" },
                            makeYear(q2->intDigits) },
        q2->end);
}

std::optional<Tagged> tagDate(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)) || View(U"-/.").find(s.at(s.digitsEnd(i))) == View::npos)
        return std::nullopt;
    char32_t sep = 0;
    const auto g = s.groups(i, U"-/.", &sep, 4);
    auto month = [&](const Group& x) { return x.len() <= 2 && s.value(x) >= 1 && s.value(x) <= 12; };
    auto day = [&](const Group& x) { return x.len() <= 2 && s.value(x) >= 1 && s.value(x) <= 31; };
    // chainGoesOn is true when the last used group is followed by the same separator and a digit.
    // The date then sits inside a longer chain and is rejected.
    auto chainGoesOn = [&](const Group& last) { return s.at(last.e) == sep && isDigit(s.at(last.e + 1)); };
    // A full date needs a four-digit year, a month and a day. dayUnit is cleared when the text
    // writes 日 or 号 itself.
    if (g.size() >= 3 && g[0].len() == 4 && month(g[1]) && day(g[2]) && !chainGoesOn(g[2])) {
        Date d = makeDate(s.ascii(g[0]), s.ascii(g[1]), s.ascii(g[2]));
        d.dayUnit = !dayWritten(s.at(g[2].e));
        return numberTagged({ d }, g[2].e);
    }
    // A year and month needs a year starting 19 or 20 and no dot, and either a slash or a
    // two-digit month. "2031/6" and "2031-06" pass; "2031-6" and "2031.06" fail.
    if (g.size() == 2 && sep != U'.' && g[0].len() == 4 && g[1].len() <= 2 && month(g[1])
        && (s.startsWith(g[0].b, U"19") || s.startsWith(g[0].b, U"20")) && !chainGoesOn(g[1])
        && (sep == U'/' || g[1].len() == 2)) {
        Date d = makeDate(s.ascii(g[0]), s.ascii(g[1]), {});
        // A 月 written after the month suppresses the spoken one.
        d.monthUnit = s.at(g[1].e) != U'月';
        return numberTagged({ d }, g[1].e);
    }
    // "06-09": month and day, told from a range by the leading zero.
    if (g.size() == 2 && sep == U'-' && g[0].len() == 2 && g[1].len() == 2 && month(g[0]) && day(g[1])
        && (s.at(g[0].b) == U'0' || s.at(g[1].b) == U'0') && !chainGoesOn(g[1])) {
        Date d = makeDate({}, s.ascii(g[0]), s.ascii(g[1]));
        d.dayUnit = !dayWritten(s.at(g[1].e));
        return numberTagged({ d }, g[1].e);
    }
    return std::nullopt;
}

std::optional<Date> tagAsDate(View f)
{
    // Reads the whole view as one date, with surrounding spaces trimmed. Only digits and a single
    // kind of separator are allowed, and a separator may not follow an empty part.
    size_t b = 0, e = f.size();
    while (b < e && f[b] == U' ')
        ++b;
    while (e > b && f[e - 1] == U' ')
        --e;
    std::vector<std::string> parts(1);
    char32_t sep = 0;
    for (size_t k = b; k < e; ++k) {
        const char32_t c = f[k];
        if (isDigit(c))
            parts.back().push_back(static_cast<char>(c));
        else if ((c == U'-' || c == U'/' || c == U'.') && (!sep || c == sep) && !parts.back().empty())
            sep = c, parts.emplace_back();
        else
            return std::nullopt;
    }
    // Eight unbroken digits split 4-2-2, so "20310609" becomes 2031, 06, 09.
    if (parts.size() == 1 && parts[0].size() == 8)
        parts = { parts[0].substr(0, 4), parts[0].substr(4, 2), parts[0].substr(6, 2) };
    // An empty part from a trailing separator, or a part over four digits, rejects the text. This
    // also covers empty input.
    for (const auto& p : parts)
        if (p.empty() || p.size() > 4)
            return std::nullopt;
    // The order of tests is year-month-day, year-month, month-day, then a lone four-digit year.
    if (parts.size() == 3 && parts[0].size() == 4 && isMonth(parts[1]) && isDay(parts[2]))
        return makeDate(parts[0], parts[1], parts[2]);
    if (parts.size() == 2 && parts[0].size() == 4 && isMonth(parts[1]))
        return makeDate(parts[0], parts[1], {});
    if (parts.size() == 2 && isMonth(parts[0]) && isDay(parts[1]))
        return makeDate({}, parts[0], parts[1]);
    if (parts.size() == 1 && parts[0].size() == 4)
        return makeDate(parts[0], {}, {});
    return std::nullopt;
}

} // namespace tavimar::frontend::norm
