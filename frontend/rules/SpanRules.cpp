// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/rules/SpanRules.h"

#include "frontend/rules/RuleText.h"

#include <algorithm>

namespace tavimar::frontend::rules {

namespace {

// Dough, clay or filling right after 和好 or up to five characters before 和: 把面和好了.
bool mixedDough(std::u32string_view text, size_t i)
{
    if (i + 2 < text.size() && oneOf(text[i + 2], U"面泥馅"))
        return true;
    for (size_t d = 1; d <= 5 && d <= i; ++d) {
        if (!isHan(text[i - d]))
            return false;
        if (oneOf(text[i - d], U"面泥馅粉"))
            return true;
    }
    return false;
}

// Readings settled by the characters around, whether or not the segmenter joined them to a
// numeral: 和好 is making up (他俩又和好了) unless dough or clay is being mixed (把面和好,
// 和好面); 得了 after a team or class is winning (我们队得了二十分), not a potential form;
// a numeral's 卷 of paper or tape is a roll (两卷卫生纸) and its 行 of text, or 行 after
// 排成 and a numeral, a row (两行字, 排成两行).
void readEverydayPhrases(std::u32string_view text, std::vector<std::string>& readings)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const bool afterNumeral = i > 0 && (isNumeral(text[i - 1]) || text[i - 1] == U'几');
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (text[i] == U'卷' && readings[i] == "juan4" && afterNumeral
            && oneOf(next, U"纸卫胶布绳线毛铁钢保透")) {
            readings[i] = "juan3";
        } else if (text[i] == U'行' && readings[i] == "xing2" && afterNumeral
            && (numeralsAfter(text, i, U'成') || oneOf(next, U"字诗泪文"))) {
            readings[i] = "hang2";
        } else if (text[i] == U'和' && next == U'好' && readings[i] == "huo2" && !mixedDough(text, i)) {
            readings[i] = "he2";
        } else if (text[i] == U'得' && next == U'了' && i > 0 && oneOf(text[i - 1], U"队班组")
            && readings[i] == "de5" && readings[i + 1] == "liao3") {
            readings[i] = "de2";
            readings[i + 1] = "le5";
        }
    }
}

