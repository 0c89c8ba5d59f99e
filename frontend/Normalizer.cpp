// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/Normalizer.h"

#include "frontend/WordLists.h"

#include "frontend/NumberReading.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tavimar::frontend {

namespace {

using Text = std::u32string;
using View = std::u32string_view;

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool isLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool isAlnum(char32_t c) { return isDigit(c) || isLetter(c); }
bool isHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F);
}
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Full-width forms are read as their ASCII twins; the original is kept for what passes through.
char32_t fold(char32_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    if (c == 0x3000)
        return U' ';
    if (c == 0x301C || c == 0xFF5E)
        return U'~';
    if (c == 0xFE63)
        return U'-';
    return c;
}

bool isRangeDash(char32_t c) { return c == U'-' || c == U'~' || c == 0x2013 || c == 0x2014; }

// The word lists (code words, score words, measure words, units, currencies ...) are data:
// frontend/data/words/*.tsv, compiled into WordLists.h at build time.
using namespace words;

// One number as the text writes it, with what stands around it, before it is read.
struct Quantity {
    size_t start = 0;
    size_t end = 0;
    int sign = 0; // -1 minus, 1 plus, 2 plus-minus
    View currency;
    std::string intDigits;
    std::string fracDigits;
    bool grouped = false;
    Text scale;
    View prefix; // 百分之, 千分之, 万分之
    Text unit;
    bool unitLiang = false;
    bool temperature = false;
    bool digitsMode = false;
    bool year = false;
    bool ordinal = false;
    bool liang = false;
    bool festival = false;
};

class Reader {
public:
    explicit Reader(View text) : m_orig(text), m_n(text.size())
    {
        m_f.resize(m_n);
        for (size_t k = 0; k < m_n; ++k)
            m_f[k] = fold(text[k]);
        m_out.reserve(m_n + m_n / 2);
    }

    Text run()
    {
        size_t i = 0;
        while (i < m_n)
            i = step(i);
        return std::move(m_out);
    }

    // One token from i on; returns where the next one starts (always past i).
    size_t step(size_t i)
    {
        const char32_t c = m_f[i];
        if (isHan(c)) {
            m_out.push_back(m_orig[i]);
            return i + 1;
        }
        if (isDigit(c))
            return number(i);
        if (isRangeDash(c) && ((isDigit(at(i + 1)) && followsNumberAndMeasure(i)) || numberThenWordThenNumber(i))) {
            m_out += U"到";
            return i + 1;
        }
        if (signStartsNumber(i) || (currencyAt(i) && (i == 0 || !isLetter(m_f[i - 1]))))
            return number(i);
        if (c == U'(' && isDigit(at(i + 1))) {
            const size_t end = areaCode(i);
            if (end != Text::npos)
                return end;
        }
        if (isLetter(c))
            return latin(i);
        if (c >= 0x2460 && c <= 0x2473) { // circled numbers
            m_out += readCardinal(std::to_string(c - 0x2460 + 1));
            return i + 1;
        }
        if ((c >= 0x2160 && c <= 0x216B) || (c >= 0x2170 && c <= 0x217B)) { // Roman numerals
            m_out += readCardinal(std::to_string((c - 0x2160) % 16 + 1));
            return i + 1;
        }
        m_out.push_back(isSurrogate(m_orig[i]) ? char32_t(0xFFFD) : m_orig[i]);
        return i + 1;
    }

private:
    char32_t at(size_t p) const { return p < m_n ? m_f[p] : 0; }
    size_t digitsEnd(size_t p) const
    {
        while (p < m_n && isDigit(m_f[p]))
            ++p;
        return p;
    }
    std::string ascii(size_t b, size_t e) const
    {
        std::string s;
        s.reserve(e - b);
        for (size_t k = b; k < e; ++k)
            if (isDigit(m_f[k]))
                s.push_back(static_cast<char>(m_f[k]));
        return s;
    }
    bool startsWith(size_t p, View w) const { return p <= m_n && View(m_f).substr(p, w.size()) == w; }
    bool endsWith(size_t p, View w) const { return p >= w.size() && View(m_f).substr(p - w.size(), w.size()) == w; }

    bool precededBy(size_t p, std::span<const View> words) const
    {
        for (int skipped = 0; p > 0 && skipped < 3; ++skipped) {
            const char32_t c = m_f[p - 1];
            if (c != U' ' && c != U':' && c != U'是' && c != U'为' && c != U'\t')
                break;
            --p;
        }
        for (View w : words)
            if (endsWith(p, w) && (p == w.size() || !isLetter(w.front()) || !isLetter(m_f[p - w.size() - 1])))
                return true;
        return false;
    }
    bool followedBy(size_t p, std::span<const View> words) const
    {
        if (at(p) == U' ')
            ++p;
        for (View w : words)
            if (startsWith(p, w))
                return true;
        return false;
    }

    // A Han measure word at p that takes 两; also looks past "至 5" / "到 5" for it.
    bool measureTakesLiang(size_t p) const
    {
        if ((at(p) == U'至' || at(p) == U'到') && isDigit(at(p + 1))) {
            p = digitsEnd(p + 1);
            if (at(p) == U'.' && isDigit(at(p + 1)))
                p = digitsEnd(p + 1);
        }
        if (at(p) == U'点' && isDigit(at(p + 1)))
            return false;
        for (const auto& m : kMeasureWords)
            if (startsWith(p, m.word))
                return m.liang;
        return false;
    }

    bool temperatureFollows(size_t p) const
    {
        return startsWith(p, U"摄氏度") || startsWith(p, U"华氏度") || startsWith(p, U"度") || startsWith(p, U"℃");
    }

    const Currency* currencyAt(size_t p) const
    {
        static constexpr View kFirst = U"$¥￥€£₩UHNACSR";
        if (kFirst.find(at(p)) == View::npos)
            return nullptr;
        for (const auto& c : kCurrencies) {
            if (!startsWith(p, c.written))
                continue;
            size_t q = p + c.written.size();
            if (at(q) == U' ')
                ++q;
            if (isDigit(at(q)))
                return &c;
        }
        return nullptr;
    }

