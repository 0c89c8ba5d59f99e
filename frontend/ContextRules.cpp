// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ContextRules.h"

#include <algorithm>

namespace tavimar::frontend {

namespace {

bool oneOf(char32_t c, std::u32string_view set)
{
    return c != 0 && set.find(c) != std::u32string_view::npos;
}

bool startsWith(std::u32string_view text, size_t at, std::u32string_view prefix)
{
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

bool isNumeral(char32_t c)
{
    return c != 0 && std::u32string_view(U"零〇一二三四五六七八九十百千两").find(c) != std::u32string_view::npos;
}

// Whether the run of numerals ending just before index starts after the character lead
// (第二行: true for lead 第).
bool numeralsAfter(std::u32string_view text, size_t index, char32_t lead)
{
    size_t k = index;
    while (k > 0 && isNumeral(text[k - 1]))
        --k;
    return k < index && k > 0 && text[k - 1] == lead;
}

// 睡 a few characters before 觉 makes it sleep (睡了一大觉, 睡的觉), not feeling.
bool sleptBefore(std::u32string_view text, size_t index)
{
    for (size_t d = 1; d <= 4 && d <= index; ++d) {
        if (text[index - d] == U'睡')
            return true;
        if (!isHan(text[index - d]))
            return false;
    }
    return false;
}

// 吐 with what one spits out next to it (吐了一口痰, 把籽吐出来): tu3; being sick stays tu4.
bool spitOut(std::u32string_view text, size_t index)
{
    const size_t from = index >= 4 ? index - 4 : 0;
    const std::u32string_view before = text.substr(from, index - from);
    const std::u32string_view after = text.substr(index + 1, 5);
    for (std::u32string_view what : {U"一口", U"痰", U"口水", U"籽", U"核", U"骨头", U"舌头", U"烟圈", U"泡泡"}) {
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

// 请, 放 or 休 a few characters before a length of time ending at index: 请了三天假.
bool tookLeave(std::u32string_view text, size_t index)
{
    for (size_t d = 2; d <= 6 && d <= index; ++d) {
        if (oneOf(text[index - d], U"请放休"))
            return true;
        if (!isHan(text[index - d]))
            return false;
    }
    return false;
}

// 一起 or 一同 a few characters on: what came before was joined to what follows (药和水一起),
// unless it is mixing into one (和在一起).
bool togetherAfter(std::u32string_view text, size_t index)
{
    const std::u32string_view after = text.substr(index + 1, 6);
    for (std::u32string_view word : {U"一起", U"一同", U"一块儿"}) {
        const size_t at = after.find(word);
        if (at != std::u32string_view::npos && at > 0 && !oneOf(after[at - 1], U"在到成")
            && std::all_of(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(at), isHan))
            return true;
    }
    return false;
}

// Whether what starts at index is honoured with offerings: 观音, 财神, 祖宗.
bool honoured(std::u32string_view text, size_t index)
{
    for (std::u32string_view who : { U"菩萨", U"观音", U"佛", U"祖宗", U"财神", U"牌位" })
        if (startsWith(text, index, who))
            return true;
    return false;
}

// Food right after index, or after a 了, 点, 些, 个 or numeral or two: 炸鸡翅, 炸了些丸子.
bool friedFood(std::u32string_view text, size_t index)
{
    size_t k = index + 1;
    while (k < text.size() && k <= index + 2 && (oneOf(text[k], U"了点些个几") || isNumeral(text[k])))
        ++k;
    return k < text.size() && oneOf(text[k], U"鸡鱼虾薯丸油春带排茄藕糕");
}

// A character standing alone as a word, used as a verb in its everyday sense: the weight
// after 重 (重三吨), the strong smell or manner of 冲 (这酒很冲), counting with 数 (数不过来),
// planting with 种 (种了几棵树), giving back with 还 (把书还了), carrying with 背 (背起书包)
// and a trade with 行 (干哪一行).
void readVerb(std::u32string_view text, size_t i, std::string& r)
{
    const char32_t c = text[i];
    const char32_t prev = i > 0 ? text[i - 1] : 0;
    const char32_t prev2 = i > 1 ? text[i - 2] : 0;
    const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
    const char32_t next2 = i + 2 < text.size() ? text[i + 2] : 0;
    const char32_t next3 = i + 3 < text.size() ? text[i + 3] : 0;
    if (c == U'重' && oneOf(next, U"一二两三四五六七八九十几百千半")) {
        r = "zhong4";
    } else if (c == U'冲' && r == "chong1"
        && (oneOf(prev, U"很太好真挺够") || oneOf(next, U"我你他她它着"))) {
        r = "chong4";
    } else if (c == U'数' && r == "shu4" && oneOf(next, U"不了一着过完清到钱")
        && !oneOf(prev, U"多少半无分整倍级参函指系常变位")) {
        r = "shu3";
    } else if (c == U'种' && r == "zhong3" && isHan(prev)
        && !oneOf(prev, U"这那哪几每各一二两三四五六七八九十百千多某同此该另本有别品物人兵")
        && oneOf(next, U"了着过的菜花树地田草瓜豆")) {
        r = "zhong4";
    } else if (c == U'还' && r == "hai2"
        && ((next == U'了' && next2 != U'解') || next == U'给'
            || (oneOf(next, U"你我他她") && (next2 == 0 || !isHan(next2) || oneOf(next2, U"钱书了吧"))))) {
        r = "huan2";
    } else if (c == U'差' && oneOf(prev, U"很太真挺较最更越")) {
        r = "cha4"; // 质量很差: poor
    } else if (c == U'背' && r == "bei4" && oneOf(next, U"起回走动")) {
        r = "bei1";
    } else if (c == U'行' && r == "xing2"
        && ((prev == U'一' && oneOf(prev2, U"哪这那每干")) || (oneOf(prev, U"这那哪") && oneOf(prev2, U"干做入"))
            || (isNumeral(prev) && numeralsAfter(text, i, U'第')))) {
        r = "hang2";
    } else if (c == U'觉' && r == "jue2" && sleptBefore(text, i)) {
        r = "jiao4";
    } else if (c == U'当' && r == "dang4" && next == U'了' && !oneOf(prev, U"上受妥恰适相正得")) {
        r = "dang1";
    } else if (c == U'当' && r == "dang4" && oneOf(next, U"兵官老医司班代主经演记律护厨保")) {
        r = "dang1"; // taking a role: 当兵, 当老师, 当医生
    } else if (c == U'和' && ((r == "hu2" && isHan(next) && !oneOf(next, U"了啦啊牌"))
                   || (r != "he2" && togetherAfter(text, i)))) {
        r = "he2"; // winning at cards ends a phrase (打牌和了); before a noun and 一起 it joins two
    } else if (c == U'为' && r == "wei2" && !oneOf(prev, U"选作称视成以变化改认分当即则乃")
        && (oneOf(next, U"我你他她它咱您大别") || startsWith(text, i + 1, U"人民"))) {
        r = "wei4"; // for someone: 为别人着想, 为你准备的
    } else if (c == U'涨' && r == "zhang3"
        && (next == U'红' || (next == U'得' && oneOf(next2, U"通满发")))) {
        r = "zhang4"; // swelling, of a face: 脸涨得通红
    } else if (c == U'别' && r == "bie4") {
        r = "bie2"; // bie4 belongs to 别扭 and 别犟, whole words; alone 别 is "don't" or "other"
    } else if (c == U'吐' && r == "tu4" && spitOut(text, i)) {
        r = "tu3";
    } else if (c == U'好' && r == "hao4" && isHan(prev)
        && !oneOf(prev, U"我你他她它们也很最就都还又不太真更挺爱谁只偏")
        && (next == 0 || !isHan(next) || oneOf(next, U"了这那再自以后的吧呢吗啊没就一几每我你他她它"))) {
        r = "hao3"; // the result of a verb, before its object or at the end: 处理好这件事, 准备好了
    } else if (c == U'扇' && r == "shan4" && oneOf(next, U"我你他她它")) {
        r = "shan1"; // 扇他: to slap; the measure word is never followed by a person
    } else if (c == U'粘' && r == "nian2" && oneOf(next, U"在住到上着满")) {
        r = "zhan1"; // 粘在锅底: sticking to
    } else if (c == U'空' && r == "kong4" && next == U'了' && (next2 == 0 || !isHan(next2))
        && !oneOf(prev, U"有没抽得")) {
        r = "kong1"; // 冰箱空了: empty
    } else if (c == U'应' && r == "ying4" && oneOf(next, U"在按多少尽及注避先")) {
        r = "ying1"; // 应在饭后服用: should
    } else if (c == U'禁' && r == "jin4" && oneOf(prev, U"很挺真太不较")
        && oneOf(next, U"洗穿用摔磨晒泡冻")) {
        r = "jin1"; // 很禁洗: stands up to
    } else if (c == U'薄' && r == "bo2"
        && (oneOf(prev, U"得很太真挺更") || oneOf(next, U"点些") || (next == U'一' && oneOf(next2, U"点些")))) {
        r = "bao2"; // 切得薄一点: thin
    } else if (c == U'劲' && r == "jing4"
        && (oneOf(prev, U"没有使费个股点子手身") || oneOf(next, U"儿头大小足都可"))) {
        r = "jin4"; // 孩子劲可大了, 一点劲: strength, not the literary strong (霜风劲, 劲骑)
    } else if (c == U'倒' && isNumeral(next) && oneOf(next2, U"次趟") && isHan(next3)) {
        r = oneOf(next3, U"车公地") ? "dao3" : "dao4"; // 倒两次车: changing trains; 倒两次水: pouring
    } else if (c == U'调' && r == "tiao2"
        && (next == U'去' || (prev2 == U'把' && oneOf(prev, U"我你他她"))
            || (prev == U'的' && oneOf(next, U"太很挺真有高低")))) {
        r = "diao4"; // 把他调到外地, 调去总部: transferring; 歌的调太高: the key
    } else if (c == U'落' && r == "luo4"
        && ((next == U'家' && oneOf(next2, U"里了")) || startsWith(text, i + 1, U"车上")
            || startsWith(text, i + 1, U"公司") || startsWith(text, i + 1, U"办公室")
            || startsWith(text, i + 1, U"教室") || startsWith(text, i + 1, U"宿舍")
            || startsWith(text, i + 1, U"出租车"))) {
        r = "la4"; // 手机落家里了: left behind
    } else if (c == U'供' && r == "gong1" && honoured(text, i + (oneOf(next, U"着了") ? 2 : 1))) {
        r = "gong4"; // 供着观音像: an offering
    } else if (c == U'炸' && r == "zha4" && friedFood(text, i)) {
        r = "zha2"; // 炸点鸡翅: deep-frying food
    } else if (c == U'假' && r == "jia3" && oneOf(prev, U"天周月拜期") && tookLeave(text, i)) {
        r = "jia4"; // 请了三天假: leave
    }
}

// Single characters used as verbs in everyday text, where the model leans to the reading
// of the compounds: staying with 待 (待了一下午, 待在家里), a cover spread with 铺 (铺了一张
// 席子), hair or things lying loose with 散着 (but 散着步), lasting wear with 禁 (很禁洗), a
// blank or free time with 个空 (留个空), 好 closing a clause (好！), stuffing with 塞 (路上塞
// 得厉害), paring with 削 (削得很尖), and falling down (他倒在地上, 倒在了床上) against
// pouring (把水倒在盆里).
void readEverydayWord(std::u32string_view text, size_t i, std::string& r)
{
    const char32_t c = text[i];
    const char32_t prev = i > 0 ? text[i - 1] : 0;
    const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
    const char32_t next2 = i + 2 < text.size() ? text[i + 2] : 0;
    if (c == U'待' && r == "dai4"
        && (oneOf(next, U"了在着") || startsWith(text, i + 1, U"一会") || startsWith(text, i + 1, U"会儿"))) {
        r = "dai1";
    } else if (c == U'铺' && r == "pu4" && oneOf(next, U"了着上好开满在成平")) {
        r = "pu1";
    } else if (c == U'散' && next == U'着') {
        r = next2 == U'步' ? "san4" : "san3"; // 散着步 is a stroll
    } else if (c == U'禁' && r == "jin4" && oneOf(prev, U"很挺真太最") && isHan(next)) {
        r = "jin1";
    } else if (c == U'空' && r == "kong1" && prev == U'个' && (next == 0 || !isHan(next) || next == U'儿')) {
        r = "kong4"; // 留个空, 抽个空: a blank or free time
    } else if (c == U'好' && r == "hao4" && (next == 0 || !isHan(next))) {
        r = "hao3"; // 好！, 这样最好。: liking something always has an object after it
    } else if (c == U'塞' && r != "sai1" && !oneOf(prev, U"出边要关")
        && (oneOf(next, U"了进满到在给住着不得一上下回入车东钱纸书衣饭点") || oneOf(prev, U"堵把又都"))) {
        r = "sai1";
    } else if (c == U'削' && r != "xiao1" && !oneOf(next, U"减弱价发职")
        && (oneOf(next, U"了皮好成掉去尖苹梨铅土个一得着下果") || prev == U'把')) {
        r = "xiao1";
    } else if (c == U'倒' && next == U'在') {
        // 把水倒在地上 pours; without 把 or 将 in the clause, someone falls (倒在地上).
        bool poured = false;
        for (size_t k = i; k > 0 && isHan(text[k - 1]) && !poured; --k)
            poured = text[k - 1] == U'把' || text[k - 1] == U'将';
        if (poured)
            r = "dao4";
        else if (oneOf(next2, U"地床沙血路")
            || (next2 == U'了' && i + 3 < text.size() && oneOf(text[i + 3], U"地床沙血路")))
            r = "dao3";
    }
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
        } else if (text[i] == U'和' && next == U'好' && readings[i] == "huo2") {
            bool mixing = i + 2 < text.size() && oneOf(text[i + 2], U"面泥馅");
            for (size_t d = 1; d <= 5 && d <= i && !mixing; ++d)
                mixing = oneOf(text[i - d], U"面泥馅粉");
            if (!mixing)
                readings[i] = "he2";
        } else if (text[i] == U'得' && next == U'了' && i > 0 && oneOf(text[i - 1], U"队班组")
            && readings[i] == "de5" && readings[i + 1] == "liao3") {
            readings[i] = "de2";
            readings[i + 1] = "le5";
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

// Husks, peel or seeds among the few Han characters after 吐: 吐瓜子皮, 吐了一地瓜子壳.
bool spatHusks(std::u32string_view text, size_t k)
{
    for (size_t d = 0; d < 6 && k + d < text.size() && isHan(text[k + d]); ++d) {
        if (oneOf(text[k + d], U"壳皮") || startsWith(text, k + d, U"瓜子"))
            return true;
    }
    return false;
}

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
        } else if (c == U'吐' && r == "tu4" && spatHusks(text, i + 1)) {
            r = "tu3"; // 吐了一地瓜子壳, 吐葡萄皮: spitting out
        } else if (c == U'和' && r != "huo2" && next == U'好' && mixedDough(text, i)) {
            r = "huo2"; // 把面和好了: kneading
        } else if (c == U'卷' && r == "juan4" && oneOf(prev, U"很太真挺又更")
            && (next == 0 || !isHan(next) || oneOf(next, U"的了又"))) {
            r = "juan3"; // 头发很卷, 又长又卷: curly
        }
    }
}

} // namespace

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
}

} // namespace tavimar::frontend