// Everyday talk at home, in the fields and at the market, read from the characters around
// whatever words the segmenter made: 非得 is having to (非得修好不可), 得了个 getting
// something (得了个便宜货), 着什么急 getting worked up, 在行 being good at a trade (你在行吗,
// 很在行); 还以为 is "had thought"; a transfer with 调走; the weather turning with 转凉,
// 转晴; the floor or the field after 扫完地, 种完地; measuring with 量量; tying hair with 扎
// (扎辫子, 扎了个马尾); ladling with 盛 (盛碗饭, 盛点水); chewing with 嚼 (but 咀嚼); picking
// over greens with 择 (择菜, 择一下); freeing room with 空出; swelling with 泡涨; frying with
// 炸 before a dish counted (炸了一盘花生米); boring or crawling with 钻 (钻个眼, 钻到床底下),
// not the drill; the threshing floor 场院; and 心血 keeps the written xue4.
void readDailyTalk(std::u32string_view text, std::vector<std::string>& readings)
{
    auto at = [&](size_t k) -> char32_t { return k < text.size() ? text[k] : 0; };
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const char32_t prev = i > 0 ? text[i - 1] : 0;
        const char32_t prev2 = i > 1 ? text[i - 2] : 0;
        const char32_t next = at(i + 1);
        const char32_t next2 = at(i + 2);
        std::string& r = readings[i];
        if (c == U'得' && prev == U'非' && !oneOf(prev2, U"并绝莫若除是无")
            && isHan(next) && !oneOf(next, U"到知出失")) {
            r = "dei3";
        } else if (c == U'得' && next == U'了' && next2 == U'个' && isHan(prev)
            && !oneOf(prev, U"不记懂觉晓值认舍使显免省落难只巴")) {
            r = "de2";
            readings[i + 1] = "le5";
        } else if (c == U'着' && (startsWith(text, i + 1, U"什么急") || startsWith(text, i + 1, U"啥急"))) {
            r = "zhao2";
        } else if (c == U'行' && prev == U'在'
            && (oneOf(prev2, U"很挺不真太最蛮") || next == 0 || !isHan(next) || oneOf(next, U"吗呢啊吧"))) {
            r = "hang2";
        } else if (c == U'还' && startsWith(text, i + 1, U"以为")) {
            r = "hai2";
        } else if (c == U'调' && r == "tiao2" && next == U'走') {
            r = "diao4";
        } else if (c == U'转' && r == "zhuan4" && oneOf(next, U"凉暖晴阴冷")) {
            r = "zhuan3";
        } else if (c == U'地' && prev == U'完' && oneOf(prev2, U"扫种耕拖锄翻浇犁")) {
            r = "di4";
        } else if (c == U'量' && next == U'量' && !oneOf(prev, U"商掂思较打度")) {
            r = "liang2";
            readings[i + 1] = "liang2";
        } else if (c == U'扎' && r != "za1") {
            bool hair = false;
            for (size_t k = i + 1; k <= i + 4 && k < text.size() && isHan(text[k]) && !hair; ++k)
                hair = text[k] == U'辫' || startsWith(text, k, U"马尾") || startsWith(text, k, U"头发");
            if (hair)
                r = "za1";
        } else if (c == U'盛' && r == "sheng4" && oneOf(next, U"点碗饭汤粥些一了")) {
            r = "cheng2";
        } else if (c == U'嚼' && prev != U'咀') {
            r = "jiao2";
        } else if (c == U'择' && r != "zhai2" && !oneOf(prev, U"选抉可无不者")
            && (oneOf(next, U"菜韭豆芹葱蒜") || startsWith(text, i + 1, U"一下") || startsWith(text, i + 1, U"干净"))) {
            r = "zhai2";
        } else if (c == U'空' && next == U'出' && oneOf(next2, U"来一时个间地位些两半")
            && !oneOf(prev, U"天太航高领真凌悬")) {
            r = "kong4";
        } else if (c == U'场' && next == U'院') {
            r = "chang2"; // 场院, wherever 在场 took the 场
        } else if (c == U'血' && prev == U'心') {
            r = "xue4"; // 心血, 白费心血, 心血管: never the colloquial xie3
        } else if (c == U'涨' && prev == U'泡') {
            r = "zhang4";
        } else if (c == U'炸' && r == "zha4") {
            size_t k = i + 1;
            while (k < text.size() && k <= i + 3 && (oneOf(text[k], U"了点些个几盘碗锅份") || isNumeral(text[k])))
                ++k;
            if (k > i + 1 && (startsWith(text, k, U"花生") || oneOf(at(k), U"鸡鱼虾薯丸油春带排茄藕糕馒饺肉")))
                r = "zha2";
        } else if (c == U'钻' && r == "zuan4" && oneOf(next, U"进到出过入个了")
            && !oneOf(prev, U"电金风冲手")) {
            r = "zuan1";
        }
    }
}

// 跟头 after 折, with 了 and a count between or not: 折跟头, 折了个跟头, 折了三个跟头.
bool somersault(std::u32string_view text, size_t k)
{
    if (k < text.size() && text[k] == U'了')
        ++k;
    while (k < text.size() && (isNumeral(text[k]) || text[k] == U'几'))
        ++k;
    if (k < text.size() && text[k] == U'个')
        ++k;
    return startsWith(text, k, U"跟头") || startsWith(text, k, U"跟斗");
}

// 了 and 一地, 一身, 一床 or 一车 closing the clause after 吐: being sick (吐了一地), where
// 吐了一地瓜子壳 goes on to what was spat out.
bool vomitedAllOver(std::u32string_view text, size_t k)
{
    if (k < text.size() && text[k] == U'了')
        ++k;
    if (k + 1 >= text.size() || text[k] != U'一' || !oneOf(text[k + 1], U"地身床车"))
        return false;
    return k + 2 >= text.size() || !isHan(text[k + 2]);
}

// 吐 with what one spits out next to it (吐了一口痰, 把籽吐出来, 吐瓜子皮, 吐了一地瓜子壳): tu3;
// being sick stays tu4.
bool spitOut(std::u32string_view text, size_t index)
{
    if (index > 0 && text[index - 1] == U'呕')
        return false; // 呕吐 is being sick, whatever comes up
    const size_t from = index >= 4 ? index - 4 : 0;
    const std::u32string_view before = text.substr(from, index - from);
    const std::u32string_view after = text.substr(index + 1, 5);
    for (std::u32string_view what : {U"一口", U"痰", U"口水", U"籽", U"核", U"骨头", U"舌头", U"烟圈", U"泡泡", U"瓜子", U"壳", U"皮"}) {
        const size_t at = after.find(what);
        if (at != std::u32string_view::npos
            && std::all_of(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(at), isHan))
            return true;
        const size_t back = before.rfind(what);
        if (back != std::u32string_view::npos && what != U"一口"
            && std::all_of(before.begin() + static_cast<std::ptrdiff_t>(back), before.end(), isHan))
            return true;
    }
    return false;
}