    bool signStartsNumber(size_t i) const
    {
        const char32_t c = m_f[i];
        if (c != U'-' && c != 0x2212 && c != U'+' && c != 0xB1)
            return false;
        if (!isDigit(at(i + 1)) && !currencyAt(i + 1))
            return false;
        if (i > 0 && (isAlnum(m_f[i - 1]) || m_f[i - 1] == U'+' || m_f[i - 1] == U'.'))
            return false;
        return true;
    }

    // "2019年-2020年", "3天-5天": a dash right after a number and its measure word joins a range.
    bool followsNumberAndMeasure(size_t i) const
    {
        if (m_lastNumberEnd == Text::npos || i <= m_lastNumberEnd || i - m_lastNumberEnd > 2)
            return false;
        for (size_t k = m_lastNumberEnd; k < i; ++k)
            if (!isHan(m_f[k]))
                return false;
        return true;
    }

    // "8:00-下午5:30": a dash between a number and a word that leads to another number.
    bool numberThenWordThenNumber(size_t i) const
    {
        if (m_lastNumberEnd != i)
            return false;
        for (size_t k = i + 1; k < i + 4; ++k) {
            if (isDigit(at(k)))
                return k > i + 1;
            if (!isHan(at(k)))
                return false;
        }
        return false;
    }

    const Unit* unitAt(size_t p, const std::string& intDigits, bool latinBefore = false) const
    {
        const char32_t first = at(p);
        if (!isLetter(first) && first != U'°' && first != U'μ' && first != U'℃' && first != U'℉'
            && !(first >= 0x3380 && first <= 0x33FF))
            return nullptr;
        const Unit* best = nullptr;
        for (const auto& u : kUnits) {
            if (!startsWith(p, u.written) || (best && best->written.size() >= u.written.size()))
                continue;
            const char32_t next = at(p + u.written.size());
            const char32_t last = u.written.back();
            if (isLetter(next) || (isDigit(last) && isDigit(next)))
                continue;
            if (isLetter(last) && (next == U'²' || next == U'³'))
                continue;
            // "1990s" is a decade; "5s" five seconds.
            if (u.written == U"s" && intDigits.size() > 3)
                continue;
            // "iPhone 6s", "Model 3L": a lone letter after a Latin word belongs to the name.
            if (u.written.size() == 1 && isLetter(last) && latinBefore)
                continue;
            // "5g网络" is the network generation, not grams.
            static constexpr View kNetworkWords = U"网手信时技基套用终频流通商芯";
            if (u.written == U"g" && intDigits.size() == 1 && kNetworkWords.find(next) != View::npos)
                continue;
            best = &u;
        }
        return best;
    }

    bool latinWordBefore(size_t p) const
    {
        if (p > 0 && m_f[p - 1] == U' ')
            --p;
        return p > 0 && isLetter(m_f[p - 1]);
    }

    std::optional<Quantity> parseQuantity(size_t p, bool allowSign) const
    {
        Quantity q;
        q.start = p;
        const char32_t c = at(p);
        if (allowSign && (c == U'-' || c == 0x2212)) {
            q.sign = -1;
            ++p;
        } else if (allowSign && c == U'+') {
            q.sign = 1;
            ++p;
        } else if (allowSign && c == 0xB1) {
            q.sign = 2;
            ++p;
        }
        if (const Currency* cur = currencyAt(p)) {
            q.currency = cur->said;
            p += cur->written.size();
            if (at(p) == U' ')
                ++p;
        }
        if (!isDigit(at(p)))
            return std::nullopt;
        const size_t b = p;
        p = digitsEnd(p);
        size_t intEnd = p;
        if (p - b <= 3) {
            size_t r = p;
            while (at(r) == U',' && m_orig[r] == U',' && isDigit(at(r + 1)) && digitsEnd(r + 1) == r + 4)
                r += 4;
            if (r != p) {
                q.grouped = true;
                intEnd = p = r;
            }
        }
        q.intDigits = ascii(b, intEnd);
        if (at(p) == U'.' && isDigit(at(p + 1))) {
            const size_t e = digitsEnd(p + 1);
            q.fracDigits = ascii(p + 1, e);
            p = e;
        }
        if (!q.currency.empty())
            for (int k = 0; k < 3 && (at(p) == U'万' || at(p) == U'亿' || at(p) == U'千' || at(p) == U'百'); ++k)
                q.scale.push_back(m_f[p++]);

        size_t s = p;
        if (at(s) == U' ')
            ++s;
        if (at(s) == U'%' || at(s) == U'‰' || at(s) == U'‱') {
            q.prefix = at(s) == U'%' ? U"百分之" : at(s) == U'‰' ? U"千分之" : U"万分之";
            p = s + 1;
        } else if (const Unit* u = unitAt(s, q.intDigits, latinWordBefore(q.start));
                   u && (s == p || u->written.size() > 1)) {
            q.unit = u->said.empty() ? Text(u->written) : Text(u->said);
            q.unitLiang = u->liang;
            q.temperature = u->temperature;
            p = s + u->written.size();
            if (at(p) == U'/') {
                if (const Unit* per = unitAt(p + 1, {}); per && !per->said.empty()) {
                    q.unit += U"每";
                    q.unit += per->said;
                    p += 1 + per->written.size();
                }
            }
        }
        if (q.unit.empty() && q.prefix.empty() && at(p) == U'#' && !isDigit(at(p + 1))) {
            q.unit = U"号"; // 3#楼
            ++p;
        }
        if (q.unit.empty() && q.prefix.empty())
            q.temperature = temperatureFollows(p);
        q.end = p;
        return q;
    }

