// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/normalize/AmountParser.h"

#include "frontend/NumberReading.h"

namespace tavimar::frontend::norm {

using namespace words;

namespace {

bool yearBefore(const Scanner& s, const Quantity& q)
{
    const size_t d = q.intDigits.size();
    if (d > 4 || (d > 1 && q.intDigits[0] == '0' && d != 2))
        return false;
    if (s.precededBy(q.start, kEraWords))
        return true;
    const size_t after = q.end + 1;
    if (d == 4) {
        if (q.intDigits[0] != '1' && q.intDigits[0] != '2')
            return false;
        const bool round = q.intDigits.compare(1, 3, "000") == 0;
        return !(round && s.followedBy(after, kDurationAfterYears));
    }
    // "97年6月", "649年七月", "938年春": a year before a month or a season.
    const size_t m = s.digitsEnd(after);
    if ((m > after && m - after <= 2 && s.at(m) == U'月') || View(U"春夏秋冬").find(s.at(after)) != View::npos)
        return true;
    if (View(U"正一二三四五六七八九十腊").find(s.at(after)) != View::npos
        && (s.at(after + 1) == U'月' || s.at(after + 2) == U'月'))
        return true;
    if (d != 3 || s.followedBy(after, kDurationAfterYears) || s.at(after) == U'后')
        return false;
    // "（674年）" after a reign year; otherwise a three-digit span of years is mostly round.
    return s.bracketBefore(q.start) || q.intDigits[2] != '0';
}

// "5.1劳动节", "3.15晚会": a day named by month and day, said without 点.
bool festivalAfter(const Scanner& s, const Quantity& q)
{
    if (q.sign != Amount::Sign::None || !q.currency.empty() || q.grouped || q.fracDigits.empty()
        || q.fracDigits.size() > 2 || q.intDigits.size() > 2 || !q.percent.empty() || !q.unit.empty())
        return false;
    const int month = std::stoi(q.intDigits);
    if (month < 1 || month > 12 || q.fracDigits[0] == '0')
        return false;
    if (s.startsWith(q.end, U"晚会"))
        return true;
    for (size_t k = q.end + 1; k < q.end + 4 && isHan(s.at(k - 1)); ++k)
        if (s.at(k) == U'节')
            return true;
    return false;
}

// One or two capital letters standing alone, then a blank, before p.
bool capitalsAndBlankBefore(const Scanner& s, size_t p)
{
    if (p < 2 || s.at(p - 1) != U' ')
        return false;
    size_t b = p - 1;
    while (b > 0 && s.at(b - 1) >= U'A' && s.at(b - 1) <= U'Z')
        --b;
    const size_t letters = p - 1 - b;
    return letters >= 1 && letters <= 2 && (b == 0 || !isAlnum(s.at(b - 1)));
}

// A plain number that names a year, a room, a code or a generation rather than a quantity.
void decidePlainInteger(const Scanner& s, Quantity& q)
{
    const size_t n = q.intDigits.size();
    const bool era = q.intDigits[0] == '1' || q.intDigits[0] == '2';
    if (s.at(q.end) == U'年' && yearBefore(s, q))
        q.year = true;
    // "2015版", "2020款", "2022届": editions, models and classes named by their year.
    if (n == 4 && (s.startsWith(q.start, U"19") || s.startsWith(q.start, U"20")) && s.followedBy(q.end, kYearNamed))
        q.year = true;
    // "(1991)": a year standing alone in brackets.
    if (n == 4 && (s.startsWith(q.start, U"1") || s.startsWith(q.start, U"20")) && s.bracketBefore(q.start)
        && s.bracketAt(q.end))
        q.year = true;
    // "2019至2020年": a year range joined by a word.
    if ((s.at(q.end) == U'至' || s.at(q.end) == U'到') && n == 4 && era && s.digitsEnd(q.end + 1) == q.end + 5
        && s.at(q.end + 5) == U'年')
        q.year = true;
    // "06月09日", "08时": a leading zero in a date or an hour is not said; "05分" keeps it.
    if (n == 2 && q.intDigits[0] == '0' && View(U"月日号时点").find(s.at(q.end)) != View::npos)
        q.digitsMode = false;
    // "90后", "8090后": people named by the decade of their birth.
    const bool decades = n == 2 || (n == 4 && q.intDigits[1] == '0' && q.intDigits[3] == '0');
    if (decades && s.at(q.end) == U'后')
        q.digitsMode = true;
    // Rooms, lines and trains: 302室, 1201房间, 1461次列车, 会议室301.
    if (n >= 3 && s.followedBy(q.end, kCodeSuffixes))
        q.digitsMode = true;
    // "CA 1234", "G 1234": a flight or a train named by its line's letters and a number.
    if (n >= 3 && capitalsAndBlankBefore(s, q.start) && !isLetter(s.at(q.end)))
        q.digitsMode = true;
    // After a room's name the number names the room unless it counts something: 会议室301开会,
    // but 会议室300平方米, 宿舍120间.
    if (n >= 3 && n <= 5 && q.intDigits[0] != '0' && s.precededBy(q.start, kRoomBefore)
        && (!isHan(s.at(q.end)) || kRoomFollowers.find(s.at(q.end)) != View::npos
            || !(s.quantityFollows(q.end) || s.measureWordAt(q.end))))
        q.digitsMode = true;
}

} // namespace

std::optional<Quantity> parseQuantity(const Scanner& s, size_t p, bool allowSign)
{
    Quantity q;
    q.start = p;
    const char32_t c = s.at(p);
    if (allowSign && (c == U'-' || c == 0x2212)) {
        q.sign = Amount::Sign::Minus;
        ++p;
    } else if (allowSign && c == U'+') {
        q.sign = Amount::Sign::Plus;
        ++p;
    } else if (allowSign && c == 0xB1) {
        q.sign = Amount::Sign::PlusMinus;
        ++p;
    }
    if (const Currency* cur = s.currencyAt(p)) {
        q.currency = cur->said;
        p += cur->written.size();
        if (s.at(p) == U' ')
            ++p;
    }
    if (!isDigit(s.at(p)))
        return std::nullopt;
    const size_t b = p;
    p = s.digitsEnd(p);
    size_t intEnd = p;
    if (p - b <= 3) {
        size_t r = p;
        while (s.at(r) == U',' && s.original(r) == U',' && isDigit(s.at(r + 1)) && s.digitsEnd(r + 1) == r + 4)
            r += 4;
        if (r != p) {
            q.grouped = true;
            intEnd = p = r;
        }
    }
    q.intDigits = s.ascii(b, intEnd);
    if (s.at(p) == U'.' && isDigit(s.at(p + 1))) {
        const size_t e = s.digitsEnd(p + 1);
        q.fracDigits = s.ascii(p + 1, e);
        p = e;
    }
    if (!q.currency.empty())
        for (int k = 0; k < 3 && View(U"万亿千百").find(s.at(p)) != View::npos && s.at(p); ++k)
            q.scale.push_back(s.at(p++));

    size_t t = p;
    if (s.at(t) == U' ')
        ++t;
    if (s.at(t) == U'%' || s.at(t) == U'‰' || s.at(t) == U'‱') {
        q.percent = s.at(t) == U'%' ? U"百分之" : s.at(t) == U'‰' ? U"千分之" : U"万分之";
        p = t + 1;
    } else if (const Unit* u = s.unitAt(t, q.intDigits, s.latinWordBefore(q.start));
               u && (t == p || u->written.size() > 1)) {
        q.unit = u->said.empty() ? Text(u->written) : Text(u->said);
        q.unitLiang = u->liang;
        q.temperature = u->temperature;
        p = t + u->written.size();
        if (s.at(p) == U'/') {
            if (const Unit* per = s.unitAt(p + 1, {}); per && !per->said.empty()) {
                q.unit += U"每";
                q.unit += per->said;
                p += 1 + per->written.size();
            }
        }
    }
    if (q.unit.empty() && q.percent.empty() && s.at(p) == U'#' && !isDigit(s.at(p + 1))) {
        q.unit.push_back(U'号'); // 3#楼
        ++p;
    }
    if (q.unit.empty() && q.percent.empty())
        q.temperature = s.temperatureFollows(p);
    q.end = p;
    return q;
}

bool plainInteger(const Quantity& q)
{
    return q.sign == Amount::Sign::None && q.currency.empty() && !q.grouped && q.fracDigits.empty()
        && q.percent.empty() && q.unit.empty();
}

void decide(const Scanner& s, Quantity& q)
{
    size_t sig = 0;
    while (sig + 1 < q.intDigits.size() && q.intDigits[sig] == '0')
        ++sig;
    if (q.intDigits.size() - sig > kMaxCardinalDigits)
        q.digitsMode = true;
    if (q.intDigits.size() > 1 && q.intDigits[0] == '0' && !q.grouped && q.currency.empty() && q.unit.empty()
        && q.percent.empty())
        q.digitsMode = true;
    q.ordinal = q.start > 0 && s.at(q.start - 1) == U'第';
    // Money drops the zeros at the end of its fraction: ¥1,024.00, 58.50元.
    if ((!q.currency.empty() || s.followedBy(q.end, kMoneyWords)) && q.percent.empty() && q.unit.empty()) {
        while (!q.fracDigits.empty() && q.fracDigits.back() == '0')
            q.fracDigits.pop_back();
    }
    if (q.festival = festivalAfter(s, q); q.festival)
        return;
    if (plainInteger(q)) {
        decidePlainInteger(s, q);
        q.label = s.followedBy(q.end, kLabelWords);
    }
    q.counted = q.sign == Amount::Sign::None && q.percent.empty() && !q.ordinal
        && (q.unitLiang || !q.currency.empty() || (q.unit.empty() && s.measureTakesLiang(q.end)));
}

bool yearSpan(const Scanner& s, const Quantity& q1, const Quantity& q2)
{
    if (!plainInteger(q1) || !plainInteger(q2) || q1.intDigits[0] == '0')
        return false;
    const size_t d1 = q1.intDigits.size(), d2 = q2.intDigits.size();
    const bool named = s.at(q2.end) == U'年' || s.followedBy(q2.end, kYearNamed);
    if (d1 == 2 && d2 == 2)
        return s.startsWith(q2.end, U"赛季");
    if (d1 < 3 || d1 > 4 || (d2 != 2 && d2 != d1))
        return false;
    const int a = std::stoi(q1.intDigits);
    const int b = d2 == 2 ? a - a % 100 + std::stoi(q2.intDigits) : std::stoi(q2.intDigits);
    if (a >= b || b >= 2100)
        return false;
    const bool thisEra = d1 == 4 && a >= 1900;
    if (named && (thisEra || d2 == 2))
        return true;
    const bool bracketed = s.bracketBefore(q1.start) && s.bracketAt(q2.end);
    if (bracketed && b - a <= 120)
        return true;
    return thisEra && d2 == 4 && b - a <= 10 && !s.quantityFollows(q2.end);
}

Token quantityToken(const Quantity& q, bool withCurrency)
{
    if (q.festival)
        return makeDate({}, q.intDigits, q.fracDigits, Date::Style::NamedByNumber);
    if (q.year && plainInteger(q))
        return makeYear(q.intDigits);
    Amount a;
    a.sign = q.sign;
    a.temperature = q.temperature;
    a.percent = q.percent;
    a.number.intDigits = q.intDigits;
    a.number.fracDigits = q.fracDigits;
    a.number.label = q.label;
    if (q.year || q.digitsMode)
        a.number.said = Said::Digits;
    else if (q.counted)
        a.number.said = Said::Counted;
    else if (q.ordinal || !q.percent.empty())
        a.number.said = Said::Plain;
    a.scale = q.scale;
    a.unit = q.unit;
    if (withCurrency)
        a.currency = q.currency;
    return a;
}

} // namespace tavimar::frontend::norm
