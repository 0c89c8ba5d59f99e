// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/normalize/Verbalizer.h"

#include "frontend/NumberReading.h"

namespace tavimar::frontend::norm {

namespace {

// Minutes and seconds keep a spoken 零 below ten: 8:05 -> 八点零五分.
Text sixty(unsigned v)
{
    // 8:05 gives 零 followed by 五. 30 is returned as readCardinal gives it.
    const Text said = readCardinal(std::to_string(v));
    return v < 10 ? U"零" + said : said;
}

// A visitor with one overload per Token alternative, each appending to the borrowed out.
struct Speaker {
    Text& out;

    void operator()(const Amount& a) const
    {
        // The sign comes first, with 零下 or 零上 only for temperatures. Then come the percent prefix,
        // the number, scale, unit and currency, in that order.
        switch (a.sign) {
        case Amount::Sign::None:
            break;
        case Amount::Sign::Minus:
            out += a.temperature ? U"零下" : U"负";
            break;
        case Amount::Sign::Plus:
            out += a.temperature ? U"零上" : U"正";
            break;
        case Amount::Sign::PlusMinus:
            out += U"正负";
            break;
        }
        out += a.percent;
        out += speak(a.number);
        out += a.scale;
        out += a.unit;
        out += a.currency;
    }

    void operator()(const Date& d) const
    {
        // The named styles return early and never add 年, 月 or 日. NamedByNumber reads the month as
        // a number and the day digit by digit.
        switch (d.style) {
        case Date::Style::NamedByNumber:
            out += readCardinal(d.month);
            out += readDigits(d.day);
            return;
        case Date::Style::NamedByDigits:
            out += readDigits(d.month);
            out += readDigits(d.day);
            return;
        case Date::Style::Written:
            break;
        }
        // Written dates say each non-empty field, the year digit by digit, adding its unit unless
        // the tagger cleared the flag.
        if (!d.year.empty()) {
            out += readDigits(d.year);
            if (d.yearUnit)
                out += U"年";
        }
        if (!d.month.empty()) {
            out += readCardinal(d.month);
            if (d.monthUnit)
                out += U"月";
        }
        if (!d.day.empty()) {
            out += readCardinal(d.day);
            if (d.dayUnit)
                out += U"日";
        }
    }

    void operator()(const Time& t) const
    {
        out += t.halfDay;
        // An hour of 2 is 两. Minutes are said whenever minute or second is nonzero, so 8:00 is 八点
        // alone and 8:00:05 says its minutes too.
        out += t.hour == 2 ? Text(U"两") : readCardinal(std::to_string(t.hour));
        out += U"点";
        if (t.minute || t.second) {
            out += sixty(t.minute);
            out += U"分";
        }
        if (t.second) {
            out += sixty(t.second);
            out += U"秒";
        }
    }

    void operator()(const Fraction& f) const
    {
        // The denominator is said before the numerator: 3/4 becomes 四分之三.
        out += readCardinal(f.denominator);
        out += U"分之";
        out += readCardinal(f.numerator);
    }

    void operator()(const Code& c) const { out += readDigits(c.digits); }

    void operator()(const Ordinal& o) const
    {
        out += U"第";
        out += speak(o.number);
    }

    void operator()(const Word& w) const { out += w.text; }
};

// A quantity's 一 changes tone before what it counts (一个, 一米); a number that names
// something does not (一号, 一点整, 一三八).
bool keepsTone(const Token& t)
{
    // An Amount keeps its 一 only as a label or when read by digits. A Word never keeps it. Date,
    // Time, Fraction, Code and Ordinal always do.
    if (const Amount* a = std::get_if<Amount>(&t))
        return a->number.label || a->number.said == Said::Digits;
    return !std::holds_alternative<Word>(t);
}

} // namespace

Text speak(const Number& n)
{
    // Quantity and Counted pass true to readDecimal and Plain passes false, the split that Said
    // ties to 两 versus 二. Counted differs only for a lone integer 2, which becomes 两.
    switch (n.said) {
    case Said::Digits: {
        Text out = readDigits(n.intDigits);
        if (!n.fracDigits.empty()) {
            out += U"点";
            out += readDigits(n.fracDigits);
        }
        return out;
    }
    case Said::Counted:
        if (n.intDigits == "2" && n.fracDigits.empty())
            return U"两";
        return readDecimal(n.intDigits, n.fracDigits, true);
    case Said::Quantity:
        return readDecimal(n.intDigits, n.fracDigits, true);
    case Said::Plain:
        break;
    }
    return readDecimal(n.intDigits, n.fracDigits, false);
}

void speak(const Token& token, Text& out) { std::visit(Speaker { out }, token); }

void speak(const Tokens& tokens, Text& out, std::vector<size_t>* levelOnes)
{
    for (const Token& t : tokens) {
        // from is taken before each token, so each recorded index is an absolute offset into out,
        // including any text out held before the call.
        const size_t from = out.size();
        speak(t, out);
        if (levelOnes && keepsTone(t))
            for (size_t k = from; k < out.size(); ++k)
                if (out[k] == U'一')
                    levelOnes->push_back(k);
    }
}

} // namespace tavimar::frontend::norm