    bool plainInteger(const Quantity& q) const
    {
        return q.sign == 0 && q.currency.empty() && !q.grouped && q.fracDigits.empty() && q.prefix.empty()
            && q.unit.empty();
    }

    bool yearBefore(const Quantity& q) const
    {
        const size_t d = q.intDigits.size();
        if (d > 4 || (d > 1 && q.intDigits[0] == '0' && d != 2))
            return false;
        if (precededBy(q.start, kEraWords))
            return true;
        const size_t after = q.end + 1;
        if (d == 4) {
            if (q.intDigits[0] != '1' && q.intDigits[0] != '2')
                return false;
            const bool round = q.intDigits.compare(1, 3, "000") == 0;
            return !(round && followedBy(after, kDurationAfterYears));
        }
        // "97年6月", "649年七月", "938年春": a year before a month or a season.
        const size_t m = digitsEnd(after);
        if ((m > after && m - after <= 2 && at(m) == U'月') || View(U"春夏秋冬").find(at(after)) != View::npos)
            return true;
        if (View(U"正一二三四五六七八九十腊").find(at(after)) != View::npos
            && (at(after + 1) == U'月' || at(after + 2) == U'月'))
            return true;
        if (d != 3 || followedBy(after, kDurationAfterYears) || at(after) == U'后')
            return false;
        // "（674年）" after a reign year; otherwise a three-digit span of years is mostly round.
        const char32_t before = q.start > 0 ? m_f[q.start - 1] : 0;
        return before == U'(' || before == U'（' || q.intDigits[2] != '0';
    }

    // "5.1劳动节", "3.15晚会": a day named by month and day, said without 点.
    bool festivalAfter(const Quantity& q) const
    {
        if (q.sign || !q.currency.empty() || q.grouped || q.fracDigits.empty() || q.fracDigits.size() > 2
            || q.intDigits.size() > 2 || !q.prefix.empty() || !q.unit.empty())
            return false;
        const int month = std::stoi(q.intDigits);
        if (month < 1 || month > 12 || q.fracDigits[0] == '0')
            return false;
        if (startsWith(q.end, U"晚会"))
            return true;
        for (size_t k = q.end + 1; k < q.end + 4 && isHan(at(k - 1)); ++k)
            if (at(k) == U'节')
                return true;
        return false;
    }

    // Settles how the number is said, from what stands around it.
    void decide(Quantity& q) const
    {
        size_t sig = 0;
        while (sig + 1 < q.intDigits.size() && q.intDigits[sig] == '0')
            ++sig;
        if (q.intDigits.size() - sig > kMaxCardinalDigits)
            q.digitsMode = true;
        if (q.intDigits.size() > 1 && q.intDigits[0] == '0' && !q.grouped && q.currency.empty() && q.unit.empty()
            && q.prefix.empty())
            q.digitsMode = true;
        const size_t before = q.start;
        q.ordinal = before > 0 && m_f[before - 1] == U'第';
        // Money drops the zeros at the end of its fraction: ¥1,024.00, 58.50元.
        if ((!q.currency.empty() || followedBy(q.end, kMoneyWords)) && q.prefix.empty()
            && q.unit.empty()) {
            while (!q.fracDigits.empty() && q.fracDigits.back() == '0')
                q.fracDigits.pop_back();
        }
        if (q.festival = festivalAfter(q); q.festival)
            return;
        if (plainInteger(q)) {
            if (at(q.end) == U'年' && yearBefore(q))
                q.year = true;
            // "2015版", "2020款", "2022届": editions, models and classes named by their year.
            if (q.intDigits.size() == 4 && (startsWith(q.start, U"19") || startsWith(q.start, U"20"))
                && followedBy(q.end, kYearNamed))
                q.year = true;
            // "(1991)": a year standing alone in brackets.
            if (q.intDigits.size() == 4 && (startsWith(q.start, U"1") || startsWith(q.start, U"20"))
                && q.start > 0 && (m_f[q.start - 1] == U'(' || m_f[q.start - 1] == U'（')
                && (at(q.end) == U')' || at(q.end) == U'）'))
                q.year = true;
            // "2019至2020年": a year range joined by a word.
            if ((at(q.end) == U'至' || at(q.end) == U'到') && q.intDigits.size() == 4
                && (q.intDigits[0] == '1' || q.intDigits[0] == '2') && digitsEnd(q.end + 1) == q.end + 5
                && at(q.end + 5) == U'年')
                q.year = true;
            // "06月09日", "08时": a leading zero in a date or an hour is not said; "05分" keeps it.
            if (q.intDigits.size() == 2 && q.intDigits[0] == '0' && View(U"月日号时点").find(at(q.end)) != View::npos)
                q.digitsMode = false;
            // "90后", "8090后": people named by the decade of their birth.
            const bool decades = q.intDigits.size() == 2
                || (q.intDigits.size() == 4 && q.intDigits[1] == '0' && q.intDigits[3] == '0');
            if (decades && at(q.end) == U'后')
                q.digitsMode = true;
            if (q.intDigits.size() >= 3 && followedBy(q.end, kCodeSuffixes))
                q.digitsMode = true;
            if (q.intDigits.size() >= 3 && q.intDigits.size() <= 5 && q.intDigits[0] != '0'
                && precededBy(q.start, kRoomBefore)
                && (!isHan(at(q.end)) || View(U"的开见集里门是和等").find(at(q.end)) != View::npos))
                q.digitsMode = true;
        }
        if (q.intDigits == "2" && q.fracDigits.empty() && q.sign == 0 && q.prefix.empty() && !q.ordinal
            && (q.unitLiang || !q.currency.empty() || (q.unit.empty() && measureTakesLiang(q.end))))
            q.liang = true;
    }

