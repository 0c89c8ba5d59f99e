// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tavimar::frontend {

// How a string of ASCII digits is said in Mandarin, written in Han characters.

// Longest integer read as a quantity; longer ones are read digit by digit.
constexpr size_t kMaxCardinalDigits = 16;

// A quantity: "110" -> 一百一十, "1005" -> 一千零五, "100000" -> 十万. Leading zeros are
// ignored. With liang, a leading 2 before 千, 万 or 亿 is said 两 (2000 -> 两千).
// Digits must hold at most kMaxCardinalDigits significant digits.
std::u32string readCardinal(std::string_view digits, bool liang = false);

// One character per digit: "2019" -> 二零一九. Runs longer than a bank card number are
// cut into groups of four with a pause between them.
std::u32string readDigits(std::string_view digits);

// Integer part as a quantity (or digit by digit when too long), then 点 and the
// fraction digit by digit: "7.25" -> 七点二五.
std::u32string readDecimal(std::string_view intDigits, std::string_view fracDigits, bool liang = false);

} // namespace tavimar::frontend
