// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/rules/WordRules.h"

#include "frontend/rules/RuleText.h"

#include <algorithm>

namespace tavimar::frontend::rules {

namespace {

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

} // namespace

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

} // namespace tavimar::frontend::rules