    Text render(const Quantity& q, bool withCurrency = true) const
    {
        Text out;
        if (q.sign == -1)
            out += q.temperature ? U"零下" : U"负";
        else if (q.sign == 1)
            out += q.temperature ? U"零上" : U"正";
        else if (q.sign == 2)
            out += U"正负";
        out += q.prefix;
        if (q.festival) {
            out += readCardinal(q.intDigits);
            out += readDigits(q.fracDigits);
        } else if (q.year || q.digitsMode) {
            out += readDigits(q.intDigits);
            if (!q.fracDigits.empty()) {
                out += U"点";
                out += readDigits(q.fracDigits);
            }
        } else if (q.liang) {
            out += U"两";
        } else {
            out += readDecimal(q.intDigits, q.fracDigits, !q.ordinal && q.prefix.empty());
        }
        out += q.scale;
        out += q.unit;
        if (withCurrency)
            out += q.currency;
        return out;
    }

    void emitNumber(const Text& t, size_t end)
    {
        m_out += t;
        m_lastNumberEnd = end;
    }

    // Numbers start here: the patterns are tried from the most specific to the plainest.
    size_t number(size_t i)
    {
        if (isDigit(m_f[i])) {
            const size_t e = digitsEnd(i);
            // English ordinals and decades stay with the Latin text: 1st, 3rd, 1990s.
            if (isLower(at(e))) {
                size_t w = e;
                while (isLetter(at(w)))
                    ++w;
                const View suffix = View(m_f).substr(e, w - e);
                if (suffix == U"st" || suffix == U"nd" || suffix == U"rd" || suffix == U"th"
                    || (suffix == U"s" && e - i == 4)) {
                    for (size_t k = i; k < w; ++k)
                        m_out.push_back(m_f[k]);
                    return w;
                }
            }
            for (auto pattern : { &Reader::dottedDay, &Reader::yearSlash, &Reader::date, &Reader::dottedChain,
                     &Reader::telephone, &Reader::clockOrRatio, &Reader::fraction, &Reader::hyphenChain }) {
                const size_t end = (this->*pattern)(i);
                if (end != Text::npos) {
                    m_lastNumberEnd = end;
                    return end;
                }
            }
        } else if (m_f[i] == U'+') {
            const size_t end = telephone(i);
            if (end != Text::npos)
                return end;
        }
        return quantities(i);
    }

    struct Group {
        size_t b;
        size_t e;
        size_t len() const { return e - b; }
    };

    static constexpr size_t kMaxGroups = 6;
    struct Groups {
        std::array<Group, kMaxGroups> items {};
        size_t n = 0;
        size_t size() const { return n; }
        bool empty() const { return n == 0; }
        const Group& operator[](size_t k) const { return items[k]; }
        const Group& back() const { return items[n - 1]; }
        const Group* begin() const { return items.data(); }
        const Group* end() const { return items.data() + n; }
        void resize(size_t k) { n = k; }
    };

    // Digit groups from i joined by one of seps, all by the same one; at most max of them.
    Groups groups(size_t i, View seps, char32_t* sepUsed, size_t max) const
    {
        Groups g;
        size_t p = i;
        char32_t sep = 0;
        max = std::min(max, kMaxGroups);
        while (g.size() < max) {
            const size_t e = digitsEnd(p);
            if (e == p)
                break;
            g.items[g.n++] = { p, e };
            const char32_t c = at(e);
            if (!isDigit(at(e + 1)) || seps.find(c) == View::npos || (sep && c != sep))
                break;
            sep = c;
            p = e + 1;
        }
        if (sepUsed)
            *sepUsed = sep;
        return g;
    }

    unsigned value(const Group& g) const
    {
        unsigned v = 0;
        for (size_t k = g.b; k < g.e && k < g.b + 6; ++k)
            v = v * 10 + (m_f[k] - U'0');
        return v;
    }

    size_t date(size_t i)
    {
        if (View(U"-/.").find(at(digitsEnd(i))) == View::npos)
            return Text::npos;
        char32_t sep = 0;
        const auto g = groups(i, U"-/.", &sep, 4);
        auto month = [&](const Group& x) { return x.len() <= 2 && value(x) >= 1 && value(x) <= 12; };
        auto day = [&](const Group& x) { return x.len() <= 2 && value(x) >= 1 && value(x) <= 31; };
        auto chainGoesOn = [&](const Group& last) { return at(last.e) == sep && isDigit(at(last.e + 1)); };
        if (g.size() >= 3 && g[0].len() == 4 && month(g[1]) && day(g[2]) && !chainGoesOn(g[2])) {
            Text t = readDigits(ascii(g[0].b, g[0].e));
            t += U"年";
            t += readCardinal(ascii(g[1].b, g[1].e));
            t += U"月";
            t += readCardinal(ascii(g[2].b, g[2].e));
            if (at(g[2].e) != U'日' && at(g[2].e) != U'号')
                t += U"日";
            m_out += t;
            return g[2].e;
        }
        if (g.size() == 2 && sep != U'.' && g[0].len() == 4 && g[1].len() <= 2 && month(g[1])
            && (startsWith(g[0].b, U"19") || startsWith(g[0].b, U"20")) && !chainGoesOn(g[1])
            && (sep == U'/' || g[1].len() == 2)) {
            Text t = readDigits(ascii(g[0].b, g[0].e));
            t += U"年";
            t += readCardinal(ascii(g[1].b, g[1].e));
            if (at(g[1].e) != U'月')
                t += U"月";
            m_out += t;
            return g[1].e;
        }
        // "06-09": month and day, told from a range by the leading zero.
        if (g.size() == 2 && sep == U'-' && g[0].len() == 2 && g[1].len() == 2 && month(g[0]) && day(g[1])
            && (m_f[g[0].b] == U'0' || m_f[g[1].b] == U'0') && !chainGoesOn(g[1])) {
            Text t = readCardinal(ascii(g[0].b, g[0].e));
            t += U"月";
            t += readCardinal(ascii(g[1].b, g[1].e));
            if (at(g[1].e) != U'日' && at(g[1].e) != U'号')
                t += U"日";
            m_out += t;
            return g[1].e;
        }
        return Text::npos;
    }

