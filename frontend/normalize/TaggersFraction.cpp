// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers joined by slashes: fractions (3/4), a month and a day (12/1), or numbers with the
// slashes left standing (1/2/3); fractions written as one character (½, 2¾); powers (2^10).
#include "frontend/normalize/Taggers.h"

namespace tavimar::frontend::norm {

std::optional<Tagged> tagFraction(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)) || s.at(s.digitsEnd(i)) != U'/')
        return std::nullopt;
    const auto g = s.groups(i, U"/", nullptr, 3);
    if (g.size() < 2)
        return std::nullopt;
    if (g.size() == 2) {
        const Group &a = g[0], &b = g[1];
        // Two parts: each up to four digits. Only a single-digit numerator may be 0, and the
        // denominator may not start with 0. The chain must not continue into a decimal, and it
        // must not follow a '/', which keeps the tail of a longer slash chain out.
        const bool ok = a.len() <= 4 && b.len() <= 4 && (a.len() == 1 || s.at(a.b) != U'0') && s.at(b.b) != U'0'
            && !(s.at(b.e) == U'.' && isDigit(s.at(b.e + 1))) && !(i > 0 && s.at(i - 1) == U'/');
        if (!ok)
            return std::nullopt;
        // "12/1", "5/3": a numerator above its denominator makes a month and a day.
        const unsigned num = s.value(a), den = s.value(b);
        // "12/1" and "5/3" become dates. "3/4" has num < den, so it becomes a Fraction, said 四分之三.
        if (num > den && num <= 12 && den <= 31 && a.len() <= 2 && b.len() <= 2) {
            Date d = makeDate({}, s.ascii(a), s.ascii(b));
            // dayUnit is cleared when 日 or 号 follows.
            d.dayUnit = s.at(b.e) != U'日' && s.at(b.e) != U'号';
            return numberTagged({ d }, b.e);
        }
        return numberTagged({ Fraction { s.ascii(a), s.ascii(b) } }, b.e);
    }
    // Three or more parts become Plain amounts with each slash kept as written.
    Tagged t;
    size_t p = i;
    while (true) {
        const size_t e = s.digitsEnd(p);
        t.tokens.push_back(makeAmount({ s.ascii(p, e), {}, Said::Plain }));
        if (s.at(e) != U'/' || !isDigit(s.at(e + 1))) {
            t.end = t.numberEnd = e;
            return t;
        }
        t.tokens.push_back(Word { Text(1, s.original(e)) });
        p = e + 1;
    }
}

namespace {

// A single fraction character with its numerator and denominator as digit strings.
struct VulgarFraction {
    char32_t c;
    const char* numerator;
    const char* denominator;
};

// Unicode vulgar fraction code points, each paired with its numerator and denominator.
constexpr VulgarFraction kVulgarFractions[] = {
    { 0xBD, "1", "2" }, { 0x2153, "1", "3" }, { 0x2154, "2", "3" }, { 0xBC, "1", "4" }, { 0xBE, "3", "4" },
    { 0x2155, "1", "5" }, { 0x2156, "2", "5" }, { 0x2157, "3", "5" }, { 0x2158, "4", "5" },
    { 0x2159, "1", "6" }, { 0x215A, "5", "6" }, { 0x2150, "1", "7" }, { 0x215B, "1", "8" },
    { 0x215C, "3", "8" }, { 0x215D, "5", "8" }, { 0x215E, "7", "8" }, { 0x2151, "1", "9" },
    { 0x2152, "1", "10" },
};

// A linear search that returns a pointer into the static table, or nullptr.
const VulgarFraction* vulgarFraction(char32_t c)
{
    for (const VulgarFraction& v : kVulgarFractions)
        if (v.c == c)
            return &v;
    return nullptr;
}

} // namespace

bool isVulgarFraction(char32_t c) { return vulgarFraction(c) != nullptr; }

// ½ → 二分之一; 2½ → 二又二分之一.
std::optional<Tagged> tagVulgarFraction(const Scanner& s, size_t i)
{
    Tokens tokens;
    size_t p = i;
    // A leading digit run must be directly followed by a fraction character. "2¾" gives a Plain 2,
    // 又, then 3 over 4.
    if (isDigit(s.at(i))) {
        p = s.digitsEnd(i);
        if (!vulgarFraction(s.at(p)))
            return std::nullopt;
        tokens.push_back(makeAmount({ s.ascii(i, p), {}, Said::Plain }));
        tokens.push_back(Word { U"又" });
    }
    // Without leading digits p is still i, so the character at i must itself be a fraction.
    const VulgarFraction* v = vulgarFraction(s.at(p));
    if (!v)
        return std::nullopt;
    tokens.push_back(Fraction { v->numerator, v->denominator });
    return numberTagged(std::move(tokens), p + 1);
}

// 2^10 → 二的十次方.
std::optional<Tagged> tagPower(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)))
        return std::nullopt;
    const size_t e = s.digitsEnd(i);
    if (s.at(e) != U'^' || !isDigit(s.at(e + 1)))
        return std::nullopt;
    const size_t f = s.digitsEnd(e + 1);
    // Rejected when the exponent is followed by '.', or when the base is glued to a letter or
    // digit before it.
    if (s.at(f) == U'.' || (i > 0 && isAlnum(s.at(i - 1))))
        return std::nullopt;
    Amount base = makeAmount({ s.ascii(i, e), {}, Said::Plain });
    Amount exponent = makeAmount({ s.ascii(e + 1, f), {}, Said::Plain });
    base.number.label = exponent.number.label = true; // 一的十次方: numbers, not counts
    Tagged t = numberTagged({ base, Word { U"的" }, exponent, Word { U"次方" } }, f);
    arithmetic(s, t);
    return t;
}

} // namespace tavimar::frontend::norm
