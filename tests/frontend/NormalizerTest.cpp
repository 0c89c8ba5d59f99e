// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/Normalizer.h"
#include "frontend/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

using namespace tavimar::frontend;

namespace {

std::string say(const std::string& text) { return encodeUtf8(normalize(decodeUtf8(text))); }

struct Case {
    const char* text;
    const char* said;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << '"' << c.text << "\" -> \"" << c.said << '"'; }

class Normalize : public testing::TestWithParam<Case> { };

TEST_P(Normalize, SaysWhatAMandarinReaderSays)
{
    EXPECT_EQ(say(GetParam().text), GetParam().said) << GetParam().text;
}

const Case kIntegers[] = {
    { "0", "零" },
    { "7", "七" },
    { "10", "十" },
    { "15", "十五" },
    { "20", "二十" },
    { "110", "一百一十" },
    { "1005", "一千零五" },
    { "10050", "一万零五十" },
    { "12000", "一万二千" },
    { "100000", "十万" },
    { "1,234,567", "一百二十三万四千五百六十七" },
    { "20,000人", "两万人" },
    { "100000001", "一亿零一" },
    { "100001000", "一亿零一千" },
    { "12345678901234", "十二万三千四百五十六亿七千八百九十万一千二百三十四" },
    { "1,2,3", "一,二,三" },
    { "共有3。", "共有三。" },
};
INSTANTIATE_TEST_SUITE_P(Integers, Normalize, testing::ValuesIn(kIntegers));

const Case kDecimalsAndScales[] = {
    { "7.25", "七点二五" },
    { "0.5", "零点五" },
    { "0.0001", "零点零零零一" },
    { "3.0", "三点零" },
    { "3.5万", "三点五万" },
    { "2亿", "两亿" },
    { "20亿", "二十亿" },
    { "3.5亿元", "三点五亿元" },
    { "1.5倍", "一点五倍" },
    { "iOS 17.2", "iOS 十七点二" },
};
INSTANTIATE_TEST_SUITE_P(DecimalsAndScales, Normalize, testing::ValuesIn(kDecimalsAndScales));

const Case kSigns[] = {
    { "-5", "负五" },
    { "-2%", "负百分之二" },
    { "-5℃", "零下五摄氏度" },
    { "气温-5度", "气温零下五度" },
    { "−3.5", "负三点五" },
    { "+3℃", "零上三摄氏度" },
    { "±0.5", "正负零点五" },
    { "3×4", "三乘四" },
    { "1 + 1 = 2", "一加一等于二" },
    { "1920x1080", "一千九百二十乘一千零八十" },
    { "6÷3=2", "六除以三等于二" },
};
INSTANTIATE_TEST_SUITE_P(SignsAndOperators, Normalize, testing::ValuesIn(kSigns));

const Case kPercentFractionsRatios[] = {
    { "23%", "百分之二十三" },
    { "0.8%", "百分之零点八" },
    { "涨了0.8%", "涨了百分之零点八" },
    { "100%", "百分之一百" },
    { "5‰", "千分之五" },
    { "1/3", "三分之一" },
    { "2/3", "三分之二" },
    { "4/4拍", "四分之四拍" },
    // Fractions written as one character, alone or after a whole number; powers.
    { "加½勺盐", "加二分之一勺盐" },
    { "2¾杯水", "二又四分之三杯水" },
    { "⅓", "三分之一" },
    { "2^10", "二的十次方" },
    { "3^2=9", "三的二次方等于九" },
    { "1/4决赛", "四分之一决赛" },
    { "1:1000", "一比一千" },
    { "16:9", "十六比九" },
    { "比分2:1", "比分二比一" },
    { "3:2获胜", "三比二获胜" },
    { "以3:0战胜对手", "以三比零战胜对手" },
    { "比分3-2", "比分三比二" },
    { "最后以11-8先拔头筹", "最后以十一比八先拔头筹" },
    { "以3-5人为一组", "以三到五人为一组" },
    // A ratio is said like a score: 两 before 千, 万 and 亿.
    { "比例2000:1", "比例两千比一" },
    { "2000:1", "两千比一" },
    { "比分2000-1", "比分两千比一" },
};
INSTANTIATE_TEST_SUITE_P(PercentFractionsRatios, Normalize, testing::ValuesIn(kPercentFractionsRatios));

const Case kTwo[] = {
    { "第2", "第二" },
    { "第2名", "第二名" },
    { "No.1", "第一" },
    { "2位", "两位" },
    { "2个", "两个" },
    { "2个月", "两个月" },
    { "2000元", "两千元" },
    { "2,000元", "两千元" },
    { "2万", "两万" },
    { "2000万", "两千万" },
    { "下午2点", "下午两点" },
    { "下午2点15分", "下午两点十五分" },
    { "2点5分", "两点五分" },
    { "2点5", "二点五" },
    { "2倍", "两倍" },
    { "2天后", "两天后" },
    { "2公斤", "两公斤" },
    { "2h", "两小时" },
    { "2L", "两升" },
    { "2GB", "两GB" },
    { "12个", "十二个" },
    { "102个", "一百零二个" },
    { "2.5", "二点五" },
    { "2号", "二号" },
    { "2月", "二月" },
    { "2日", "二日" },
    { "2年级", "二年级" },
    { "2次方", "二次方" },
    { "2点5", "二点五" },
    { "2%", "百分之二" },
    { "200", "二百" },
    { "2B铅笔", "二B铅笔" },
};
INSTANTIATE_TEST_SUITE_P(TwoOrLiang, Normalize, testing::ValuesIn(kTwo));

const Case kYearsAndDates[] = {
    { "2019年", "二零一九年" },
    { "2000年", "二零零零年" },
    { "第3章写于2019年", "第三章写于二零一九年" },
    { "公元前221年", "公元前二二一年" },
    { "3年", "三年" },
    { "100年", "一百年" },
    { "上元元年（674年）", "上元元年（六七四年）" },
    { "649年七月", "六四九年七月" },
    { "938年，吴权击败南汉", "九三八年，吴权击败南汉" },
    { "长达150年，", "长达一百五十年，" },
    { "125年后", "一百二十五年后" },
    { "《红楼梦》(1987)", "《红楼梦》(一九八七)" },
    { "（2015版）", "（二零一五版）" },
    { "2022届毕业生", "二零二二届毕业生" },
    { "1000年前", "一千年前" },
    { "5000年", "五千年" },
    { "2000多年前", "两千多年前" },
    { "80年代", "八十年代" },
    { "97年6月", "九七年六月" },
    { "90后", "九零后" },
    { "8090后", "八零九零后" },
    { "2031年6月9日", "二零三一年六月九日" },
    { "2031-06-09", "二零三一年六月九日" },
    { "2031/6/9", "二零三一年六月九日" },
    { "2031.6.9", "二零三一年六月九日" },
    { "2019-12", "二零一九年十二月" },
    { "06-09", "六月九日" },
    { "12/1", "十二月一日" },
    { "6月9日", "六月九日" },
    { "9日", "九日" },
    { "9号", "九号" },
    { "2031年06月09日", "二零三一年六月九日" },
    { "2019至2020年", "二零一九至二零二零年" },
    { "9·11事件", "九一一事件" },
    { "5.1劳动节", "五一劳动节" },
    { "3.15晚会", "三一五晚会" },
    { "3.5节课", "三点五节课" },
};
INSTANTIATE_TEST_SUITE_P(YearsAndDates, Normalize, testing::ValuesIn(kYearsAndDates));

const Case kClockTimes[] = {
    { "9:05", "九点零五分" },
    { "14:30", "十四点三十分" },
    { "9:05:30", "九点零五分三十秒" },
    { "9:00", "九点" },
    { "下午2:00", "下午两点" },
    { "0:30", "零点三十分" },
    { "24:00", "二十四点" },
    { "9：05", "九点零五分" },
    { "08时05分", "八时零五分" },
    { "2031年6月9日14:30", "二零三一年六月九日十四点三十分" },
    { "25:30", "二十五比三十" },
    { "9:30 am", "上午九点三十分" },
    { "3:00PM", "下午三点" },
};
INSTANTIATE_TEST_SUITE_P(ClockTimes, Normalize, testing::ValuesIn(kClockTimes));

const Case kDigitByDigit[] = {
    { "13812345678", "一三八一二三四五六七八" },
    { "热线400-800-1234", "热线四零零八零零一二三四" },
    { "010-12345678", "零一零一二三四五六七八" },
    { "电话：(010)12345678", "电话：零一零一二三四五六七八" },
    { "+86 138 1234 5678", "加八六一三八一二三四五六七八" },
    { "Tel: 010-1234-5678", "Tel: 零一零一二三四五六七八" },
    { "拨打110", "拨打一一零" },
    { "手机号码是：13812345678", "手机号码是：一三八一二三四五六七八" },
    { "验证码 4821", "验证码 四八二一" },
    { "Hotel 1234", "Hotel 一千二百三十四" },
    { "邮编100000", "邮编一零零零零零" },
    { "卡号6222 0212 3456 7890", "卡号六二二二零二一二三四五六七八九零" },
    { "007", "零零七" },
    { "0086", "零零八六" },
    { "302室", "三零二室" },
    { "302会议室", "三零二会议室" },
    // Room numbers after the room's name too; a quantity there stays a quantity.
    { "会议室301", "会议室三零一" },
    { "请到房间1201。", "请到房间一二零一。" },
    { "在病房305的门口", "在病房三零五的门口" },
    { "会议室300平方米", "会议室三百平方米" },
    { "教室120人", "教室一百二十人" },
    { "会议室301今天下午开会", "会议室三零一今天下午开会" },
    { "实验室203正在装修", "实验室二零三正在装修" },
    { "宿舍120间", "宿舍一百二十间" },
    { "我家住在3楼302", "我家住在三楼三零二" },
    { "这栋楼300多人", "这栋楼三百多人" },
    { "请拨打110或者120", "请拨打一一零或者一二零" },
    { "拨打12345和12315", "拨打一二三四五和一二三一五" },
    { "考了110或者120分", "考了一百一十或者一百二十分" },
    { "会议室200多平方米", "会议室二百多平方米" },
    { "坐3路公交车", "坐三路公交车" },
    // Flights, trains and doors are named digit by digit wherever their number stands.
    { "房间号1201", "房间号一二零一" },
    { "门牌号102", "门牌号一零二" },
    { "航班号1234", "航班号一二三四" },
    { "航班号CA 1234", "航班号CA 一二三四" },
    { "乘坐MU5735航班", "乘坐MU五七三五航班" },
    { "搭乘1461次列车", "搭乘一四六一次列车" },
    { "3号楼1单元201", "三号楼一单元二零一" },
    { "跑了1461次", "跑了一千四百六十一次" },
    { "USB 3.0", "USB 三点零" },
    { "192.168.1.1", "一九二点一六八点一点一" },
    { "1.2.3.4.5", "一点二点三点四点五" },
    { "1234567890123456789012", "一二三四，五六七八，九零一二，三四五六，七八九零，一二" },
    // A code word does not swallow a quantity after it.
    { "电话费100元", "电话费一百元" },
};
INSTANTIATE_TEST_SUITE_P(DigitByDigit, Normalize, testing::ValuesIn(kDigitByDigit));

const Case kMoney[] = {
    { "¥100", "一百元" },
    { "￥100", "一百元" },
    { "$5", "五美元" },
    { "$2", "两美元" },
    { "€20", "二十欧元" },
    { "£3", "三英镑" },
    { "US$100", "一百美元" },
    { "HK$50", "五十港元" },
    { "¥3.5万", "三点五万元" },
    { "涨到了7.25元", "涨到了七点二五元" },
    { "5块", "五块" },
    { "100 USD", "一百美元" },
    { "2RMB", "两元" },
    { "本次消费¥58.50", "本次消费五十八点五元" },
    { "余额1,024.00元", "余额一千零二十四元" },
};
INSTANTIATE_TEST_SUITE_P(Money, Normalize, testing::ValuesIn(kMoney));

const Case kUnits[] = {
    { "5kg", "五千克" },
    { "5 kg", "五千克" },
    { "3g", "三克" },
    { "5g", "五克" },
    { "10km", "十千米" },
    { "5m", "五米" },
    { "20cm", "二十厘米" },
    { "3mm", "三毫米" },
    { "100m²", "一百平方米" },
    { "50m2", "五十平方米" },
    { "2km²", "两平方千米" },
    { "120km/h", "一百二十千米每小时" },
    { "25°C", "二十五摄氏度" },
    { "98°F", "九十八华氏度" },
    { "90°角", "九十度角" },
    { "500ml", "五百毫升" },
    { "500mL", "五百毫升" },
    { "3t", "三吨" },
    { "16GB", "十六GB" },
    { "30min", "三十分钟" },
    { "10s", "十秒" },
    { "220V", "二百二十伏" },
    { "3#楼", "三号楼" },
    { "24小时", "二十四小时" },
};
INSTANTIATE_TEST_SUITE_P(Units, Normalize, testing::ValuesIn(kUnits));

const Case kRanges[] = {
    { "3-5天", "三到五天" },
    { "3~5", "三到五" },
    { "3～5", "三到五" },
    { "10:00-12:00", "十点到十二点" },
    { "9:00~17:00", "九点到十七点" },
    { "上午8:00-下午5:30", "上午八点到下午五点三十分" },
    { "1-2个", "一到两个" },
    { "2-3个", "两到三个" },
    { "2至3天", "两至三天" },
    { "1000-2000元", "一千到两千元" },
    { "¥100-200", "一百到二百元" },
    { "$5-$10", "五到十美元" },
    { "5%-10%", "百分之五到百分之十" },
    { "3-5%", "百分之三到百分之五" },
    { "-5~3℃", "零下五到三摄氏度" },
    { "10-20kg", "十到二十千克" },
    { "2019-2020年", "二零一九到二零二零年" },
    { "2019年-2020年", "二零一九年到二零二零年" },
    { "2019-2020赛季", "二零一九到二零二零赛季" },
    { "1989-90年", "一九八九到九零年" },
    { "2014-15赛季", "二零一四到一五赛季" },
    { "2016/17赛季", "二零一六到一七赛季" },
    { "2007/2008学年", "二零零七到二零零八学年" },
    { "黄兴（1874-1916）", "黄兴（一八七四到一九一六）" },
    { "芝柏9600-0019机芯", "芝柏九六零零-零零一九机芯" },
    { "1000-2000", "一千到两千" },
    { "3天-5天", "三天到五天" },
};
INSTANTIATE_TEST_SUITE_P(Ranges, Normalize, testing::ValuesIn(kRanges));

const Case kFullWidth[] = {
    { "１２３", "一百二十三" },
    { "１２％", "百分之十二" },
    { "ＡＢＣ", "ABC" },
    { "２０３１－０６－０９", "二零三一年六月九日" },
    { "３．５万", "三点五万" },
};
INSTANTIATE_TEST_SUITE_P(FullWidth, Normalize, testing::ValuesIn(kFullWidth));

const Case kLatinAndPassThrough[] = {
    { "你好，世界！", "你好，世界！" },
    { "Hello world.", "Hello world." },
    { "COVID-19疫情", "COVID-19疫情" },
    { "MP3", "MP3" },
    { "H5N1", "H5N1" },
    { "A4纸", "A4纸" },
    { "单号SF1234567890", "单号SF一二三四五六七八九零" },
    { "G1234次列车", "G一二三四次列车" },
    { "A380", "A三八零" },
    { "5G网络", "五G网络" },
    { "3D打印", "三D打印" },
    { "5g网络", "五g网络" },
    { "iPhone 6s", "iPhone 六s" },
    { "3rd", "3rd" },
    { "1990s", "1990s" },
    { "::::", "::::" },
    { "---", "---" },
    { "①", "一" },
    { "第Ⅲ卷", "第三卷" },
};
INSTANTIATE_TEST_SUITE_P(LatinAndPassThrough, Normalize, testing::ValuesIn(kLatinAndPassThrough));

struct SayAsCase {
    SayAs kind;
    const char* text;
    const char* said;
};

std::ostream& operator<<(std::ostream& os, const SayAsCase& c)
{
    return os << static_cast<int>(c.kind) << " \"" << c.text << "\" -> \"" << c.said << '"';
}

class NormalizeAs : public testing::TestWithParam<SayAsCase> { };

TEST_P(NormalizeAs, ReadsTheTextAsTheKindAskedFor)
{
    const auto& c = GetParam();
    EXPECT_EQ(encodeUtf8(normalizeAs(decodeUtf8(c.text), c.kind)), c.said) << c.text;
}

const SayAsCase kSayAs[] = {
    { SayAs::Cardinal, "12345", "一万二千三百四十五" },
    { SayAs::Cardinal, "007", "七" },
    { SayAs::Cardinal, "2,000", "两千" },
    { SayAs::Cardinal, "-5", "负五" },
    { SayAs::Cardinal, "3.14", "三点一四" },
    { SayAs::Cardinal, "13812345678", "一百三十八亿一千二百三十四万五千六百七十八" },
    { SayAs::Digits, "12345", "一二三四五" },
    { SayAs::Digits, "2019", "二零一九" },
    { SayAs::Telephone, "400-800-1234", "四零零八零零一二三四" },
    { SayAs::Telephone, "+86 10 1234 5678", "加八六一零一二三四五六七八" },
    { SayAs::Telephone, "(010) 12345678", "零一零一二三四五六七八" },
    { SayAs::Telephone, "110", "一一零" },
    { SayAs::Telephone, "拨 + 86 10", "拨加八六一零" },
    { SayAs::Date, "2031-06-09", "二零三一年六月九日" },
    { SayAs::Date, "2031/6/9", "二零三一年六月九日" },
    { SayAs::Date, "20310609", "二零三一年六月九日" },
    { SayAs::Date, "2031-06", "二零三一年六月" },
    { SayAs::Date, "6/9", "六月九日" },
    { SayAs::Date, "2031年6月9日", "二零三一年六月九日" },
    { SayAs::Date, "明天", "明天" },
};
INSTANTIATE_TEST_SUITE_P(SayAs, NormalizeAs, testing::ValuesIn(kSayAs));

// A date that running text writes the same way is read the same when say-as names it.
TEST(NormalizeAs, DatesReadAsInRunningText)
{
    for (const char* date : { "2031-06-09", "2031/06/09", "2031.6.9", "2031-06", "2031/6", "06-09", "1999-12-31" })
        EXPECT_EQ(encodeUtf8(normalizeAs(decodeUtf8(date), SayAs::Date)), say(date)) << date;
}

// What comes out is Han text, Latin words, spaces and punctuation: no digit survives outside
// a Latin word, nothing decoded badly is passed on, and the text does not blow up.
void expectTame(const std::u32string& in, const std::u32string& out, bool latinInInput)
{
    EXPECT_LE(out.size(), 4 * in.size() + 16);
    for (char32_t c : out) {
        ASSERT_FALSE(c >= 0xD800 && c <= 0xDFFF) << "surrogate in output";
        ASSERT_FALSE(c >= 0xFF10 && c <= 0xFF19) << "full-width digit in output";
        if (!latinInInput) {
            ASSERT_FALSE(c >= U'0' && c <= U'9') << "digit in output: " << encodeUtf8(out.substr(0, 200));
        }
    }
}

std::u32string repeat(std::u32string_view piece, size_t length)
{
    std::u32string s;
    s.reserve(length + piece.size());
    while (s.size() < length)
        s += piece;
    return s;
}

// Built when the test runs, not when the tests are listed.
struct Hostile {
    const char* name;
    std::u32string (*make)();
};

std::ostream& operator<<(std::ostream& os, const Hostile& h) { return os << h.name; }

class NormalizeHostile : public testing::TestWithParam<Hostile> { };

TEST_P(NormalizeHostile, FinishesWithBoundedOutput)
{
    const std::u32string text = GetParam().make();
    expectTame(text, normalize(text), false);
    for (SayAs kind : { SayAs::Cardinal, SayAs::Digits, SayAs::Telephone, SayAs::Date })
        expectTame(text, normalizeAs(text, kind), false);
}

constexpr size_t kMiB = 1 << 20;
// Long enough that work growing with the square of the length would never finish.
constexpr size_t kLong = 1 << 16;
const Hostile kHostile[] = {
    { "MegabyteOfDigits", [] { return repeat(U"1234567890", kMiB); } },
    { "FullWidthDigits", [] { return repeat(U"１２３４５６７８９０", 100000); } },
    { "PunctuationLine", [] { return repeat(U"，。！？：；、…—-~:/.,%‰℃¥$", 10000); } },
    { "PunctuationOnly", [] { return repeat(U"。", 10000); } },
    { "FortyDigits", [] { return std::u32string(U"1234567890123456789012345678901234567890"); } },
    { "LoneSurrogatesAndReplacement",
        [] { return std::u32string { 0xD800, U'1', 0xDFFF, U'2', 0xFFFD, U'%', 0xDC00 }; } },
    { "DottedChain", [] { return repeat(U"1.", kLong); } },
    { "HyphenChain", [] { return repeat(U"1-", kLong); } },
    { "ColonChain", [] { return repeat(U"1:", kLong); } },
    { "SlashChain", [] { return repeat(U"1/", kLong); } },
    { "GroupedThousands", [] { return U"1" + repeat(U",000", kLong); } },
    { "SpacedDigits", [] { return repeat(U"1 ", kLong); } },
    { "CodeWordThenSpacedDigits", [] { return U"电话" + repeat(U"12 ", kLong); } },
    { "SignsAndCurrency", [] { return repeat(U"-¥+$±−5~", kLong); } },
    { "RangeWordsAfterTwo", [] { return repeat(U"2至", kLong); } },
    { "NumbersAfterMeasureWords", [] { return repeat(U"3天-", kLong); } },
    { "Brackets", [] { return repeat(U"(0", kLong); } },
    { "OperatorsOnly", [] { return repeat(U"1+=×", kLong); } },
};
INSTANTIATE_TEST_SUITE_P(Robustness, NormalizeHostile, testing::ValuesIn(kHostile),
    [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST(NormalizeHostile, LongDigitRunIsReadDigitByDigitInGroups)
{
    const std::u32string digits = repeat(U"9", kMiB);
    const std::u32string out = normalize(digits);
    size_t nines = 0;
    for (char32_t c : out) {
        ASSERT_TRUE(c == U'九' || c == U'，');
        nines += c == U'九';
    }
    EXPECT_EQ(nines, digits.size());
}

// Random mixes of the characters that numbers are made of: whatever they form, every digit
// is said and nothing grows out of bounds.
TEST(NormalizeHostile, RandomNumberLikeTextLeavesNoDigit)
{
    const std::u32string alphabet = U"0123456789０９.,:/-~～+−±×=%‰℃°¥$€ 年月日号个点第比分元至后()#电话：";
    uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::u32string text;
        const size_t length = 1 + round % 40;
        for (size_t k = 0; k < length; ++k) {
            state = state * 1664525u + 1013904223u;
            text.push_back(alphabet[(state >> 8) % alphabet.size()]);
        }
        SCOPED_TRACE(encodeUtf8(text));
        expectTame(text, normalize(text), false);
    }
}

} // namespace