    // "9·11", "5·12": a day named by month and day, said digit by digit.
    size_t dottedDay(size_t i)
    {
        const size_t e = digitsEnd(i);
        const char32_t dot = at(e);
        if ((dot != 0xB7 && dot != 0x2022 && dot != 0x30FB) || !isDigit(at(e + 1)) || e - i > 2)
            return Text::npos;
        const size_t e2 = digitsEnd(e + 1);
        if (e2 - (e + 1) > 2)
            return Text::npos;
        m_out += readDigits(ascii(i, e));
        m_out += readDigits(ascii(e + 1, e2));
        return e2;
    }

    // "1.2.3.4", an address or a version: every part digit by digit, joined by 点.
    size_t dottedChain(size_t i)
    {
        if (at(digitsEnd(i)) != U'.')
            return Text::npos;
        const auto first = groups(i, U".", nullptr, 3);
        if (first.size() < 3)
            return Text::npos;
        size_t p = i;
        while (true) {
            const size_t e = digitsEnd(p);
            m_out += readDigits(ascii(p, e));
            if (at(e) != U'.' || !isDigit(at(e + 1)))
                return e;
            m_out += U"点";
            p = e + 1;
        }
    }

    bool quantityFollows(size_t p) const
    {
        static constexpr View kAfter = U"元块个台部万亿千百多余年月日天岁人次条家位名%";
        if (at(p) == U'.' && isDigit(at(p + 1)))
            return true;
        if (at(p) == U',' && m_orig[p] == U',' && isDigit(at(p + 1)))
            return true;
        return kAfter.find(at(p)) != View::npos || (unitAt(p, {}) != nullptr);
    }

    size_t telephone(size_t i)
    {
        size_t p = i;
        const bool plus = at(p) == U'+';
        if (plus)
            ++p;
        if (plus && !(i == 0 || !isAlnum(m_f[i - 1])))
            return Text::npos;
        char32_t sep = 0;
        auto g = groups(p, U"- ", &sep, 6);
        if (g.empty())
            return Text::npos;
        const bool context = precededBy(i, kCodeWords);
        size_t total = 0;
        for (const auto& x : g)
            total += x.len();
        bool phone = false;
        if (sep == U' ') {
            const bool mobile = g.size() == 3 && g[0].len() == 3 && m_f[g[0].b] == U'1' && g[1].len() == 4
                && g[2].len() == 4;
            if (!(plus || context || mobile) || total < 7)
                g.resize(1), total = g[0].len(), sep = 0;
            else
                phone = true;
        }
        if (!phone) {
            const size_t k = g.size();
            const Group& a = g[0];
            if (plus)
                phone = total >= 7;
            else if (k >= 3)
                phone = total >= 7 && g[0].len() >= 2 && g[1].len() >= 2;
            else if (k == 2)
                phone = (m_f[a.b] == U'0' && a.len() >= 3 && a.len() <= 4 && g[1].len() >= 5)
                    || (a.len() == 3 && (startsWith(a.b, U"400") || startsWith(a.b, U"800")) && g[1].len() >= 6)
                    || (context && total >= 5) || total >= 11;
            else
                phone = (context && a.len() >= 3)
                    || (a.len() == 11 && m_f[a.b] == U'1' && m_f[a.b + 1] >= U'3' && m_f[a.b + 1] <= U'9');
        }
        if (!phone || (g.size() == 1 && quantityFollows(g[0].e)))
            return Text::npos;
        if (plus)
            m_out += U"加";
        for (const auto& x : g)
            m_out += readDigits(ascii(x.b, x.e));
        return g.back().e;
    }

    // "(010)12345678", "(0755) 1234-5678": a telephone number with its area code in brackets.
    size_t areaCode(size_t i)
    {
        const size_t e = digitsEnd(i + 1);
        if (m_f[i + 1] != U'0' || e - (i + 1) < 3 || e - (i + 1) > 4 || at(e) != U')')
            return Text::npos;
        size_t p = e + 1;
        if (at(p) == U' ' || at(p) == U'-')
            ++p;
        const auto g = groups(p, U"- ", nullptr, 3);
        size_t total = 0;
        for (const auto& x : g)
            total += x.len();
        if (total < 5)
            return Text::npos;
        m_out += readDigits(ascii(i + 1, e));
        for (const auto& x : g)
            m_out += readDigits(ascii(x.b, x.e));
        m_lastNumberEnd = g.back().e;
        return g.back().e;
    }

    std::optional<std::pair<Text, size_t>> clock(size_t i) const
    {
        char32_t sep = 0;
        const auto g = groups(i, U":", &sep, 4);
        if (g.size() < 2 || g.size() > 3 || g[0].len() > 2 || g[1].len() != 2)
            return std::nullopt;
        if (g.size() == 3 && g[2].len() != 2)
            return std::nullopt;
        if (at(g.back().e) == U'.' && isDigit(at(g.back().e + 1)))
            return std::nullopt;
        const unsigned h = value(g[0]), m = value(g[1]), s = g.size() == 3 ? value(g[2]) : 0;
        if (h > 24 || m > 59 || s > 59 || (h == 24 && (m || s)))
            return std::nullopt;
        Text t = h == 2 ? Text(U"两") : readCardinal(std::to_string(h));
        t += U"点";
        auto sixty = [](unsigned v) {
            const Text said = readCardinal(std::to_string(v));
            return v < 10 ? U"零" + said : said;
        };
        if (m || s) {
            t += sixty(m);
            t += U"分";
        }
        if (s) {
            t += sixty(s);
            t += U"秒";
        }
        return std::make_pair(t, g.back().e);
    }

