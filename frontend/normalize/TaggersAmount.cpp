// SPDX-License-Identifier: GPL-3.0-or-later
// Cardinals, decimals, money, measures and percentages, alone, as a range (3-5天, ¥100-200),
// as a score (比分2-1) or in a sum (1+1=2); and the dash that joins two of them. The number at
// a position is read once by one reader (AmountParser) and settled by what stands around
// it; each kind's tagger takes it only when it is of that kind.
#include "frontend/normalize/AmountParser.h"
#include "frontend/normalize/Taggers.h"

namespace tavimar::frontend::norm {

using namespace words;

namespace {

// "2019年-2020年", "3天-5天": a dash right after a number and its measure word joins a range.
bool followsNumberAndMeasure(const Scanner& s, size_t i)
{
    const size_t last = s.lastNumberEnd;
    if (last == Text::npos || i <= last || i - last > 2)
        return false;
    for (size_t k = last; k < i; ++k)
        if (!isHan(s.at(k)))
            return false;
    return true;
}

// "8:00-下午5:30": a dash between a number and a word that leads to another number.
bool numberThenWordThenNumber(const Scanner& s, size_t i)
{
    if (s.lastNumberEnd != i)
        return false;
    for (size_t k = i + 1; k < i + 4; ++k) {
        if (isDigit(s.at(k)))
            return k > i + 1;
        if (!isHan(s.at(k)))
            return false;
    }
    return false;
}

bool leadingZero(const Quantity& q) { return q.intDigits.size() > 1 && q.intDigits[0] == '0'; }

} // namespace

// 1+1=2, 1920×1080: operators between numbers are said.
void arithmetic(const Scanner& s, Tagged& t)
{
    size_t p = t.end;
    while (true) {
        size_t o = p;
        if (s.at(o) == U' ')
            ++o;
        const char32_t op = s.at(o);
        View word;
        if (op == U'+')
            word = U"加";
        else if (op == U'×' || op == U'*' || ((op == U'x' || op == U'X') && o == p))
            word = U"乘";
        else if (op == U'÷')
            word = U"除以";
        else if (op == U'=')
            word = U"等于";
        else
            break;
        size_t n = o + 1;
        if (s.at(n) == U' ')
            ++n;
        if (!isDigit(s.at(n)) && !(op == U'=' && (s.at(n) == U'-' || s.at(n) == 0x2212) && isDigit(s.at(n + 1))))
            break;
        auto q = parseQuantity(s, n, op == U'=');
        if (!q)
            break;
        decide(s, *q);
        t.tokens.push_back(Word { Text(word) });
        t.tokens.push_back(quantityToken(*q));
        p = q->end;
    }
    // Numbers in a sum are numbers, not counts: their 一 keeps its tone (一加一).
    if (p != t.end)
        for (Token& token : t.tokens)
            if (Amount* a = std::get_if<Amount>(&token); a && a->unit.empty() && a->percent.empty())
                a->number.label = true;
    t.end = t.numberEnd = p;
}

std::optional<Tagged> tagRangeDash(const Scanner& s, size_t i)
{
    if (!isRangeDash(s.at(i)))
        return std::nullopt;
    if ((isDigit(s.at(i + 1)) && followsNumberAndMeasure(s, i)) || numberThenWordThenNumber(s, i))
        return Tagged { { Word { U"到" } }, i + 1 };
    return std::nullopt;
}

namespace {

// The kinds of number read at one position; one tagger of the table takes each.
enum class AmountKind { DashCode, DashScore, Range, Money, Percent, Measure, Decimal, Cardinal };

struct AmountRead {
    Tagged tagged;
    AmountKind kind = AmountKind::Cardinal;
};

// The kind of a number standing alone, from what the text writes around it.
AmountKind kindOf(const Quantity& q)
{
    if (!q.currency.empty())
        return AmountKind::Money;
    if (!q.percent.empty())
        return AmountKind::Percent;
    if (!q.unit.empty() || q.temperature)
        return AmountKind::Measure;
    if (!q.fracDigits.empty())
        return AmountKind::Decimal;
    return AmountKind::Cardinal;
}

// Reads the number (or two joined by a dash) at i once, for whichever kind's tagger asks.
std::optional<AmountRead> readAmount(const Scanner& s, size_t i)
{
    const char32_t c = s.at(i);
    if (!isDigit(c) && !s.signStartsNumber(i) && !(s.currencyAt(i) && (i == 0 || !isLetter(s.at(i - 1)))))
        return std::nullopt;
    auto q1 = parseQuantity(s, i, true);
    // A sign or a currency with no number after it is said as written.
    if (!q1)
        return AmountRead { Tagged { { Word { Text(1, s.original(i)) } }, i + 1 }, AmountKind::Cardinal };
    const size_t p = q1->end;
    const char32_t dash = s.at(p);
    std::optional<Quantity> q2;
    if (isRangeDash(dash) && (isDigit(s.at(p + 1)) || s.currencyAt(p + 1) || dash != U'-')) {
        q2 = parseQuantity(s, p + 1, dash != U'-');
        if (q2 && isRangeDash(s.at(q2->end)) && isDigit(s.at(q2->end + 1)))
            q2.reset();
        const bool plain = q2 && dash == U'-' && plainInteger(*q1) && plainInteger(*q2);
        // "9600-0019": a leading zero makes a code, not a range.
        if (plain && (leadingZero(*q1) || leadingZero(*q2)))
            return AmountRead { numberTagged({ Code { q1->intDigits }, Word { U"-" }, Code { q2->intDigits } }, q2->end),
                AmountKind::DashCode };
        // "比分2-1", "以3-1获胜": a score.
        if (plain && isDigit(s.at(p + 1))
            && (s.precededBy(i, kScoreBefore) || s.followedBy(q2->end, kScoreAfter)
                || (s.endsWith(i, U"以") && !s.quantityFollows(q2->end)))) {
            decide(s, *q1);
            decide(s, *q2);
            q1->counted = q2->counted = false;
            return AmountRead { numberTagged({ quantityToken(*q1), Word { U"比" }, quantityToken(*q2) }, q2->end),
                AmountKind::DashScore };
        }
    }
    Tagged t;
    AmountKind kind = AmountKind::Range;
    if (q2) {
        if (q1->percent.empty() && !q2->percent.empty() && q1->unit.empty())
            q1->percent = q2->percent;
        if (q2->temperature && q1->unit.empty())
            q1->temperature = true;
        if (q2->currency.empty() && !q1->currency.empty()) {
            q2->currency = q1->currency;
            q2->scale.insert(0, q1->scale);
            q1->scale.clear();
        }
        decide(s, *q1);
        decide(s, *q2);
        if (q2->year && plainInteger(*q1) && q1->intDigits.size() == 4)
            q1->year = true;
        if (yearSpan(s, *q1, *q2))
            q1->year = q2->year = true;
        // The first number of a range is counted by the measure word after the second: 2-3个.
        q1->counted = q1->counted
            || (q1->fracDigits.empty() && q1->unit.empty() && q1->percent.empty()
            && q1->sign == Amount::Sign::None && !q1->ordinal
            && (q2->unitLiang || !q2->currency.empty() || (q2->unit.empty() && s.measureTakesLiang(q2->end))));
        t.tokens = { quantityToken(*q1, q1->currency != q2->currency), Word { U"到" }, quantityToken(*q2) };
        t.end = q2->end;
    } else {
        decide(s, *q1);
        t.tokens = { quantityToken(*q1) };
        t.end = q1->end;
        kind = kindOf(*q1);
    }
    arithmetic(s, t);
    return AmountRead { std::move(t), kind };
}

std::optional<Tagged> tagAmountOf(AmountKind kind, const Scanner& s, size_t i)
{
    auto read = readAmount(s, i);
    if (!read || read->kind != kind)
        return std::nullopt;
    return std::move(read->tagged);
}

} // namespace

std::optional<Tagged> tagDashCode(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::DashCode, s, i); }
std::optional<Tagged> tagDashScore(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::DashScore, s, i); }
std::optional<Tagged> tagRange(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::Range, s, i); }
std::optional<Tagged> tagMoney(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::Money, s, i); }
std::optional<Tagged> tagPercent(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::Percent, s, i); }
std::optional<Tagged> tagMeasure(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::Measure, s, i); }
std::optional<Tagged> tagDecimal(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::Decimal, s, i); }
std::optional<Tagged> tagCardinal(const Scanner& s, size_t i) { return tagAmountOf(AmountKind::Cardinal, s, i); }

