// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/normalize/Scanner.h"
#include "frontend/normalize/Token.h"

#include <optional>

namespace tavimar::frontend::norm {

// One number as the text writes it, with what stands around it, before it is said.
struct Quantity {
    size_t start = 0;
    size_t end = 0;
    Amount::Sign sign = Amount::Sign::None;
    View currency;
    std::string intDigits;
    std::string fracDigits;
    bool grouped = false;
    Text scale;
    View percent;
    Text unit;
    bool unitLiang = false;
    bool temperature = false;
    bool digitsMode = false;
    bool year = false;
    bool ordinal = false;
    bool counted = false; // a measure word that takes 两 follows
    bool label = false; // a word follows that makes the number a name: 1号, 1楼
    bool festival = false;
};

// Reads a number from p: sign, currency, digits, fraction, scale, percent sign or unit.
std::optional<Quantity> parseQuantity(const Scanner& s, size_t p, bool allowSign);
// Settles how the number is said, from what stands around it.
void decide(const Scanner& s, Quantity& q);
bool plainInteger(const Quantity& q);
// Two plain numbers joined by a dash or a slash that name years: "2019-2020赛季".
bool yearSpan(const Scanner& s, const Quantity& q1, const Quantity& q2);
// The token for a settled number; withCurrency false leaves the currency to the next one.
Token quantityToken(const Quantity& q, bool withCurrency = true);

} // namespace tavimar::frontend::norm
