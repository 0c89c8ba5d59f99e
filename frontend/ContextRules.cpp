// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ContextRules.h"

#include "frontend/RuleTables.h"
#include "text/Han.h"

#include <algorithm>

namespace tavimar::frontend {

namespace {

using namespace ruletables;

bool inSet(std::u32string_view sorted, char32_t c)
{
    return std::binary_search(sorted.begin(), sorted.end(), c);
}

// Matching one side of a context, position by position away from the character. pos is the
// next position to read (it may lie outside the text: that is a clause edge); step is +1 to
// the right, -1 to the left. Backtracks over repeated tokens.
struct Side {
    std::u32string_view text;
    const std::vector<bool>& edges;
    long step;

    char32_t at(long pos) const
    {
        return pos >= 0 && static_cast<size_t>(pos) < text.size() ? text[static_cast<size_t>(pos)] : 0;
    }

    // Whether one position matches a token of one position.
    bool one(const Token& t, long pos) const
    {
        const char32_t c = at(pos);
        switch (t.op) {
        case Op::Chars:
            return c != 0 && inSet(t.chars, c);
        case Op::NotChars:
            return c != 0 && text::isHan(c) && !inSet(t.chars, c);
        case Op::AnyHan:
            return c != 0 && text::isHan(c);
        case Op::Edge:
            return c == 0 || !text::isHan(c);
        default:
            return false;
        }
    }

    // The lengths a Words token can take at pos, longest first, through emit; false to stop.
    template <typename Try>
    bool words(const Token& t, long pos, Try&& tryNext) const
    {
        size_t from = 0;
        while (from <= t.chars.size()) {
            size_t bar = t.chars.find(U'|', from);
            if (bar == std::u32string_view::npos)
                bar = t.chars.size();
            const std::u32string_view w = t.chars.substr(from, bar - from);
            from = bar + 1;
            const long n = static_cast<long>(w.size());
            const long first = step > 0 ? pos : pos - n + 1;
            if (first < 0 || static_cast<size_t>(first + n) > text.size())
                continue;
            if (text.substr(static_cast<size_t>(first), w.size()) == w && tryNext(pos + step * n))
                return true;
        }
        return false;
    }

    bool match(const Token* tokens, size_t count, long pos) const
    {
        if (count == 0)
            return true;
        const Token& t = tokens[0];
        if (t.op == Op::WordEdge || t.op == Op::SameWord) {
            // The edge between the position just read and pos.
            const long k = step > 0 ? pos : pos + 1;
            const bool edge = k <= 0 || static_cast<size_t>(k) >= edges.size() - 1 || edges[static_cast<size_t>(k)];
            return edge == (t.op == Op::WordEdge) && match(tokens + 1, count - 1, pos);
        }
        // Repeats: every count from the most to the least that the text allows.
        long ends[64];
        int n = 0;
        long p = pos;
        if (t.min == 0)
            ends[n++] = p;
        for (int k = 1; k <= t.max && n < 64; ++k) {
            if (t.op == Op::Words) {
                long next = 0;
                if (!words(t, p, [&](long q) { next = q; return true; }))
                    break;
                p = next;
            } else {
                if (!one(t, p))
                    break;
                p += step;
            }
            if (k >= t.min)
                ends[n++] = p;
        }
        for (int k = n - 1; k >= 0; --k)
            if (match(tokens + 1, count - 1, ends[k]))
                return true;
        return false;
    }
};

bool matches(const Rule& r, std::u32string_view text, const std::vector<bool>& edges, size_t index)
{
    const long i = static_cast<long>(index);
    return Side { text, edges, -1 }.match(kTokens + r.left, r.leftCount, i - 1)
        && Side { text, edges, +1 }.match(kTokens + r.right, r.rightCount, i + 1);
}

} // namespace

std::vector<bool> wordEdges(size_t size, const std::vector<WordSpan>& words)
{
    std::vector<bool> edges(size + 1, false);
    edges[0] = true;
    edges[size] = true;
    for (const WordSpan& w : words) {
        if (w.start <= size)
            edges[w.start] = true;
        if (w.end <= size)
            edges[w.end] = true;
    }
    return edges;
}

RuleMatch matchRule(std::u32string_view text, const std::vector<bool>& edges, size_t index)
{
    RuleMatch best;
    if (index >= text.size() || edges.size() != text.size() + 1)
        return best;
    const char32_t c = text[index];
    auto range = std::equal_range(std::begin(kRules), std::end(kRules), c, [](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, char32_t>)
            return a < b.ch;
        else
            return a.ch < b;
    });
    int bestSpec = -1;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->specificity > bestSpec && matches(*it, text, edges, index)) {
            bestSpec = it->specificity;
            best = { it->id, it->reading, it->line };
        }
    }
    return best;
}

bool ruleMatches(std::string_view id, std::u32string_view text, const std::vector<bool>& edges, size_t index)
{
    if (index >= text.size() || edges.size() != text.size() + 1)
        return false;
    for (const Rule& r : kRules)
        if (r.id == id)
            return r.ch == text[index] && matches(r, text, edges, index);
    return false;
}

void applyContextRules(std::u32string_view text, const std::vector<WordSpan>& words, Readings& readings)
{
    if (readings.size() != text.size())
        return;
    std::vector<bool> edges;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x4E00 || c > 0x9FFF || readings[i].empty())
            continue;
        if (!std::binary_search(std::begin(kRules), std::end(kRules), c,
                [](const auto& a, const auto& b) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, char32_t>)
                        return a < b.ch;
                    else
                        return a.ch < b;
                }))
            continue;
        if (edges.empty())
            edges = wordEdges(text.size(), words);
        const RuleMatch m = matchRule(text, edges, i);
        if (m.id.empty())
            continue;
        if (readings.tracing()) {
            std::string detail(m.id);
            detail += " (";
            detail += kRulesFile;
            detail += ':';
            detail += std::to_string(m.line);
            detail += ')';
            readings.set(i, m.reading, ReadingSource::Rule, detail);
        } else {
            readings.set(i, m.reading, ReadingSource::Rule);
        }
    }
}

bool inClass(CharClassName name, char32_t c)
{
    CharClass k = CharClass::numeral;
    switch (name) {
    case CharClassName::Numeral: k = CharClass::numeral; break;
    case CharClassName::Count: k = CharClass::count; break;
    case CharClassName::Number: k = CharClass::number; break;
    case CharClassName::Aspect: k = CharClass::aspect; break;
    case CharClassName::Preverbal: k = CharClass::preverbal; break;
    case CharClassName::Structural: k = CharClass::structural; break;
    }
    return inSet(kClassMembers[static_cast<size_t>(k)], c);
}

std::vector<RuleExample> ruleExamples()
{
    std::vector<RuleExample> out;
    for (const Example& e : kExamples) {
        const Rule& r = kRules[e.rule];
        out.push_back({ r.id, r.reading, e.positive, e.line, e.text, e.index });
    }
    return out;
}

std::string_view rulesFile()
{
    return kRulesFile;
}

} // namespace tavimar::frontend