// Circled numbers and Roman numerals: ①, Ⅳ.
std::optional<Tagged> tagListNumber(const Scanner& s, size_t i)
{
    const char32_t c = s.at(i);
    unsigned n = 0;
    if (c >= 0x2460 && c <= 0x2473)
        n = c - 0x2460 + 1;
    else if ((c >= 0x2160 && c <= 0x216B) || (c >= 0x2170 && c <= 0x217B))
        n = (c - 0x2160) % 16 + 1;
    else
        return std::nullopt;
    return Tagged { { makeAmount({ std::to_string(n), {}, Said::Plain }) }, i + 1 };
}

} // namespace tavimar::frontend::norm

namespace tavimar::frontend::norm {

// The number at i as a quantity whatever stands around it, with a minus sign before it.
std::optional<Tagged> tagAsCardinal(const Scanner& s, size_t i, size_t plainStart)
{
    size_t b = i;
    const bool minus = b > plainStart && (s.at(b - 1) == U'-' || s.at(b - 1) == 0x2212)
        && (b < 2 || !isAlnum(s.at(b - 2)));
    if (minus)
        --b;
    Amount a;
    a.sign = minus ? Amount::Sign::Minus : Amount::Sign::None;
    size_t p = i;
    while (isDigit(s.at(p)) || (s.at(p) == U',' && isDigit(s.at(p + 1)))) {
        if (isDigit(s.at(p)))
            a.number.intDigits.push_back(static_cast<char>(s.at(p)));
        ++p;
    }
    if (s.at(p) == U'.' && isDigit(s.at(p + 1)))
        for (++p; isDigit(s.at(p)); ++p)
            a.number.fracDigits.push_back(static_cast<char>(s.at(p)));
    return Tagged { { a }, p, b };
}

} // namespace tavimar::frontend::norm
