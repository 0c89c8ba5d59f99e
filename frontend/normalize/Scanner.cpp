// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/normalize/Scanner.h"

#include <algorithm>

namespace tavimar::frontend::norm {

using namespace words;

// Builds a folded copy of the text once and answers questions the taggers ask about a position in
// it: digit runs, digit groups joined by a separator, currencies, units, signs, measure words, and
// words standing before or after a spot. Every query reads the folded copy through at(), which
// returns 0 past the end, so lookahead needs no bounds checks; only original() reads the unfolded
// text. Full-width ASCII forms fold by subtracting 0xFEE0, so full-width '５' (0xFF15) becomes '5'
// (0x35).
char32_t fold(char32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    if (c == 0x3000)
        return U' ';
    if (c == 0x301C || c == 0xFF5E)
        return U'~';
    if (c == 0xFE63)
        return U'-';
    return c;
}

Scanner::Scanner(View text) : m_orig(text), m_n(text.size())
{
    m_f.resize(m_n);
    for (size_t k = 0; k < m_n; ++k)
        m_f[k] = fold(text[k]);
}

size_t Scanner::digitsEnd(size_t p) const
{
    while (p < m_n && isDigit(m_f[p]))
        ++p;
    return p;
}

std::string Scanner::ascii(size_t b, size_t e) const
{
    std::string s;
    // Only digits are kept and everything else in the range is skipped, so "1,234" gives "1234".
    s.reserve(e - b);
    for (size_t k = b; k < e; ++k)
        if (isDigit(m_f[k]))
            s.push_back(static_cast<char>(m_f[k]));
    return s;
}

// At most six digits are read, so a longer group is cut to its first six; the group is taken to
// hold only digits.
unsigned Scanner::value(const Group& g) const
{
    unsigned v = 0;
    for (size_t k = g.b; k < g.e && k < g.b + 6; ++k)
        v = v * 10 + (m_f[k] - U'0');
    return v;
}

bool Scanner::precededBy(size_t p, std::span<const View> words) const
{
    // Up to three blanks, tabs, colons, 是 or 为 are stepped over before the words are matched, so
    // "比分：" still counts before a number.
    for (int skipped = 0; p > 0 && skipped < 3; ++skipped) {
        const char32_t c = m_f[p - 1];
        if (c != U' ' && c != U':' && c != U'是' && c != U'为' && c != U'\t')
            break;
        --p;
    }
    for (View w : words)
        if (endsWith(p, w) && (p == w.size() || !isLetter(w.front()) || !isLetter(m_f[p - w.size() - 1])))
            return true;
    return false;
}

bool Scanner::followedBy(size_t p, std::span<const View> words) const
{
    if (at(p) == U' ')
        ++p;
    for (View w : words)
        if (startsWith(p, w))
            return true;
    return false;
}

Groups Scanner::groups(size_t i, View seps, char32_t* sepUsed, size_t max) const
{
    Groups g;
    size_t p = i;
    char32_t sep = 0;
    // The cap keeps the fixed array of kMax groups from overflowing.
    max = std::min(max, Groups::kMax);
    while (g.size() < max) {
        const size_t e = digitsEnd(p);
        if (e == p)
            break;
        g.items[g.n++] = { p, e };
        const char32_t c = at(e);
        // A separator must have a digit after it and match the first one used. With "1.2-3" and
        // '.' as the separator, the dash stops the run at two groups.
        if (!isDigit(at(e + 1)) || seps.find(c) == View::npos || (sep && c != sep))
            break;
        sep = c;
        p = e + 1;
    }
    if (sepUsed)
        *sepUsed = sep;
    return g;
}

const Currency* Scanner::currencyAt(size_t p) const
{
    // A cheap check on the first character comes before the table is scanned.
    if (kCurrencyFirst.find(at(p)) == View::npos)
        return nullptr;
    for (const auto& c : kCurrencies) {
        if (!startsWith(p, c.written))
            continue;
        size_t q = p + c.written.size();
        if (at(q) == U' ')
            ++q;
        // A currency counts only when a digit follows it, optionally after one blank.
        if (isDigit(at(q)))
            return &c;
    }
    return nullptr;
}

const Unit* Scanner::unitAt(size_t p, const std::string& intDigits, bool latinBefore) const
{
    const char32_t first = at(p);
    if (!isLetter(first) && first != U'°' && first != U'μ' && first != U'℃' && first != U'℉'
        && !(first >= 0x3380 && first <= 0x33FF))
        return nullptr;
    const Unit* best = nullptr;
    for (const auto& u : kUnits) {
        // The longest written form that matches wins; on a tie the earlier entry stays.
        if (!startsWith(p, u.written) || (best && best->written.size() >= u.written.size()))
            continue;
        const char32_t next = at(p + u.written.size());
        const char32_t last = u.written.back();
        // A unit must not run into a following letter, and one ending in a digit must not run into
        // a digit.
        if (isLetter(next) || (isDigit(last) && isDigit(next)))
            continue;
        if (isLetter(last) && (next == U'²' || next == U'³'))
            continue;
        // "1990s" is a decade; "5s" five seconds.
        if (u.written == U"s" && intDigits.size() > 3)
            continue;
        // "iPhone 6s", "Model 3L": a lone letter after a Latin word belongs to the name.
        if (u.written.size() == 1 && isLetter(last) && latinBefore)
            continue;
        // "5g网络" is the network generation, not grams.
        if (u.written == U"g" && intDigits.size() == 1 && kNetworkWords.find(next) != View::npos)
            continue;
        best = &u;
    }
    return best;
}

bool Scanner::latinWordBefore(size_t p) const
{
    if (p > 0 && m_f[p - 1] == U' ')
        --p;
    return p > 0 && isLetter(m_f[p - 1]);
}

bool Scanner::signStartsNumber(size_t i) const
{
    const char32_t c = m_f[i];
    // This accepts '-', U+2212, '+' and '±'.
    if (c != U'-' && c != 0x2212 && c != U'+' && c != 0xB1)
        return false;
    if (!isDigit(at(i + 1)) && !currencyAt(i + 1))
        return false;
    // A sign glued to a letter, digit, '+' or '.' is not read as one. In "3-5" the dash follows 3.
    if (i > 0 && (isAlnum(m_f[i - 1]) || m_f[i - 1] == U'+' || m_f[i - 1] == U'.'))
        return false;
    return true;
}

bool Scanner::temperatureFollows(size_t p) const
{
    for (View w : kTemperatureWords)
        if (startsWith(p, w))
            return true;
    return false;
}

bool Scanner::measureTakesLiang(size_t p) const
{
    // In "2至3个" the check looks past the second number and its decimal part to the measure word.
    if ((at(p) == U'至' || at(p) == U'到') && isDigit(at(p + 1))) {
        p = digitsEnd(p + 1);
        if (at(p) == U'.' && isDigit(at(p + 1)))
            p = digitsEnd(p + 1);
    }
    // 2点5 is a decimal said aloud (二点五); 2点15分 is a clock time (两点十五分).
    if (at(p) == U'点' && isDigit(at(p + 1))) {
        const char32_t after = at(digitsEnd(p + 1));
        return after == U'分' || after == U'刻';
    }
    for (const auto& m : kMeasureWords)
        if (startsWith(p, m.word))
            return m.liang;
    return false;
}

bool Scanner::measureWordAt(size_t p) const
{
    for (const auto& m : kMeasureWords)
        if (startsWith(p, m.word))
            return true;
    return false;
}

bool Scanner::quantityFollows(size_t p) const
{
    if (at(p) == U'.' && isDigit(at(p + 1)))
        return true;
    // A comma counts only if the original had an ASCII comma; a full-width one folds to the same
    // character but is left out.
    if (at(p) == U',' && m_orig[p] == U',' && isDigit(at(p + 1)))
        return true;
    // With empty digits, the decade and network-generation exceptions in unitAt never skip "s" or
    // "g".
    return kQuantityAfter.find(at(p)) != View::npos || (unitAt(p, {}) != nullptr);
}

} // namespace tavimar::frontend::norm
