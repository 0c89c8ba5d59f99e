// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a tagger finds in the text: typed tokens with the parsed fields, before anything is
// said. Verbalizer.cpp is the one place that turns them into Han characters.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavimar::frontend::norm {

using Text = std::u32string;
using View = std::u32string_view;

// How the digits of a number are said.
enum class Said {
    Quantity, // as a quantity; a leading 2 before 千, 万, 亿 is 两 (2000 -> 两千)
    Counted, // as Quantity, and a lone 2 before a measure word is 两 (2个, 2点)
    Plain, // as a number with 二 throughout: percentages, ordinals, labels (第2, 百分之二千)
    Digits, // one character per digit: years, rooms, codes (2019 -> 二零一九)
};

struct Number {
    std::string intDigits; // ASCII digits
    std::string fracDigits;
    Said said = Said::Quantity;
    bool label = false; // names something (1号, 1楼, 1单元): its 一 keeps the first tone
};

// Cardinal, decimal, money, measure and percent: a number with what is written around it.
struct Amount {
    enum class Sign { None, Minus, Plus, PlusMinus };
    Sign sign = Sign::None;
    bool temperature = false; // the sign is said 零下 / 零上
    View percent; // 百分之, 千分之, 万分之
    Number number;
    Text scale; // 万, 亿 ... written after a sum of money
    Text unit; // said after the number
    View currency; // said after the number and the unit
};

inline Amount makeAmount(Number n)
{
    Amount a;
    a.number = std::move(n);
    return a;
}

// A calendar day or a part of one. Empty fields are not said; a field's unit (年, 月, 日)
// is said unless the text writes it itself.
struct Date {
    std::string year; // digit by digit
    std::string month;
    std::string day;
    bool yearUnit = true;
    bool monthUnit = true;
    bool dayUnit = true;
    // A day named by its numbers: 5.1 -> 五一, 9·11 -> 九一一 (month as a number, or digits).
    enum class Style { Written, NamedByNumber, NamedByDigits };
    Style style = Style::Written;
};

inline Date makeDate(std::string year, std::string month, std::string day, Date::Style style = Date::Style::Written)
{
    Date d;
    d.year = std::move(year);
    d.month = std::move(month);
    d.day = std::move(day);
    d.style = style;
    return d;
}

// A year whose 年 the text writes itself, or that names an edition (2020款).
inline Date makeYear(std::string year)
{
    Date d = makeDate(std::move(year), {}, {});
    d.yearUnit = false;
    return d;
}

// A clock time; halfDay (上午, 下午 ...) is said before it.
struct Time {
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    View halfDay;
};

// numerator over denominator: 3/4 -> 四分之三.
struct Fraction {
    std::string numerator;
    std::string denominator;
};

// Telephone numbers and codes: digit by digit.
struct Code {
    std::string digits;
};

// 第 and a number said with 二 (No.5 -> 第五).
struct Ordinal {
    Number number;
};

// Text said as written: a connective (到, 比, 加 ...), a separator kept, a Latin word.
struct Word {
    Text text;
};

using Token = std::variant<Amount, Date, Time, Fraction, Code, Ordinal, Word>;
using Tokens = std::vector<Token>;

} // namespace tavimar::frontend::norm
