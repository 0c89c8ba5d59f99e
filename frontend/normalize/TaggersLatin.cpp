// SPDX-License-Identifier: GPL-3.0-or-later
// Latin words pass as they stand, digits and all (MP3, COVID-19, 1st, 1990s); "No.5" is said
// 第五; a long run of digits in a word is a code said in Chinese (SF1234567890, G1234, A380).
#include "frontend/normalize/Taggers.h"

namespace tavimar::frontend::norm {

std::optional<Tagged> tagEnglishOrdinal(const Scanner& s, size_t i)
{
    if (!isDigit(s.at(i)))
        return std::nullopt;
    const size_t e = s.digitsEnd(i);
    // Digits must be followed by a lowercase letter. w then extends over all the letters that
    // follow, so "1sts" yields the suffix "sts" and fails.
    if (!isLower(s.at(e)))
        return std::nullopt;
    size_t w = e;
    while (isLetter(s.at(w)))
        ++w;
    const View suffix = s.folded().substr(e, w - e);
    // "s" counts only after exactly four digits: "1990s" passes, "90s" does not.
    if (suffix != U"st" && suffix != U"nd" && suffix != U"rd" && suffix != U"th" && !(suffix == U"s" && e - i == 4))
        return std::nullopt;
    // The match is kept as one Word taken from the folded text.
    return Tagged { { Word { Text(s.folded().substr(i, w - i)) } }, w };
}

std::optional<Tagged> tagLatin(const Scanner& s, size_t i)
{
    if (!isLetter(s.at(i)))
        return std::nullopt;
    // "No." must be followed by a digit and must not come right after a letter, so "Mono.5" is not
    // taken.
    if ((s.startsWith(i, U"No.") || s.startsWith(i, U"NO.") || s.startsWith(i, U"no.")) && isDigit(s.at(i + 3))
        && (i == 0 || !isLetter(s.at(i - 1)))) {
        const size_t e = s.digitsEnd(i + 3);
        std::string d = s.ascii(i + 3, e);
        // "No.5" is said as Plain, giving 第五. "No.007" and "No.12345" are read digit by digit.
        const Said said = d.size() > 4 || (d.size() > 1 && d[0] == '0') ? Said::Digits : Said::Plain;
        return numberTagged({ Ordinal { { std::move(d), {}, said } } }, e);
    }
    size_t j = i;
    while (j < s.size()) {
        const char32_t c = s.at(j);
        if (isAlnum(c)) {
            ++j;
            continue;
        }
        // A single '-', '_', '\'' or '.' is taken only between two alphanumerics. "COVID-19" is
        // one span; "A--B" stops after "A".
        if ((c == U'-' || c == U'_' || c == U'\'' || c == U'.') && j > i && isAlnum(s.at(j - 1))
            && isAlnum(s.at(j + 1))) {
            ++j;
            continue;
        }
        break;
    }
    Tagged t;
    t.end = j;
    Text word;
    for (size_t k = i; k < j;) {
        const size_t e = s.digitsEnd(k);
        // Digit runs of three or more become a Code, and shorter runs stay inside the word. "A380"
        // gives Word "A" and Code "380". "COVID-19" stays one Word.
        if (e - k >= 3) {
            if (!word.empty())
                t.tokens.push_back(Word { std::move(word) }), word.clear();
            t.tokens.push_back(Code { s.ascii(k, e) });
            // numberEnd ends up at the end of the last Code run.
            k = t.numberEnd = e;
        } else if (e > k) {
            for (; k < e; ++k)
                word.push_back(s.at(k));
        } else {
            word.push_back(s.at(k++));
        }
    }
    if (!word.empty())
        t.tokens.push_back(Word { std::move(word) });
    return t;
}

} // namespace tavimar::frontend::norm