    size_t clockOrRatio(size_t i)
    {
        if (at(digitsEnd(i)) != U':' || !isDigit(at(digitsEnd(i) + 1)))
            return Text::npos;
        const auto g = groups(i, U":", nullptr, 4);
        const size_t chainEnd = g.back().e;
        const bool score = precededBy(i, kScoreBefore) || followedBy(chainEnd, kScoreAfter);
        if (!score) {
            if (auto t = clock(i)) {
                Text said = t->first;
                size_t p = t->second;
                if (isRangeDash(at(p)) && isDigit(at(p + 1))) {
                    if (auto t2 = clock(p + 1)) {
                        said += U"到";
                        said += t2->first;
                        p = t2->second;
                    }
                }
                // "9:30 am", "3:00PM": the half of the day goes before the time in Chinese.
                size_t q = at(p) == U' ' ? p + 1 : p;
                for (const auto& [written, half] : kHalfDays) {
                    if (startsWith(q, written) && !isLetter(at(q + written.size()))) {
                        said.insert(0, half);
                        p = q + written.size();
                        break;
                    }
                }
                m_out += said;
                return p;
            }
        }
        // A ratio or a score: every part a number, joined by 比.
        size_t p = i;
        while (true) {
            const size_t e = digitsEnd(p);
            size_t end = e;
            std::string frac;
            if (at(e) == U'.' && isDigit(at(e + 1))) {
                end = digitsEnd(e + 1);
                frac = ascii(e + 1, end);
            }
            m_out += readDecimal(ascii(p, e), frac);
            if (at(end) != U':' || !isDigit(at(end + 1)))
                return end;
            m_out += U"比";
            p = end + 1;
        }
    }

    size_t fraction(size_t i)
    {
        if (at(digitsEnd(i)) != U'/')
            return Text::npos;
        char32_t sep = 0;
        const auto g = groups(i, U"/", &sep, 3);
        if (g.size() < 2)
            return Text::npos;
        if (g.size() == 2) {
            const Group &a = g[0], &b = g[1];
            const bool ok = a.len() <= 4 && b.len() <= 4 && (a.len() == 1 || m_f[a.b] != U'0') && m_f[b.b] != U'0'
                && !(at(b.e) == U'.' && isDigit(at(b.e + 1))) && !(i > 0 && m_f[i - 1] == U'/');
            if (!ok)
                return Text::npos;
            // "12/1", "5/3": a numerator above its denominator makes a month and a day.
            const unsigned num = value(a), den = value(b);
            if (num > den && num <= 12 && den <= 31 && a.len() <= 2 && b.len() <= 2) {
                m_out += readCardinal(ascii(a.b, a.e));
                m_out += U"月";
                m_out += readCardinal(ascii(b.b, b.e));
                if (at(b.e) != U'日' && at(b.e) != U'号')
                    m_out += U"日";
                return b.e;
            }
            m_out += readCardinal(ascii(b.b, b.e));
            m_out += U"分之";
            m_out += readCardinal(ascii(a.b, a.e));
            return b.e;
        }
        // More parts joined by slashes: numbers with the slashes left standing.
        size_t p = i;
        while (true) {
            const size_t e = digitsEnd(p);
            m_out += readCardinal(ascii(p, e));
            if (at(e) != U'/' || !isDigit(at(e + 1)))
                return e;
            m_out.push_back(m_orig[e]);
            p = e + 1;
        }
    }

    // Three or more hyphenated parts that are not a telephone number: a code.
    size_t hyphenChain(size_t i)
    {
        if (at(digitsEnd(i)) != U'-')
            return Text::npos;
        const auto g = groups(i, U"-", nullptr, 3);
        if (g.size() < 3)
            return Text::npos;
        size_t p = i;
        while (true) {
            const size_t e = digitsEnd(p);
            const std::string d = ascii(p, e);
            m_out += d.size() > 2 || d[0] == '0' ? readDigits(d) : readCardinal(d);
            if (at(e) != U'-' || !isDigit(at(e + 1)))
                return e;
            m_out.push_back(m_orig[e]);
            p = e + 1;
        }
    }

    // Two plain numbers joined by a dash or a slash that name years: "2019-2020赛季",
    // "1989-90年", "（1874-1916）", "2016/17赛季".
    bool yearSpan(const Quantity& q1, const Quantity& q2) const
    {
        if (!plainInteger(q1) || !plainInteger(q2) || q1.intDigits[0] == '0')
            return false;
        const size_t d1 = q1.intDigits.size(), d2 = q2.intDigits.size();
        const bool named = at(q2.end) == U'年' || followedBy(q2.end, kYearNamed);
        if (d1 == 2 && d2 == 2)
            return startsWith(q2.end, U"赛季");
        if (d1 < 3 || d1 > 4 || (d2 != 2 && d2 != d1))
            return false;
        const int a = std::stoi(q1.intDigits);
        const int b = d2 == 2 ? a - a % 100 + std::stoi(q2.intDigits) : std::stoi(q2.intDigits);
        if (a >= b || b >= 2100)
            return false;
        const bool thisEra = d1 == 4 && a >= 1900;
        if (named && (thisEra || d2 == 2))
            return true;
        const bool bracketed = q1.start > 0 && (m_f[q1.start - 1] == U'(' || m_f[q1.start - 1] == U'（')
            && (at(q2.end) == U')' || at(q2.end) == U'）');
        if (bracketed && b - a <= 120)
            return true;
        return thisEra && d2 == 4 && b - a <= 10 && !quantityFollows(q2.end);
    }

    // "2016/17赛季", "2007/2008学年": a season or a school year across two years.
    size_t yearSlash(size_t i)
    {
        const size_t e = digitsEnd(i);
        if (at(e) != U'/' || e - i != 4)
            return Text::npos;
        auto q1 = parseQuantity(i, false);
        auto q2 = parseQuantity(e + 1, false);
        if (!q1 || !q2 || q1->end != e || !yearSpan(*q1, *q2) || at(q2->end) == U'年')
            return Text::npos;
        m_out += readDigits(q1->intDigits);
        m_out += U"到";
        m_out += readDigits(q2->intDigits);
        m_lastNumberEnd = q2->end;
        return q2->end;
    }