// Movement and waiting, wherever the segmenter put the word edges: rushing over or in with
// 冲 before a direction (冲过来, 冲进去), 钻 as the verb of creeping or drilling before what
// follows the action (钻了出来, 钻进被窝), rowing a boat (把船划到岸边, 划着船), and 着 closing
// a clause after a verb of staying put (静静地等着。, 在门口站着), which is the durative
// particle, not the result of 睡着; also spinning (转个不停), somersaults (折了个跟头),
// being sick all over the floor (吐了一地), kneading dough until it is ready (把面和好了) and
// curly hair (又长又卷).
void readEverydayActions(std::u32string_view text, std::vector<std::string>& readings)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const char32_t prev = i > 0 ? text[i - 1] : 0;
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        const char32_t next2 = i + 2 < text.size() ? text[i + 2] : 0;
        std::string& r = readings[i];
        if (c == U'冲' && r == "chong4" && oneOf(next, U"过进出回上下") && oneOf(next2, U"来去")) {
            r = "chong1";
        } else if (c == U'钻' && r == "zuan4" && oneOf(next, U"了进出过到入")
            && !oneOf(prev, U"电金钢风手砖水")) {
            r = "zuan1";
        } else if (c == U'划' && r == "hua4"
            && (prev == U'船' || (oneOf(next, U"着了") && next2 == U'船'))) {
            r = "hua2";
        } else if (c == U'着' && r != "zhe5" && oneOf(prev, U"等坐站躺守蹲趴跪靠")
            && (next == 0 || !isHan(next))) {
            r = "zhe5";
        } else if (c == U'转' && r == "zhuan3"
            && (startsWith(text, i + 1, U"个不停") || startsWith(text, i + 1, U"不停"))) {
            r = "zhuan4"; // 转个不停: spinning
        } else if (c == U'折' && r != "zhe1" && somersault(text, i + 1)) {
            r = "zhe1"; // 折了几个跟头: turning somersaults
        } else if (c == U'吐' && r == "tu3" && vomitedAllOver(text, i + 1)) {
            r = "tu4"; // 吐了一地: being sick
        } else if (c == U'吐' && r == "tu4" && spitOut(text, i)) {
            r = "tu3"; // 吐了一口痰, 吐葡萄皮: spitting out
        } else if (c == U'和' && r != "huo2" && next == U'好' && mixedDough(text, i)) {
            r = "huo2"; // 把面和好了: kneading
        } else if (c == U'卷' && r == "juan4" && oneOf(prev, U"很太真挺又更")
            && (next == 0 || !isHan(next) || oneOf(next, U"的了又"))) {
            r = "juan3"; // 头发很卷, 又长又卷: curly
        }
    }
}

} // namespace

