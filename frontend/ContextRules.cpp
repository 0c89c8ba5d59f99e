// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ContextRules.h"

#include "frontend/rules/RuleText.h"
#include "frontend/rules/SpanRules.h"
#include "frontend/rules/WordRules.h"

#include <algorithm>

namespace tavimar::frontend {

using namespace rules;

void applyContextRules(std::u32string_view text, const std::vector<WordSpan>& words,
    std::vector<std::string>& readings)
{
    if (readings.size() != text.size())
        return;
    for (size_t k = 0; k < words.size(); ++k) {
        const WordSpan& w = words[k];
        if (w.end > text.size())
            continue;
        // 得了 standing as its own word or as 得 + 了: after a verb of one character it is a
        // potential complement (走得了, 干得了: de5 liao3); otherwise 得 is "get" and 了 the
        // aspect particle (他得了第一名: de2 le5).
        const bool deLiao = text.substr(w.start, std::min<size_t>(2, w.end - w.start + 1)) == U"得了"
            && ((w.end - w.start == 2) || (w.end - w.start == 1 && k + 1 < words.size()
                && words[k + 1].end - words[k + 1].start == 1));
        if (deLiao) {
            const bool afterVerb = k > 0 && words[k - 1].end - words[k - 1].start == 1
                && isHan(text[w.start - 1])
                && !oneOf(text[w.start - 1], U"我你他她它们也又就还都才已曾没不终总刚先再却这那谁人中里内外后前时");
            readings[w.start] = afterVerb ? "de5" : "de2";
            readings[w.start + 1] = afterVerb ? "liao3" : "le5";
            if (w.end - w.start == 2)
                continue;
        }
        // 只 as a measure word after a numeral, also where the two make one word (一只).
        if (w.end - w.start == 2 && text[w.start + 1] == U'只'
            && oneOf(text[w.start], U"一二两三四五六七八九十几每")
            && w.end < text.size() && isHan(text[w.end])) {
            readings[w.start + 1] = "zhi1";
            continue;
        }
        if (w.end - w.start != 1)
            continue;
        const size_t i = w.start;
        const char32_t c = text[i];
        const char32_t prev = i > 0 ? text[i - 1] : 0;
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        const bool nextIsHan = next != 0 && isHan(next);
        const bool afterLongWord = k > 0 && words[k - 1].end - words[k - 1].start >= 2
            && isHan(text[words[k - 1].start]);
        std::string& r = readings[i];
        if (c == U'长' && r == "zhang3" && oneOf(prev, U"很太真好多更最越挺蛮够")) {
            r = "chang2";
        } else if (c == U'都' && r == "du1" && (k == 0 || isHan(prev)) && !oneOf(prev, U"首成古国京建定迁")) {
            r = "dou1";
        } else if (c == U'地' && (oneOf(prev, U"块片亩这那的把满遍") || !nextIsHan)) {
            r = "di4"; // the land or the floor (这块地, 把地扫了); the particle never ends a clause
        } else if (c == U'地' && r == "di4" && afterLongWord && nextIsHan
            && !oneOf(next, U"上下里中区方面球图址点位带铁区产")) {
            r = "de5";
        } else if (c == U'只' && nextIsHan
            && (oneOf(prev, U"一二两三四五六七八九十几每哪")
                || (oneOf(prev, U"这那") && !oneOf(next, U"是有能要会好不在需想")))) {
            r = "zhi1";
        } else if (c == U'教' && (oneOf(next, U"我你他她它") || (k + 1 < words.size()
            && std::u32string_view(text.substr(words[k + 1].start, words[k + 1].end - words[k + 1].start))
                == U"大家"))) {
            r = "jiao1";
        } else if (c == U'得' && nextIsHan && (startsWith(text, i + 1, U"多少") || startsWith(text, i + 1, U"多久")
                       || startsWith(text, i + 1, U"多长") || startsWith(text, i + 1, U"好几"))) {
            r = "dei3"; // 得多少钱, 得多久: it takes
        } else if (c == U'得' && next == U'有' && isHan(prev)
            && oneOf(i + 2 < text.size() ? text[i + 2] : 0, U"点些")
            && !oneOf(prev, U"我你他她它们也就还都总")) {
            r = "de5"; // 蒸得有点硬: how it came out
        } else if (c == U'得' && isHan(prev)
            && (next == U'的' || (next == U'过' && oneOf(prev, U"我你他她它们曾也都没人")))) {
            r = "de2"; // 得过肺炎, 怎么得的: caught
        } else if (c == U'得' && nextIsHan
            && ((oneOf(prev, U"我你他她它们") && !oneOf(next, U"了到出分知奖病罪手意失益过"))
                || (oneOf(prev, U"也就还都总") && !oneOf(next, U"了到出分知奖病罪手意失益很太好真非特更最不")))) {
            r = "dei3";
        } else if (c == U'得' && k > 0 && isHan(prev) && oneOf(next, U"很太好真非特更最不多快慢清满高远通团浑喘哇哈薄厚细粗碎匀烂")) {
            r = "de5";
        } else {
            readVerb(text, i, r);
            readEverydayWord(text, i, r);
        }
    }
    applySpanRules(text, words, readings);
}

} // namespace tavimar::frontend