    // A number, a range of two, or a sum: 3-5天, ¥100-200, 1+1=2.
    size_t quantities(size_t i)
    {
        auto q1 = parseQuantity(i, true);
        if (!q1) {
            m_out.push_back(m_orig[i]);
            return i + 1;
        }
        size_t p = q1->end;
        const char32_t c = at(p);
        std::optional<Quantity> q2;
        if (isRangeDash(c) && (isDigit(at(p + 1)) || currencyAt(p + 1) || c != U'-')) {
            q2 = parseQuantity(p + 1, c != U'-');
            if (q2 && isRangeDash(at(q2->end)) && isDigit(at(q2->end + 1)))
                q2.reset();
            // "9600-0019": a leading zero makes a code, not a range.
            if (q2 && c == U'-' && plainInteger(*q1) && plainInteger(*q2)
                && ((q1->intDigits.size() > 1 && q1->intDigits[0] == '0')
                    || (q2->intDigits.size() > 1 && q2->intDigits[0] == '0'))) {
                emitNumber(readDigits(q1->intDigits) + U"-" + readDigits(q2->intDigits), q2->end);
                return q2->end;
            }
            if (q2 && c == U'-' && isDigit(at(p + 1)) && plainInteger(*q1) && plainInteger(*q2)
                && (precededBy(i, kScoreBefore) || followedBy(q2->end, kScoreAfter)
                    || (endsWith(i, U"以") && !quantityFollows(q2->end)))) {
                decide(*q1);
                decide(*q2);
                q1->liang = q2->liang = false;
                emitNumber(render(*q1) + U"比" + render(*q2), q2->end);
                return q2->end;
            }
        }
        if (q2) {
            if (q1->prefix.empty() && !q2->prefix.empty() && q1->unit.empty())
                q1->prefix = q2->prefix;
            if (q2->temperature && q1->unit.empty())
                q1->temperature = true;
            if (q2->currency.empty() && !q1->currency.empty()) {
                q2->currency = q1->currency;
                q2->scale.insert(0, q1->scale);
                q1->scale.clear();
            }
            decide(*q1);
            decide(*q2);
            if (q2->year && plainInteger(*q1) && q1->intDigits.size() == 4)
                q1->year = true;
            if (yearSpan(*q1, *q2))
                q1->year = q2->year = true;
            if (q1->intDigits == "2" && q1->fracDigits.empty() && q1->unit.empty() && q1->prefix.empty()
                && q1->sign == 0 && !q1->ordinal
                && (q2->unitLiang || !q2->currency.empty() || (q2->unit.empty() && measureTakesLiang(q2->end))))
                q1->liang = true;
            const bool sameCurrency = q1->currency == q2->currency;
            Text t = render(*q1, !sameCurrency);
            t += U"到";
            t += render(*q2);
            emitNumber(t, q2->end);
            p = q2->end;
        } else {
            decide(*q1);
            emitNumber(render(*q1), q1->end);
        }
        return arithmetic(p);
    }

    // 1+1=2, 1920×1080: operators between numbers are said.
    size_t arithmetic(size_t p)
    {
        while (true) {
            size_t s = p;
            if (at(s) == U' ')
                ++s;
            const char32_t op = at(s);
            View word;
            if (op == U'+')
                word = U"加";
            else if (op == U'×' || op == U'*' || ((op == U'x' || op == U'X') && s == p))
                word = U"乘";
            else if (op == U'÷')
                word = U"除以";
            else if (op == U'=')
                word = U"等于";
            else
                return p;
            size_t t = s + 1;
            if (at(t) == U' ')
                ++t;
            if (!isDigit(at(t)) && !(op == U'=' && (at(t) == U'-' || at(t) == 0x2212) && isDigit(at(t + 1))))
                return p;
            auto q = parseQuantity(t, op == U'=');
            if (!q)
                return p;
            decide(*q);
            m_out += word;
            emitNumber(render(*q), q->end);
            p = q->end;
        }
    }

    // A Latin word passes as it stands, digits and all (MP3, COVID-19); "No.5" is said 第五.
    size_t latin(size_t i)
    {
        if ((startsWith(i, U"No.") || startsWith(i, U"NO.") || startsWith(i, U"no.")) && isDigit(at(i + 3))
            && (i == 0 || !isLetter(m_f[i - 1]))) {
            const size_t e = digitsEnd(i + 3);
            const std::string d = ascii(i + 3, e);
            m_out += U"第";
            m_out += d.size() > 4 || (d.size() > 1 && d[0] == '0') ? readDigits(d) : readCardinal(d);
            m_lastNumberEnd = e;
            return e;
        }
        size_t j = i;
        while (j < m_n) {
            const char32_t c = m_f[j];
            if (isAlnum(c)) {
                ++j;
                continue;
            }
            if ((c == U'-' || c == U'_' || c == U'\'' || c == U'.') && j > i && isAlnum(m_f[j - 1])
                && isAlnum(at(j + 1))) {
                ++j;
                continue;
            }
            break;
        }
        // Short digit runs stay with the word (MP3, COVID-19); a long one is a code said in
        // Chinese: SF1234567890, G1234, A380.
        for (size_t k = i; k < j;) {
            const size_t e = digitsEnd(k);
            if (e - k >= 3) {
                m_out += readDigits(ascii(k, e));
                k = m_lastNumberEnd = e;
            } else if (e > k) {
                for (; k < e; ++k)
                    m_out.push_back(m_f[k]);
            } else {
                m_out.push_back(m_f[k++]);
            }
        }
        return j;
    }

    View m_orig;
    Text m_f;
    size_t m_n;
    Text m_out;
    size_t m_lastNumberEnd = Text::npos;
};

Text foldAll(std::u32string_view text)
{
    Text f(text);
    for (auto& c : f)
        c = fold(c);
    return f;
}