void applySpanRules(std::u32string_view text, const std::vector<WordSpan>& words,
    std::vector<std::string>& readings)
{
    readEverydayPhrases(text, readings);
    readEverydayActions(text, readings);
    // 不了 closing a clause after a verb is the potential complement: 吃不了, 办不了了.
    for (size_t i = 2; i < text.size(); ++i) {
        if (text[i] != U'了' || text[i - 1] != U'不' || !isHan(text[i - 2])
            || oneOf(text[i - 2], U"我你他她它们也又就还都才已曾没不终总刚先再却这那谁"))
            continue;
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (next == 0 || !isHan(next) || oneOf(next, U"了吗吧呢啦啊的"))
            readings[i] = "liao3";
    }
    // 了 on its own is liao3 only in the potential forms (走得了, 去不了); elsewhere it is the
    // particle, whatever the model made of the words before it (我得走了).
    for (const WordSpan& w : words) {
        const size_t i = w.start;
        if (w.end - w.start == 1 && i > 0 && i < text.size() && text[i] == U'了' && readings[i] == "liao3"
            && text[i - 1] != U'得' && text[i - 1] != U'不')
            readings[i] = "le5";
    }
    // Before a direction (走了过去, 拿了出来) 了 is the particle, and 分 after a numeral is a
    // minute, a point or a part (九点零五分, 考了五分, 三分之一).
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == U'了' && readings[i] == "liao3" && i + 2 < text.size()
            && oneOf(text[i + 1], U"过出进回上下起") && oneOf(text[i + 2], U"来去"))
            readings[i] = "le5";
        else if (text[i] == U'分' && readings[i] == "fen4" && (isNumeral(text[i - 1]) || text[i - 1] == U'几')
            && !(i + 1 < text.size() && text[i + 1] == U'子'))
            readings[i] = "fen1";
    }
    // 个 counting after a numeral keeps its fourth tone: 两个, 二十二个, 几个.
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == U'个' && readings[i] == "ge5" && (isNumeral(text[i - 1]) || oneOf(text[i - 1], U"几万亿")))
            readings[i] = "ge4";
    }
    // 着 as the result "reached" after a verb and 不 or 得 closing a clause: 睡不着, 找得着.
    for (size_t i = 2; i < text.size(); ++i) {
        if (text[i] != U'着' || (text[i - 1] != U'不' && text[i - 1] != U'得') || !isHan(text[i - 2]))
            continue;
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (next == 0 || !isHan(next) || oneOf(next, U"了吗吧呢啦啊的"))
            readings[i] = "zhao2";
    }
    // 得多 after an adjective compares (好得多: de5); after anything else, before a verb, it
    // is having to do more (这个菜得多放点醋: dei3). 得多 may have been taken as one word.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != U'得' || text[i + 1] != U'多' || !isHan(text[i - 1]))
            continue;
        const char32_t after = i + 2 < text.size() ? text[i + 2] : 0;
        if (oneOf(text[i - 1], U"好大小快慢多少高低长短远近强差贵便早晚"))
            readings[i] = "de5";
        else if (oneOf(after, U"放穿吃喝练加带买准注休睡用花等走读看做学问想说写"))
            readings[i] = "dei3";
    }
    // V得清 is always the potential form (分得清, 看得清), even where 分得 makes a word.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == U'得' && text[i + 1] == U'清' && isHan(text[i - 1]) && readings[i] == "de2")
            readings[i] = "de5";
    }
    // 很难处, 不好处: getting on with someone (chu3), not the nouns 难处 and 好处.
    for (size_t i = 2; i < text.size(); ++i) {
        if (text[i] == U'处' && oneOf(text[i - 1], U"难好") && oneOf(text[i - 2], U"很太真挺不较最蛮"))
            readings[i] = "chu3";
    }
    // 担 counted is a load (一担柴, 两担水), not the verb of 一担心.
    for (size_t i = 1; i < text.size(); ++i) {
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (text[i] == U'担' && (isNumeral(text[i - 1]) || oneOf(text[i - 1], U"几每"))
            && !oneOf(next, U"心任保当忧负起着"))
            readings[i] = "dan4";
    }
    // A verb said twice around 了 or 一 keeps one reading: 数了数, 称一称.
    for (size_t i = 2; i < text.size(); ++i) {
        if (text[i] == text[i - 2] && isHan(text[i]) && (text[i - 1] == U'了' || text[i - 1] == U'一')
            && !isNumeral(text[i]) && !readings[i - 2].empty())
            readings[i] = readings[i - 2];
    }
    // 待在, 待了一天 is staying (dai1), also inside a dictionary phrase read dai4 (待在家里);
    // 有待, 等待 and 对待 keep dai4.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const char32_t prev = i > 0 ? text[i - 1] : 0;
        const char32_t next2 = i + 2 < text.size() ? text[i + 2] : 0;
        if (text[i] == U'待' && readings[i] == "dai4" && !oneOf(prev, U"有等对接看期招款优虐善亟")
            && (text[i + 1] == U'在' || (text[i + 1] == U'了' && (isNumeral(next2) || oneOf(next2, U"几半整好很")))))
            readings[i] = "dai1";
    }
    // Wherever the segmenter put the word edges: 背不动 is too heavy to carry (背 bei1),
    // 好喝两口 is being fond of a drink (好 hao4), not a tasty one, and 几行字 counts lines
    // of writing (行 hang2).
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i + 1] == U'行' && (isNumeral(text[i]) || oneOf(text[i], U"这那几每"))
            && oneOf(text[i + 2], U"字诗"))
            readings[i + 1] = "hang2";
        if (text[i] == U'背' && oneOf(text[i + 1], U"不得") && text[i + 2] == U'动')
            readings[i] = "bei1";
        else if (text[i] == U'好' && oneOf(text[i + 1], U"喝吃抽") && i + 3 < text.size()
            && oneOf(text[i + 2], U"两几") && oneOf(text[i + 3], U"口杯"))
            readings[i] = "hao4";
    }
    // 还了 giving something back: 了 is the aspect particle (把书还了), but 还了得 stays.
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == U'了' && text[i - 1] == U'还' && readings[i - 1] == "huan2"
            && !(i + 1 < text.size() && text[i + 1] == U'得'))
            readings[i] = "le5";
    }
    readDailyTalk(text, readings);
}

} // namespace tavimar::frontend::rules
