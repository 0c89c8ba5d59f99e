// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers joined by slashes: fractions (3/4), a month and a day (12/1), or numbers with the
// slashes left standing (1/2/3).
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
        const bool ok = a.len() <= 4 && b.len() <= 4 && (a.len() == 1 || s.at(a.b) != U'0') && s.at(b.b) != U'0'
            && !(s.at(b.e) == U'.' && isDigit(s.at(b.e + 1))) && !(i > 0 && s.at(i - 1) == U'/');
        if (!ok)
            return std::nullopt;
        // "12/1", "5/3": a numerator above its denominator makes a month and a day.
        const unsigned num = s.value(a), den = s.value(b);
        if (num > den && num <= 12 && den <= 31 && a.len() <= 2 && b.len() <= 2) {
            Date d = makeDate({}, s.ascii(a), s.ascii(b));
            d.dayUnit = s.at(b.e) != U'日' && s.at(b.e) != U'号';
            return numberTagged({ d }, b.e);
        }
        return numberTagged({ Fraction { s.ascii(a), s.ascii(b) } }, b.e);
    }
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

} // namespace tavimar::frontend::norm