// Text with its numbers read one way; what lies between them is normalised as usual.
template<typename ReadRun>
Text readRuns(std::u32string_view text, ReadRun readRun)
{
    const Text f = foldAll(text);
    Text out;
    size_t plainStart = 0;
    size_t i = 0;
    while (i < f.size()) {
        const size_t end = isDigit(f[i]) ? readRun(f, i, out, plainStart, text) : Text::npos;
        i = end == Text::npos ? i + 1 : end;
        if (end != Text::npos)
            plainStart = end;
    }
    out += Reader(text.substr(plainStart)).run();
    return out;
}

void flushPlain(Text& out, std::u32string_view text, size_t plainStart, size_t i)
{
    out += Reader(text.substr(plainStart, i - plainStart)).run();
}

std::optional<Text> readDate(const Text& f)
{
    size_t b = 0, e = f.size();
    while (b < e && f[b] == U' ')
        ++b;
    while (e > b && f[e - 1] == U' ')
        --e;
    std::vector<std::string> parts(1);
    char32_t sep = 0;
    for (size_t k = b; k < e; ++k) {
        const char32_t c = f[k];
        if (isDigit(c)) {
            parts.back().push_back(static_cast<char>(c));
        } else if ((c == U'-' || c == U'/' || c == U'.') && (!sep || c == sep) && !parts.back().empty()) {
            sep = c;
            parts.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    if (parts.size() == 1 && parts[0].size() == 8)
        parts = { parts[0].substr(0, 4), parts[0].substr(4, 2), parts[0].substr(6, 2) };
    for (const auto& p : parts)
        if (p.empty() || p.size() > 4)
            return std::nullopt;
    auto num = [](const std::string& s) { return std::stoi(s); };
    auto monthOk = [&](const std::string& s) { return s.size() <= 2 && num(s) >= 1 && num(s) <= 12; };
    auto dayOk = [&](const std::string& s) { return s.size() <= 2 && num(s) >= 1 && num(s) <= 31; };
    Text out;
    if (parts.size() == 3 && parts[0].size() == 4 && monthOk(parts[1]) && dayOk(parts[2])) {
        out = readDigits(parts[0]) + U"年" + readCardinal(parts[1]) + U"月" + readCardinal(parts[2]) + U"日";
    } else if (parts.size() == 2 && parts[0].size() == 4 && monthOk(parts[1])) {
        out = readDigits(parts[0]) + U"年" + readCardinal(parts[1]) + U"月";
    } else if (parts.size() == 2 && monthOk(parts[0]) && dayOk(parts[1])) {
        out = readCardinal(parts[0]) + U"月" + readCardinal(parts[1]) + U"日";
    } else if (parts.size() == 1 && parts[0].size() == 4) {
        out = readDigits(parts[0]) + U"年";
    } else {
        return std::nullopt;
    }
    return out;
}

} // namespace

std::u32string normalize(std::u32string_view text)
{
    return Reader(text).run();
}

std::u32string normalizeAs(std::u32string_view text, SayAs kind)
{
    switch (kind) {
    case SayAs::Cardinal:
        return readRuns(text, [](const Text& f, size_t i, Text& out, size_t plainStart, std::u32string_view orig) {
            size_t b = i;
            const bool minus = b > plainStart && (f[b - 1] == U'-' || f[b - 1] == 0x2212)
                && (b < 2 || !isAlnum(f[b - 2]));
            if (minus)
                --b;
            flushPlain(out, orig, plainStart, b);
            std::string intDigits, frac;
            size_t p = i;
            while (p < f.size() && (isDigit(f[p]) || (f[p] == U',' && p + 1 < f.size() && isDigit(f[p + 1])))) {
                if (isDigit(f[p]))
                    intDigits.push_back(static_cast<char>(f[p]));
                ++p;
            }
            if (p + 1 < f.size() && f[p] == U'.' && isDigit(f[p + 1]))
                for (++p; p < f.size() && isDigit(f[p]); ++p)
                    frac.push_back(static_cast<char>(f[p]));
            if (minus)
                out += U"负";
            out += readDecimal(intDigits, frac, true);
            return p;
        });
    case SayAs::Digits:
        return readRuns(text, [](const Text& f, size_t i, Text& out, size_t plainStart, std::u32string_view orig) {
            flushPlain(out, orig, plainStart, i);
            size_t p = i;
            while (p < f.size() && isDigit(f[p]))
                ++p;
            std::string d;
            for (size_t k = i; k < p; ++k)
                d.push_back(static_cast<char>(f[k]));
            out += readDigits(d);
            return p;
        });
    case SayAs::Telephone:
        return readRuns(text, [](const Text& f, size_t i, Text& out, size_t plainStart, std::u32string_view orig) {
            size_t b = i;
            while (b > plainStart && (f[b - 1] == U'+' || f[b - 1] == U'(' || f[b - 1] == U' '))
                --b;
            const bool plus = View(f).substr(b, i - b).find(U'+') != View::npos;
            flushPlain(out, orig, plainStart, b);
            if (plus)
                out += U"加";
            std::string d;
            size_t p = i;
            while (p < f.size()) {
                if (isDigit(f[p])) {
                    d.push_back(static_cast<char>(f[p]));
                    ++p;
                } else if ((f[p] == U'-' || f[p] == U' ' || f[p] == U'.' || f[p] == U'(' || f[p] == U')')
                    && p + 1 < f.size() && (isDigit(f[p + 1]) || f[p + 1] == U'(' || f[p + 1] == U' ')) {
                    ++p;
                } else {
                    if (f[p] == U')')
                        ++p;
                    break;
                }
            }
            out += readDigits(d);
            return p;
        });
    case SayAs::Date:
        if (auto date = readDate(foldAll(text)))
            return *date;
        return normalize(text);
    }
    return normalize(text);
}

} // namespace tavimar::frontend
