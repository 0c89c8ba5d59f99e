// SPDX-License-Identifier: GPL-3.0-or-later
// Tag, then verbalise: the taggers of normalize/TaggerTable.cpp find numbers, dates, codes and
// words as typed tokens; normalize/Verbalizer.cpp says them. A say-as forces one kind.
#include "frontend/Normalizer.h"

#include "frontend/normalize/TaggerTable.h"
#include "frontend/normalize/Verbalizer.h"

namespace tavimar::frontend {

namespace {

using namespace norm;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Normalises [from, to) of the scanner's text into out; with origins, also where in the
// text each character of out comes from.
void run(Scanner& s, size_t from, size_t to, Text& out, std::vector<size_t>* levelOnes = nullptr,
    std::vector<TextSpan>* origins = nullptr)
{
    size_t i = from;
    auto saidFor = [&](size_t start, size_t end) {
        if (origins)
            origins->resize(out.size(), TextSpan { start, end });
    };
    while (i < to) {
        const char32_t c = s.at(i);
        if (isHan(c)) {
            out.push_back(s.original(i));
            saidFor(i, i + 1);
            ++i;
            continue;
        }
        if (auto t = tagAt(s, i)) {
            speak(t->tokens, out, levelOnes);
            if (t->numberEnd != Text::npos)
                s.lastNumberEnd = t->numberEnd;
            saidFor(i, t->end);
            i = t->end;
            continue;
        }
        out.push_back(isSurrogate(s.original(i)) ? char32_t(0xFFFD) : s.original(i));
        saidFor(i, i + 1);
        ++i;
    }
}

// The text with every run of digits read by a forced tagger; what lies between them is
// normalised as usual, each stretch on its own.
using ForcedTagger = std::optional<Tagged> (*)(const Scanner&, size_t, size_t);
Text readRuns(View text, ForcedTagger tag)
{
    Scanner s(text);
    Text out;
    out.reserve(text.size() * 2);
    size_t plainStart = 0;
    for (size_t i = 0; i < s.size();) {
        std::optional<Tagged> t;
        if (isDigit(s.at(i)))
            t = tag(s, i, plainStart);
        if (!t) {
            ++i;
            continue;
        }
        Scanner plain(text.substr(plainStart, t->start - plainStart));
        run(plain, 0, plain.size(), out);
        speak(t->tokens, out);
        i = plainStart = t->end;
    }
    Scanner rest(text.substr(plainStart));
    run(rest, 0, rest.size(), out);
    return out;
}

} // namespace

std::u32string normalize(std::u32string_view text)
{
    Scanner s(text);
    Text out;
    out.reserve(text.size() + text.size() / 2);
    run(s, 0, s.size(), out);
    return out;
}

std::u32string normalize(std::u32string_view text, std::vector<size_t>& levelOnes,
    std::vector<TextSpan>* origins)
{
    Scanner s(text);
    Text out;
    out.reserve(text.size() + text.size() / 2);
    if (origins)
        origins->clear();
    run(s, 0, s.size(), out, &levelOnes, origins);
    return out;
}

std::u32string normalizeAs(std::u32string_view text, SayAs kind)
{
    switch (kind) {
    case SayAs::Cardinal:
        return readRuns(text, tagAsCardinal);
    case SayAs::Digits:
        return readRuns(text, tagAsDigits);
    case SayAs::Telephone:
        return readRuns(text, tagAsTelephone);
    case SayAs::Date: {
        Text folded(text);
        for (char32_t& c : folded)
            c = fold(c);
        if (auto date = tagAsDate(folded)) {
            Text out;
            speak(Token { *date }, out);
            return out;
        }
        break;
    }
    }
    return normalize(text);
}

} // namespace tavimar::frontend
