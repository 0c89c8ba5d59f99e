// SPDX-License-Identifier: GPL-3.0-or-later
// Telephone numbers and codes, read digit by digit: 13812345678, (010)12345678, 400-800-1234,
// 192.168.1.1, 3-2-1-5.
#include "frontend/normalize/Taggers.h"

namespace tavimar::frontend::norm {

using namespace words;

namespace {

// Three or more digit runs joined by sep, from i: each run becomes part(digits), each
// separator between runs separator(its character).
template <typename Part, typename Separator>
std::optional<Tagged> tagJoinedParts(const Scanner& s, size_t i, char32_t sep, Part part, Separator separator)
{
    // The separator set is zero-terminated and holds only sep, in the same shape as the U"- "
    // literals passed to groups elsewhere.
    const char32_t seps[] = { sep, 0 };
    // Needs a digit at i, sep right after the first run and at least three groups, so "1.2" or
    // "3-2" is rejected here.
    if (!isDigit(s.at(i)) || s.at(s.digitsEnd(i)) != sep || s.groups(i, seps, nullptr, 3).size() < 3)
        return std::nullopt;
    Tagged t;
    size_t p = i;
    // Each pass emits one run. The loop stops at the first run not followed by sep and a digit.
    // For "10.0.0.1." that gives four parts with three separators between them, and the trailing
    // dot stays outside the match.
    while (true) {
        const size_t e = s.digitsEnd(p);
        t.tokens.push_back(part(s.ascii(p, e)));
        if (s.at(e) != sep || !isDigit(s.at(e + 1))) {
            t.end = t.numberEnd = e;
            return t;
        }
        // The separator callback gets the original character at e, not the folded one.
        t.tokens.push_back(separator(s.original(e)));
        p = e + 1;
    }
}

} // namespace

// "1.2.3.4", an address or a version: every part digit by digit, joined by 点.
std::optional<Tagged> tagDottedCode(const Scanner& s, size_t i)
{
    return tagJoinedParts(
        s, i, U'.', [](std::string d) -> Token { return Code { std::move(d) }; },
        [](char32_t) -> Token { return Word { U"点" }; });
}

namespace {

// "拨打110或者120": a number listed right after a number that is called is called too.
bool listedAfterCalledNumber(const Scanner& s, size_t i)
{
    // lastNumberEnd is compared against npos, meaning no earlier number. The gap from it to i must
    // be one or two characters.
    const size_t last = s.lastNumberEnd;
    if (last == Text::npos || last >= i || i - last > 2)
        return false;
    const View between = s.folded().substr(last, i - last);
    // In "拨打110或者120", last is the end of "110", i is the "1" of "120", and between is "或者".
    if (between != U"或" && between != U"或者" && between != U"和" && between != U"、" && between != U"及")
        return false;
    // Walks back over the earlier number's digits to find its start. b < last confirms that the
    // earlier number ended in digits. The code-word test is then applied to that start, not to i.
    size_t b = last;
    while (b > 0 && isDigit(s.at(b - 1)))
        --b;
    return b < last && s.precededBy(b, kCodeWords);
}

} // namespace

// A bare number or a +-prefixed one, in digit groups split by hyphens or spaces, is judged a
// telephone number by its shape or by the words before it. It is then said group by group, with
// any leading + said as 加.
std::optional<Tagged> tagTelephone(const Scanner& s, size_t i)
{
    const bool plus = s.at(i) == U'+';
    // A + counts only when signStartsNumber accepts it. Otherwise a plus sign alone fails here.
    if (!isDigit(s.at(i)) && !(plus && s.signStartsNumber(i)))
        return std::nullopt;
    const size_t p = plus ? i + 1 : i;
    char32_t sep = 0;
    // sep receives the separator the groups were split by.
    auto g = s.groups(p, U"- ", &sep, 6);
    if (g.empty())
        return std::nullopt;
    const bool context = s.precededBy(i, kCodeWords) || listedAfterCalledNumber(s, i);
    size_t total = 0;
    for (const auto& x : g)
        total += x.len();
    bool phone = false;
    // Space-separated groups stay joined only with a +, calling context, or the mobile layout 1xx
    // xxxx xxxx, and only with at least 7 digits in all. Otherwise only the first group is kept
    // and judged below. Example: "138 1234 5678" is 3-4-4 and starts with 1, so it stays joined.
    if (sep == U' ') {
        const bool mobile = g.size() == 3 && g[0].len() == 3 && s.at(g[0].b) == U'1' && g[1].len() == 4
            && g[2].len() == 4;
        if (!(plus || context || mobile) || total < 7)
            g.resize(1), total = g[0].len(), sep = 0;
        else
            phone = true;
    }
    // Example for k ≥ 3: "400-800-1234" is 3-3-4, total 10, so it is a phone. For k == 2:
    // "010-12345678" passes as a 0-led 3–4 digit area code before at least 5 digits. For one
    // group: "13812345678" passes as 11 digits, 1 then 3–9.
    if (!phone) {
        const size_t k = g.size();
        const Group& a = g[0];
        if (plus)
            phone = total >= 7;
        else if (k >= 3)
            phone = total >= 7 && g[0].len() >= 2 && g[1].len() >= 2;
        else if (k == 2)
            phone = (s.at(a.b) == U'0' && a.len() >= 3 && a.len() <= 4 && g[1].len() >= 5)
                || (a.len() == 3 && (s.startsWith(a.b, U"400") || s.startsWith(a.b, U"800")) && g[1].len() >= 6)
                || (context && total >= 5) || total >= 11;
        else
            phone = (context && a.len() >= 3)
                || (a.len() == 11 && s.at(a.b) == U'1' && s.at(a.b + 1) >= U'3' && s.at(a.b + 1) <= U'9');
    }
    // A lone group followed by a quantity is treated as a count, not a number to dial.
    if (!phone || (g.size() == 1 && s.quantityFollows(g[0].e)))
        return std::nullopt;
    Tagged t;
    if (plus)
        t.tokens.push_back(Word { U"加" });
    // Each group becomes its own Code. The hyphens and spaces themselves are not said.
    for (const auto& x : g)
        t.tokens.push_back(Code { s.ascii(x) });
    t.end = g.back().e;
    // A number written with its country code does not start a range.
    if (!plus)
        t.numberEnd = t.end;
    return t;
}

// "(010)12345678", "(0755) 1234-5678": a telephone number with its area code in brackets.
std::optional<Tagged> tagAreaCode(const Scanner& s, size_t i)
{
    if (s.at(i) != U'(' || !isDigit(s.at(i + 1)))
        return std::nullopt;
    const size_t e = s.digitsEnd(i + 1);
    // The bracketed code must start with 0, have 3 or 4 digits and close directly with ')'.
    // "(010)" passes; "(10)" and "(01234)" fail.
    if (s.at(i + 1) != U'0' || e - (i + 1) < 3 || e - (i + 1) > 4 || s.at(e) != U')')
        return std::nullopt;
    size_t p = e + 1;
    // Only one space or hyphen is skipped after the closing bracket.
    if (s.at(p) == U' ' || s.at(p) == U'-')
        ++p;
    const auto g = s.groups(p, U"- ", nullptr, 3);
    size_t total = 0;
    for (const auto& x : g)
        total += x.len();
    // With no local digits, total is 0 and the function returns here, before g.back() is reached.
    if (total < 5)
        return std::nullopt;
    Tagged t;
    // The area code becomes its own Code, and the brackets are not said.
    t.tokens.push_back(Code { s.ascii(i + 1, e) });
    for (const auto& x : g)
        t.tokens.push_back(Code { s.ascii(x) });
    t.end = t.numberEnd = g.back().e;
    return t;
}

// Three or more hyphenated parts that are not a telephone number: a code. Short parts
// without a leading zero are said as numbers, the hyphen as written.
std::optional<Tagged> tagHyphenCode(const Scanner& s, size_t i)
{
    return tagJoinedParts(
        s, i, U'-',
        [](std::string d) -> Token {
            // Parts of three or more digits, or with a leading zero, stay digit by digit. For
            // "3-02-115", "3" is a Plain amount and "02" and "115" are codes. d is never empty,
            // because every run begins at a digit.
            if (d.size() > 2 || d[0] == '0')
                return Code { std::move(d) };
            return makeAmount({ std::move(d), {}, Said::Plain });
        },
        [](char32_t c) -> Token { return Word { Text(1, c) }; });
}

// The third parameter is unused. The whole digit run from i becomes a single Code.
std::optional<Tagged> tagAsDigits(const Scanner& s, size_t i, size_t)
{
    const size_t e = s.digitsEnd(i);
    return Tagged { { Code { s.ascii(i, e) } }, e, i };
}

std::optional<Tagged> tagAsTelephone(const Scanner& s, size_t i, size_t plainStart)
{
    size_t b = i;
    bool plus = false;
    // Backs over '+', '(' and spaces before i, but never past plainStart. Any '+' met turns into a
    // leading 加.
    while (b > plainStart && (s.at(b - 1) == U'+' || s.at(b - 1) == U'(' || s.at(b - 1) == U' ')) {
        --b;
        if (s.at(b) == U'+')
            plus = true;
    }
    Tagged t;
    t.start = b;
    if (plus)
        t.tokens.push_back(Word { U"加" });
    std::string d;
    size_t p = i;
    const size_t n = s.size();
    // Collects every digit into one string. A single character from "- .()" is skipped only when a
    // digit, '(' or space follows it. A closing ')' that ends the run is consumed. "+86 (10)
    // 1234-5678" gives 加 and one Code "861012345678".
    while (p < n) {
        const char32_t c = s.at(p);
        if (isDigit(c)) {
            d.push_back(static_cast<char>(c));
            ++p;
        } else if (View(U"- .()").find(c) != View::npos && p + 1 < n
            && (isDigit(s.at(p + 1)) || s.at(p + 1) == U'(' || s.at(p + 1) == U' ')) {
            ++p;
        } else {
            if (c == U')')
                ++p;
            break;
        }
    }
    t.tokens.push_back(Code { std::move(d) });
    t.end = p;
    return t;
}

} // namespace tavimar::frontend::norm
