// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/WordLists.h"
#include "frontend/normalize/Token.h"
#include "text/Han.h"

#include <array>
#include <span>
#include <string>

namespace tavimar::frontend::norm {

inline bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool isLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
inline bool isLower(char32_t c) { return c >= U'a' && c <= U'z'; }
inline bool isAlnum(char32_t c) { return isDigit(c) || isLetter(c); }
using text::isHan;
inline bool isRangeDash(char32_t c) { return c == U'-' || c == U'~' || c == 0x2013 || c == 0x2014; }

// Full-width forms are read as their ASCII twins; the original is kept for what passes through.
char32_t fold(char32_t c);

// A run of digits in the text, [b, e).
struct Group {
    size_t b;
    size_t e;
    size_t len() const { return e - b; }
};

// Digit groups joined by one separator.
struct Groups {
    static constexpr size_t kMax = 6;
    std::array<Group, kMax> items {};
    size_t n = 0;
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const Group& operator[](size_t k) const { return items[k]; }
    const Group& back() const { return items[n - 1]; }
    const Group* begin() const { return items.data(); }
    const Group* end() const { return items.data() + n; }
    void resize(size_t k) { n = k; }
};

// The text as the taggers look at it (folded), with the questions they ask about a
// position. Taggers only read it; the normaliser moves lastNumberEnd on.
class Scanner {
public:
    explicit Scanner(View text);

    View orig() const { return m_orig; }
    View folded() const { return m_f; }
    size_t size() const { return m_n; }
    char32_t at(size_t p) const { return p < m_n ? m_f[p] : 0; }
    char32_t original(size_t p) const { return m_orig[p]; }

    // Where the number tagged last ends; npos before the first.
    size_t lastNumberEnd = Text::npos;

    size_t digitsEnd(size_t p) const;
    std::string ascii(size_t b, size_t e) const; // the digits in [b, e)
    std::string ascii(const Group& g) const { return ascii(g.b, g.e); }
    unsigned value(const Group& g) const;
    bool startsWith(size_t p, View w) const { return p <= m_n && View(m_f).substr(p, w.size()) == w; }
    bool endsWith(size_t p, View w) const { return p >= w.size() && View(m_f).substr(p - w.size(), w.size()) == w; }
    bool bracketBefore(size_t p) const { return p > 0 && (m_f[p - 1] == U'(' || m_f[p - 1] == U'（'); }
    bool bracketAt(size_t p) const { return at(p) == U')' || at(p) == U'）'; }

    // One of words stands before p (past a blank, a colon, 是 or 为), or after p (past a blank).
    bool precededBy(size_t p, std::span<const View> words) const;
    bool followedBy(size_t p, std::span<const View> words) const;

    // Digit groups from i joined by one of seps, all by the same one; at most max of them.
    Groups groups(size_t i, View seps, char32_t* sepUsed, size_t max) const;

    const words::Currency* currencyAt(size_t p) const;
    const words::Unit* unitAt(size_t p, const std::string& intDigits, bool latinBefore = false) const;
    bool latinWordBefore(size_t p) const;
    bool signStartsNumber(size_t i) const;
    bool temperatureFollows(size_t p) const;
    // A Han measure word at p that takes 两; also looks past "至 5" / "到 5" for it.
    bool measureTakesLiang(size_t p) const;
    // Something at p that makes the number before it a quantity: 元, 个, %, a unit ...
    bool quantityFollows(size_t p) const;
    // A measure word (of any kind) starts at p.
    bool measureWordAt(size_t p) const;

private:
    View m_orig;
    Text m_f;
    size_t m_n;
};

} // namespace tavimar::frontend::norm
