// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/Utf8.h"
#include "frontend/normalize/Verbalizer.h"

#include <gtest/gtest.h>

using namespace tavimar::frontend;
using namespace tavimar::frontend::norm;

namespace {

std::string said(const Tokens& tokens)
{
    Text out;
    speak(tokens, out);
    return encodeUtf8(out);
}

Amount amount(std::string digits, Said how, std::string frac = {})
{
    return makeAmount(Number { std::move(digits), std::move(frac), how });
}

Time clock(unsigned h, unsigned m, unsigned s = 0) { return Time { h, m, s, {} }; }

// 两 or 二 is settled by how the tagger says the number is used, here and nowhere else.
TEST(Verbalizer, SaysTwoAsTheNumberIsUsed)
{
    struct Row {
        Tokens tokens;
        const char* said;
    };
    const Row rows[] = {
        { { amount("2", Said::Counted) }, "两" },
        { { amount("2", Said::Quantity) }, "二" },
        { { amount("2", Said::Counted, "5") }, "二点五" },
        { { amount("22", Said::Counted) }, "二十二" },
        { { amount("2000", Said::Quantity) }, "两千" },
        { { amount("20000", Said::Counted) }, "两万" },
        { { amount("2000", Said::Plain) }, "二千" },
        { { amount("2019", Said::Digits) }, "二零一九" },
        { { Ordinal { { "2", {}, Said::Plain } } }, "第二" },
        { { clock(2, 0) }, "两点" },
        { { clock(12, 2) }, "十二点零二分" },
        { { clock(2, 5, 9) }, "两点零五分零九秒" },
        { { makeDate("2002", "2", "22") }, "二零零二年二月二十二日" },
        { { Fraction { "2", "3" } }, "三分之二" },
        { { amount("2", Said::Counted), Word { U"到" }, amount("3", Said::Counted) }, "两到三" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(said(r.tokens), r.said);
}

TEST(Verbalizer, SaysTheFieldsOfAToken)
{
    Amount cold = amount("5", Said::Quantity);
    cold.sign = Amount::Sign::Minus;
    cold.temperature = true;
    cold.unit = U"摄氏度";
    Amount money = amount("3", Said::Counted, "5");
    money.scale = U"万";
    money.currency = U"美元";
    Amount share = amount("2000", Said::Plain);
    share.percent = U"百分之";
    Date written = makeDate("2031", "6", "9");
    written.dayUnit = false; // the text writes 号 itself
    Time evening = clock(8, 30);
    evening.halfDay = U"晚上";
    EXPECT_EQ(said({ cold }), "零下五摄氏度");
    EXPECT_EQ(said({ money }), "三点五万美元");
    EXPECT_EQ(said({ share }), "百分之二千");
    EXPECT_EQ(said({ written }), "二零三一年六月九");
    EXPECT_EQ(said({ makeYear("2020") }), "二零二零");
    EXPECT_EQ(said({ makeDate({}, "5", "1", Date::Style::NamedByNumber) }), "五一");
    EXPECT_EQ(said({ makeDate({}, "9", "11", Date::Style::NamedByDigits) }), "九一一");
    EXPECT_EQ(said({ evening }), "晚上八点三十分");
    EXPECT_EQ(said({ Code { "0101" } }), "零一零一");
}

// A 一 that names (a time, a code, a label, an ordinal) keeps its tone; one that counts does not.
TEST(Verbalizer, MarksTheOnesThatKeepTheirTone)
{
    Amount label = amount("1", Said::Plain);
    label.number.label = true;
    const Tokens tokens = { amount("1", Said::Counted), Word { U"个" }, label, Word { U"号" }, clock(1, 1),
        Code { "11" }, Ordinal { { "1", {}, Said::Plain } }, amount("101", Said::Quantity) };
    Text out;
    std::vector<size_t> levelOnes;
    speak(tokens, out, &levelOnes);
    EXPECT_EQ(encodeUtf8(out), "一个一号一点零一分一一第一一百零一");
    EXPECT_EQ(levelOnes, (std::vector<size_t> { 2, 4, 7, 9, 10, 12 }));
}

} // namespace
