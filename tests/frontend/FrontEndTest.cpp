// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/FrontEnd.h"
#include "frontend/UserReadings.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <unistd.h>

using tavimar::frontend::FrontEnd;
using tavimar::frontend::ReadingSource;
using tavimar::frontend::sourceName;
using tavimar::frontend::decodeUtf8;

namespace {

const FrontEnd& frontEnd()
{
    static const std::unique_ptr<FrontEnd> loaded = [] {
        std::string error;
        auto f = FrontEnd::load(TAVIMAR_ZH_DIR, &error);
        if (!f)
            ADD_FAILURE() << error;
        return f;
    }();
    return *loaded;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The syllables read for `word` where it first stands in `sentence` (Han text only).
std::string readingOf(const std::string& sentence, const std::string& word)
{
    const std::u32string text = decodeUtf8(sentence);
    const size_t at = text.find(decodeUtf8(word));
    if (at == std::u32string::npos)
        return "<" + word + " not in sentence>";
    std::vector<std::string> syllables;
    for (auto& w : words(frontEnd().toPinyin(sentence))) {
        while (!w.empty() && std::string(",.?!").find(w.back()) != std::string::npos)
            w.pop_back();
        syllables.push_back(w);
    }
    const size_t count = decodeUtf8(word).size();
    if (at + count > syllables.size())
        return "<too few syllables: " + frontEnd().toPinyin(sentence) + ">";
    std::string out;
    for (size_t i = at; i < at + count; ++i)
        out += (out.empty() ? "" : " ") + syllables[i];
    return out;
}

struct ReadingCase {
    const char* sentence;
    const char* word;
    const char* expected;
};

class WordReading : public testing::TestWithParam<ReadingCase> { };

TEST_P(WordReading, IsTheOneSaid)
{
    const auto& c = GetParam();
    EXPECT_EQ(readingOf(c.sentence, c.word), c.expected) << c.sentence;
}

INSTANTIATE_TEST_SUITE_P(Polyphones, WordReading, testing::Values(
    ReadingCase { "我们去银行取钱。", "银行", "yin2 hang2" },
    ReadingCase { "他一个人在路上行走。", "行走", "xing2 zou3" },
    ReadingCase { "这个错误又重复出现了。", "重复", "chong2 fu4" },
    ReadingCase { "这件事情非常重要。", "重要", "zhong4 yao4" },
    ReadingCase { "孩子们都长大了。", "长大", "zhang3 da4" },
    ReadingCase { "我们去爬长城吧。", "长城", "chang2 cheng2" },
    ReadingCase { "我想了解一下情况。", "了解", "liao3 jie3" },
    ReadingCase { "警方还原了事故的经过。", "还原", "huan2 yuan2" },
    ReadingCase { "你还是先回家吧。", "还是", "hai2 shi4" },
    ReadingCase { "他是一名年轻的干部。", "干部", "gan4 bu4" },
    ReadingCase { "她在公司当会计。", "会计", "kuai4 ji4" },
    ReadingCase { "我喜欢听音乐。", "音乐", "yin1 yue4" },
    ReadingCase { "祝你生日快乐！", "快乐", "kuai4 le4" },
    ReadingCase { "他在电影里扮演一个重要的角色。", "角色", "jue2 se4" },
    ReadingCase { "这个东西的质量很好。", "质量", "zhi4 liang4" },
    ReadingCase { "我们的目的地是北京。", "目的地", "mu4 di4 di4" },
    // Mainland tones inside words the dictionary gives in another standard.
    ReadingCase { "他的成绩很好。", "成绩", "cheng2 ji4" },
    ReadingCase { "请填写出生日期。", "日期", "ri4 qi1" },
    ReadingCase { "这里很危险。", "危险", "wei1 xian3" },
    ReadingCase { "这是一座综合大楼。", "综合", "zong1 he2" }));

INSTANTIATE_TEST_SUITE_P(FunctionWords, WordReading, testing::Values(
    ReadingCase { "她高兴地笑了。", "高兴地", "gao1 xing4 de5" },
    ReadingCase { "我们在草地上玩。", "草地上玩", "cao3 di4 shang4 wan2" },
    ReadingCase { "这只猫很可爱。", "只", "zhi1" },
    ReadingCase { "这只是开始。", "只", "zhi3" },
    ReadingCase { "老师教我们唱歌。", "教", "jiao1" },
    ReadingCase { "我得走了。", "得", "dei3" },
    ReadingCase { "你得好好学习。", "得", "dei3" },
    ReadingCase { "他唱得好。", "得", "de5" },
    ReadingCase { "他得了第一名。", "得", "de2" },
    ReadingCase { "他得了重感冒。", "得了", "de2 le5" },
    ReadingCase { "你今天走得了吗？", "走得了", "zou3 de5 liao3" },
    ReadingCase { "草地上有一只小猫。", "一只", "yi4 zhi1" },
    ReadingCase { "没关系，慢慢来。", "没关系", "mei2 guan1 xi5" },
    ReadingCase { "他跑得很快。", "得", "de5" },
    ReadingCase { "厨房着火了！", "着火", "zhao2 huo3" },
    ReadingCase { "睡觉前要刷牙。", "睡觉", "shui4 jiao4" },
    ReadingCase { "这条河很长。", "长", "chang2" },
    ReadingCase { "大家都来了。", "大家都", "da4 jia1 dou1" },
    ReadingCase { "银行行长来了。", "银行行长", "yin2 hang2 hang2 zhang3" }));

// A character used as a verb in its everyday sense, outside a fixed word or inside one.
INSTANTIATE_TEST_SUITE_P(EverydayVerbs, WordReading, testing::Values(
    ReadingCase { "这袋米重三公斤。", "重", "zhong4" },
    ReadingCase { "这酒太冲了。", "冲", "chong4" },
    ReadingCase { "桌上的硬币多得数不过来。", "数", "shu3" },
    ReadingCase { "收银员把钱数了两遍。", "数", "shu3" },
    ReadingCase { "爷爷在院子里种了几棵树。", "种", "zhong4" },
    ReadingCase { "这种药饭后吃。", "这种", "zhe4 zhong3" },
    ReadingCase { "你把书还了没有？", "还", "huan2" },
    ReadingCase { "我还了解一些情况。", "还", "hai2" },
    ReadingCase { "这么多菜我一个人吃不了。", "吃不了", "chi1 bu4 liao3" },
    ReadingCase { "我不了解他。", "不了解", "bu4 liao3 jie3" },
    ReadingCase { "你现在干哪一行？", "一行", "yi4 hang2" },
    ReadingCase { "我们一行五人去了云南。", "一行", "yi4 xing2" },
    ReadingCase { "他一坐船就晕船。", "晕船", "yun4 chuan2" },
    ReadingCase { "他突然晕倒了。", "晕倒", "yun1 dao3" },
    ReadingCase { "做饺子要先和面。", "和面", "huo2 mian4" },
    ReadingCase { "他背起书包就走。", "背", "bei1" },
    ReadingCase { "把菜洗好沥干水。", "沥干", "li4 gan1" },
    ReadingCase { "我去倒水。", "倒水", "dao4 shui3" },
    ReadingCase { "他睡了一大觉。", "觉", "jiao4" },
    ReadingCase { "我觉得不错。", "觉得", "jue2 de5" },
    ReadingCase { "她毕业以后当了护士。", "当", "dang1" },
    ReadingCase { "这次又上当了。", "上当", "shang4 dang4" },
    ReadingCase { "我昨晚睡不着。", "睡不着", "shui4 bu4 zhao2" },
    ReadingCase { "把第二行删掉。", "第二行", "di4 er4 hang2" },
    ReadingCase { "修电脑得多少钱？", "得", "dei3" },
    // 过 of having done something is neutral, as the everyday sentences label it (坐过飞机).
    ReadingCase { "他得过一次肺炎。", "得过", "de2 guo5" },
    ReadingCase { "我跑得过他。", "跑得过", "pao3 de5 guo4" },
    ReadingCase { "这个手机的质量很差。", "差", "cha4" }));

// Single characters as everyday verbs and measure words, each beside the reading its
// neighbours keep; and phrases whose mainland reading holds in any context.
INSTANTIATE_TEST_SUITE_P(EverydayWordsAndMeasures, WordReading, testing::Values(
    ReadingCase { "你在这儿待一会儿。", "待", "dai1" },
    ReadingCase { "他在家里待了三天。", "待", "dai1" },
    ReadingCase { "他待我很好。", "待", "dai4" },
    ReadingCase { "她在床上铺了一条毯子。", "铺", "pu1" },
    ReadingCase { "他住在学校的上铺。", "上铺", "shang4 pu4" },
    ReadingCase { "她的头发散着。", "散", "san3" },
    ReadingCase { "他饭后散着步回家。", "散", "san4" },
    ReadingCase { "这双鞋真禁穿。", "禁", "jin1" },
    ReadingCase { "这里禁止停车。", "禁止", "jin4 zhi3" },
    ReadingCase { "他往口袋里塞东西。", "塞", "sai1" },
    ReadingCase { "他去过很多边塞城市。", "边塞", "bian1 sai4" },
    ReadingCase { "他把铅笔削好了。", "削", "xiao1" },
    ReadingCase { "公司削减了开支。", "削减", "xue1 jian3" },
    ReadingCase { "这周末我抽个空。", "空", "kong4" },
    ReadingCase { "他累得倒在床上就睡了。", "倒", "dao3" },
    ReadingCase { "他把牛奶倒在地上了。", "倒", "dao4" },
    ReadingCase { "买两卷胶带。", "两卷", "liang3 juan3" },
    ReadingCase { "这套书有三卷。", "三卷", "san1 juan4" },
    ReadingCase { "老师让我们排成三行。", "三行", "san1 hang2" },
    ReadingCase { "黑板上写着两行字。", "两行", "liang3 hang2" },
    ReadingCase { "他们俩吵完又和好了。", "和好", "he2 hao3" },
    ReadingCase { "把面和好了再包。", "和好", "huo2 hao3" },
    ReadingCase { "我们班得了第一名。", "得了", "de2 le5" },
    ReadingCase { "好！我们走吧。", "好", "hao3" },
    ReadingCase { "他从小就好学。", "好学", "hao4 xue2" },
    ReadingCase { "我宁可自己去。", "宁可", "ning4 ke3" },
    ReadingCase { "他俩是同学。", "他俩", "ta1 lia3" },
    ReadingCase { "阳光很晃眼。", "晃眼", "huang3 yan3" },
    ReadingCase { "她留着长发。", "长发", "chang2 fa4" },
    ReadingCase { "你要好好学习。", "好好学习", "hao3 hao3 xue2 xi2" }));

INSTANTIATE_TEST_SUITE_P(ToneChanges, WordReading, testing::Values(
    ReadingCase { "我们一样高。", "一样", "yi2 yang4" },
    ReadingCase { "我们一起走吧。", "一起", "yi4 qi3" },
    ReadingCase { "他等了一天。", "一天", "yi4 tian1" },
    ReadingCase { "他得了第一名。", "第一", "di4 yi1" },
    ReadingCase { "国家统一了。", "统一", "tong3 yi1" },
    ReadingCase { "一月很冷。", "一月", "yi1 yue4" },
    ReadingCase { "这本书写于二零一九年。", "二零一九", "er4 ling2 yi1 jiu3" },
    ReadingCase { "今天是十一月一日。", "十一月一日", "shi2 yi1 yue4 yi1 ri4" },
    ReadingCase { "我有一百块钱。", "一百", "yi1 bai3" },
    ReadingCase { "他跑了一千米。", "一千米", "yi4 qian1 mi3" },
    ReadingCase { "最后一比一打平。", "一比一", "yi1 bi3 yi1" },
    ReadingCase { "让我看一看。", "看一看", "kan4 yi5 kan4" },
    ReadingCase { "给我一个苹果。", "一个", "yi2 ge4" },
    // A number used as a label keeps its tone; a quantity changes it.
    ReadingCase { "请一号顾客到三号窗口。", "一号", "yi1 hao4" },
    ReadingCase { "我家住在一楼。", "一楼", "yi1 lou2" },
    ReadingCase { "她上一年级了。", "一年级", "yi1 nian2 ji2" },
    ReadingCase { "他得了一等奖。", "一等奖", "yi1 deng3 jiang3" },
    ReadingCase { "坐一路公交车。", "一路", "yi1 lu4" },
    ReadingCase { "祝你一路平安。", "一路", "yi2 lu4" },
    ReadingCase { "数到一", "一", "yi1" },
    ReadingCase { "你不要走。", "不要", "bu2 yao4" },
    ReadingCase { "这样不好。", "不好", "bu4 hao3" },
    ReadingCase { "他不是老师。", "不是", "bu2 shi4" },
    ReadingCase { "我不去。", "不去", "bu2 qu4" },
    ReadingCase { "我不吃。", "不吃", "bu4 chi1" }));

TEST(FrontEnd, TraditionalReadsAsSimplified)
{
    const std::pair<const char*, const char*> pairs[] = {
        { "銀行業務很重要。", "银行业务很重要。" },
        { "他長得很高，頭髮很長。", "他长得很高，头发很长。" },
        { "警方還原了事故經過。", "警方还原了事故经过。" },
        { "會計學習了一個新軟體。", "会计学习了一个新软体。" },
    };
    for (const auto& [traditional, simplified] : pairs)
        EXPECT_EQ(frontEnd().toPinyin(traditional), frontEnd().toPinyin(simplified)) << simplified;
}

TEST(FrontEnd, OutputForm)
{
    const std::pair<const char*, const char*> cases[] = {
        // u-umlaut as v, tones as digits.
        { "女儿穿绿色的衣服", "nv3 er2 chuan1 lv4 se4 de5 yi1 fu5" },
        // Latin words stand as written; sentence marks become ASCII and attach to the word before.
        { "Hello，世界！", "Hello, shi4 jie4!" },
        { "我用e-mail发给Tom。", "wo3 yong4 e-mail fa1 gei3 Tom." },
        // A run of marks is one pause, the strongest of them; quotes and brackets are not read.
        { "真的吗？！……「好」", "zhen1 de5 ma5! hao3" },
        // Every sentence end (text/SentenceEnd.h) is a full stop at least, a line break too.
        { "标题\n正文；结束…好", "biao1 ti2. zheng4 wen2. jie2 shu4. hao3" },
        // Symbols without a reading are dropped.
        { "☃你好☃", "ni3 hao3" },
        { "", "" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(frontEnd().toPinyin(input), expected) << input;
}

TEST(FrontEnd, EverySyllableIsNumberedPinyin)
{
    const std::string out = frontEnd().toPinyin(
        "国务院总理在会议上强调，要把发展经济的着力点放在实体经济上，重视干部队伍建设。");
    const std::regex syllable("[a-z]+[1-5][,.?!]?");
    for (const auto& w : words(out))
        EXPECT_TRUE(std::regex_match(w, syllable)) << w << " in " << out;
    EXPECT_EQ(words(out).size(), 36u) << out;
}

TEST(FrontEnd, BadInputNeitherCrashesNorHangs)
{
    std::string mixed = "\xED\xA0\x80\xED\xBF\xBF"  // encoded lone surrogates
                        "\xC0\xAF\xE4\xBD"          // overlong form, cut sequence
                        "\xFF\xFE\x80你好";
    EXPECT_EQ(frontEnd().toPinyin(mixed), "ni3 hao3");

    const std::string digits(1 << 20, '7');
    EXPECT_FALSE(frontEnd().toPinyin(digits).empty());
    // The same written in Han numerals, as the normaliser gives them, with many a 一.
    std::string numerals;
    while (numerals.size() < (1u << 20))
        numerals += "一二一零一";
    EXPECT_EQ(words(frontEnd().toPinyin(numerals)).size(), decodeUtf8(numerals).size());

    std::string marks;
    for (int i = 0; i < 10000; ++i)
        marks += i % 2 ? "，" : "!";
    EXPECT_EQ(frontEnd().toPinyin("好" + marks + "好"), "hao3! hao3");

    std::string han;
    while (han.size() < (1u << 20))
        han += "重重叠叠的长长的行行";
    const auto out = words(frontEnd().toPinyin(han));
    EXPECT_EQ(out.size(), decodeUtf8(han).size());
}

// The caller's readings: a user's entries (the longest wins over the front end's own
// choice) and fixed spans from SSML <phoneme>, which win over both.
TEST(FrontEnd, CallersReadings)
{
    using tavimar::frontend::FixedReading;
    using tavimar::frontend::ReadingRequest;
    const auto user = tavimar::frontend::UserReadings::parse(
        "单雪\tshan4 xue3\n单\tdan1\n银行\tyin2 hang4\n一\tyi1\n");
    ASSERT_TRUE(user.problems.empty());
    const std::string queue = "请单雪到3号窗口";
    const auto byteOf = [](const std::string& s, const std::string& part) { return s.find(part); };
    struct Case {
        const char* name;
        std::string text;
        std::vector<FixedReading> fixed;
        bool withUser;
        std::string expected;
        size_t unfitted;
    };
    const Case cases[] = {
        {"NothingAddedReadsAsBefore", queue, {}, false, frontEnd().toPinyin(queue), 0},
        {"TheLongestEntry", queue, {}, true, "qing3 shan4 xue3 dao4 san1 hao4 chuang1 kou3", 0},
        {"TraditionalTextFindsTheEntry", "請單雪到櫃台", {}, true, "qing3 shan4 xue3 dao4 gui4 tai2", 0},
        {"AnEntryBeatsTheDictionary", "去银行", {}, true, "qu4 yin2 hang4", 0},
        {"ToneChangesStillFollow", "一个", {}, true, "yi2 ge4", 0},
        {"PhonemeWinsOverTheEntry", queue, {{byteOf(queue, "单"), byteOf(queue, "到"), "Dan1 xue3"}}, true,
            "qing3 dan1 xue3 dao4 san1 hao4 chuang1 kou3", 0},
        {"PhonemeOverDigitsReadsTheirWords", queue, {{byteOf(queue, "3"), byteOf(queue, "窗"), "san4 hao4"}}, false,
            "qing3 shan4 xue3 dao4 san4 hao4 chuang1 kou3", 0},
        {"PhonemeThatDoesNotFitIsReadNormally", queue, {{byteOf(queue, "单"), byteOf(queue, "到"), "shan4"}}, true,
            "qing3 shan4 xue3 dao4 san1 hao4 chuang1 kou3", 1},
        {"PhonemeThatIsNotPinyin", queue, {{byteOf(queue, "单"), byteOf(queue, "到"), "ʂan xɥe"}}, false,
            frontEnd().toPinyin(queue), 1},
    };
    for (const Case& c : cases) {
        ReadingRequest request;
        request.user = c.withUser ? &user.readings : nullptr;
        request.fixed = c.fixed;
        const auto result = frontEnd().toPinyin(c.text, request);
        EXPECT_EQ(result.pinyin, c.expected) << c.name;
        EXPECT_EQ(result.unfitted.size(), c.unfitted) << c.name;
    }
}

class DataFolder : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path()
            / ("frontend-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void write(const std::string& bytes)
    {
        std::ofstream(m_dir / "reader.bin", std::ios::binary) << bytes;
    }

    std::string realData(size_t bytes)
    {
        std::ifstream in(std::string(TAVIMAR_ZH_DIR) + "/reader.bin", std::ios::binary);
        std::string data(bytes, '\0');
        in.read(data.data(), static_cast<std::streamsize>(bytes));
        data.resize(static_cast<size_t>(in.gcount()));
        return data;
    }

    std::filesystem::path m_dir;
};

TEST_F(DataFolder, MissingOrDamagedDataIsRefusedWithAReason)
{
    std::string error;
    EXPECT_EQ(FrontEnd::load(m_dir.string(), &error), nullptr);
    EXPECT_NE(error.find("reader.bin"), std::string::npos) << error;

    const std::string damaged[] = {
        "",
        "not reading data at all",
        realData(64),     // header whose sections lie past the end
        realData(100000), // cut in the middle of a table
    };
    for (const auto& bytes : damaged) {
        write(bytes);
        error.clear();
        EXPECT_EQ(FrontEnd::load(m_dir.string(), &error), nullptr) << bytes.size();
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(DataFolder, DataOfAnotherSchemaIsRefusedAndNamesItsInputs)
{
    std::ifstream in(std::string(TAVIMAR_ZH_DIR) + "/reader.bin", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = data.find("schema ");
    ASSERT_NE(at, std::string::npos);
    // The data names the version of every input it was generated from.
    for (const char* input : { "input jieba python3-jieba ", "input terra rime-data-terra-pinyin ",
             "input char-defaults golang-github-mozillazg-go-pinyin-dev ", "input everyday.sent - " })
        EXPECT_NE(data.find(input), std::string::npos) << input;

    data[at + 7] = '9';
    write(data);
    std::string error;
    EXPECT_EQ(FrontEnd::load(m_dir.string(), &error), nullptr);
    EXPECT_NE(error.find("schema 9"), std::string::npos) << error;
}

} // namespace

// Why each character was read as it was: the chain of sources, and the input it stands for.
TEST(FrontEndExplain, NamesEverySourceInTheChain)
{
    std::string error;
    const auto frontEnd = FrontEnd::load(TAVIMAR_ZH_DIR, &error);
    ASSERT_NE(frontEnd, nullptr) << error;
    const std::string text = "你是干哪一行的？2019年他请了三天假。";
    const auto explained = frontEnd->explain(text);
    auto find = [&](const std::string& c, size_t nth = 0) -> const FrontEnd::Explained* {
        for (const auto& e : explained)
            if (e.character == c && nth-- == 0)
                return &e;
        return nullptr;
    };
    auto chain = [](const FrontEnd::Explained& e) {
        std::string out;
        for (const auto& s : e.steps)
            out += std::string(sourceName(s.source)) + " " + s.syllable + " [" + s.detail + "]; ";
        return out;
    };
    // A rule says hang2, and names its id and line.
    const auto* hang = find("行");
    ASSERT_NE(hang, nullptr);
    EXPECT_EQ(hang->reading, "hang2");
    ASSERT_FALSE(hang->steps.empty());
    EXPECT_EQ(hang->steps.back().source, ReadingSource::Rule) << chain(*hang);
    EXPECT_NE(hang->steps.back().detail.find("行.trade"), std::string::npos) << chain(*hang);
    EXPECT_NE(hang->steps.back().detail.find("rules.txt:"), std::string::npos) << chain(*hang);
    // 一 before a fourth tone: the tone change is the last step, the first its base reading.
    const auto* yi = find("一");
    ASSERT_NE(yi, nullptr);
    EXPECT_EQ(yi->reading, "yi4");
    ASSERT_GE(yi->steps.size(), 2u) << chain(*yi);
    EXPECT_EQ(yi->steps.back().source, ReadingSource::ToneChange) << chain(*yi);
    EXPECT_EQ(yi->steps.front().syllable, "yi1") << chain(*yi);
    // The year's characters point back at the digits they were said for.
    const auto* er = find("二");
    ASSERT_NE(er, nullptr);
    EXPECT_EQ(text.substr(er->inputStart, er->inputEnd - er->inputStart), "2019");
    // The model gives its margin; a curated word names its list and line.
    const auto* de = find("的");
    ASSERT_NE(de, nullptr);
    ASSERT_FALSE(de->steps.empty());
    EXPECT_EQ(de->steps.front().source, ReadingSource::Model) << chain(*de);
    EXPECT_EQ(de->steps.front().detail.rfind("margin ", 0), 0u) << chain(*de);
    const auto curated = frontEnd->explain("他一个人在家看家");
    bool named = false;
    for (const auto& e : curated)
        for (const auto& s : e.steps)
            named = named || (s.source == ReadingSource::Curated && s.detail.find("overrides.txt:") != std::string::npos);
    EXPECT_TRUE(named);
    // Explaining reads as toPinyin does.
    std::string joined;
    for (const auto& e : explained)
        joined += (joined.empty() ? "" : " ") + e.reading;
    std::string plain = frontEnd->toPinyin(text);
    std::erase_if(plain, [](char c) { return c == ',' || c == '.' || c == '?' || c == '!'; });
    EXPECT_EQ(joined, plain);
}
