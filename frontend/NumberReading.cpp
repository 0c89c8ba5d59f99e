// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/NumberReading.h"

#include <cstdint>

namespace tavimar::frontend {

namespace {

constexpr char32_t kDigitHan[] = U"零一二三四五六七八九";

// 0 < n < 10000, without any leading 零.
void appendSection(std::u32string& out, unsigned n)
{
    static constexpr char32_t kUnits[] = { U'千', U'百', U'十', 0 };
    static constexpr unsigned kPowers[] = { 1000, 100, 10, 1 };
    bool pendingZero = false;
    bool started = false;
    for (int k = 0; k < 4; ++k) {
        const unsigned d = (n / kPowers[k]) % 10;
        if (d == 0) {
            if (started)
                pendingZero = true;
            continue;
        }
        if (pendingZero)
            out.push_back(U'零');
        pendingZero = false;
        started = true;
        out.push_back(kDigitHan[d]);
        if (kUnits[k])
            out.push_back(kUnits[k]);
    }
}

// 0 < n < 10^8, read with 万.
void appendBelowYi(std::u32string& out, uint64_t n)
{
    const auto high = static_cast<unsigned>(n / 10000);
    const auto low = static_cast<unsigned>(n % 10000);
    if (high) {
        appendSection(out, high);
        out.push_back(U'万');
        if (low && low < 1000)
            out.push_back(U'零');
    }
    if (low)
        appendSection(out, low);
}

} // namespace

std::u32string readCardinal(std::string_view digits, bool liang)
{
    size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == '0')
        ++first;
    digits.remove_prefix(first);
    if (digits.empty() || digits.size() > kMaxCardinalDigits)
        return readDigits(digits);
    uint64_t n = 0;
    for (char c : digits)
        n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n == 0)
        return U"零";

    std::u32string out;
    constexpr uint64_t kYi = 100000000;
    const uint64_t high = n / kYi;
    const uint64_t low = n % kYi;
    if (high) {
        appendBelowYi(out, high);
        out.push_back(U'亿');
        if (low && low < kYi / 10)
            out.push_back(U'零');
    }
    if (low)
        appendBelowYi(out, low);

    // Mandarin drops the 一 of a leading 一十 (十五, 十万), but not after 零 or a higher unit.
    if (out.size() >= 2 && out[0] == U'一' && out[1] == U'十')
        out.erase(0, 1);
    if (liang && out.size() >= 2 && out[0] == U'二'
        && (out[1] == U'千' || out[1] == U'万' || out[1] == U'亿'))
        out[0] = U'两';
    return out;
}

std::u32string readDigits(std::string_view digits)
{
    constexpr size_t kLongestGrouped = 20;
    constexpr size_t kGroup = 4;
    std::u32string out;
    out.reserve(digits.size() + digits.size() / kGroup);
    const bool cut = digits.size() > kLongestGrouped;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (cut && k && k % kGroup == 0)
            out.push_back(U'，');
        const char c = digits[k];
        out.push_back(c >= '0' && c <= '9' ? kDigitHan[c - '0'] : static_cast<char32_t>(c));
    }
    return out;
}

std::u32string readDecimal(std::string_view intDigits, std::string_view fracDigits, bool liang)
{
    size_t first = 0;
    while (first + 1 < intDigits.size() && intDigits[first] == '0')
        ++first;
    std::u32string out = intDigits.size() - first > kMaxCardinalDigits ? readDigits(intDigits)
                                                                       : readCardinal(intDigits, liang);
    if (!fracDigits.empty()) {
        out.push_back(U'点');
        out += readDigits(fracDigits);
    }
    return out;
}

} // namespace tavimar::frontend
