// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SsmlFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimar::msc {
namespace {

const char* kindName(SsmlSayAs kind)
{
    switch (kind) {
    case SsmlSayAs::Cardinal:
        return "cardinal";
    case SsmlSayAs::Digits:
        return "digits";
    case SsmlSayAs::Telephone:
        return "telephone";
    case SsmlSayAs::Date:
        return "date";
    }
    return "?";
}

// Handlers that leave a visible trace of what reached them.
const SsmlTextHandlers& tracingHandlers()
{
    static const SsmlTextHandlers handlers{
        [](std::string_view text) { return "M(" + std::string(text) + ")"; },
        [](std::string_view text) { return "Y(" + std::string(text) + ")"; },
        [](std::string_view text, SsmlSayAs kind) { return std::string(kindName(kind)) + ":" + std::string(text); },
        {},
        [](std::string_view text, const std::vector<SsmlPhoneme>& phonemes) {
            std::string out = "P(" + std::string(text);
            for (const auto& p : phonemes)
                out += "|" + std::string(text.substr(p.begin, p.end - p.begin)) + "=" + p.ph;
            return out + ")";
        },
    };
    return handlers;
}

struct FilterCase {
    const char* what;
    SsmlLanguage voice;
    std::string in;
    std::string out;
};

class SsmlFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(SsmlFilterTest, RewritesToTheSpokenSubset)
{
    const FilterCase& c = GetParam();
    EXPECT_EQ(prepareSsml(c.in, c.voice, tracingHandlers()), c.out) << c.what;
}

constexpr auto kOther = SsmlLanguage::Other;
constexpr auto kMandarin = SsmlLanguage::Mandarin;

INSTANTIATE_TEST_SUITE_P(Allowlist, SsmlFilterTest,
    testing::Values(
        FilterCase{"allowed elements and attributes stay", kOther,
            R"(<speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang="en-US"><p><s>Hi<break time="500ms"/> <emphasis level="strong">there</emphasis>.</s></p><mark name="m1"/><lang xml:lang="en-GB">x</lang></speak>)",
            R"(<speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang="en-US"><p><s>Hi<break time="500ms"/> <emphasis level="strong">there</emphasis>.</s></p><mark name="m1"/><voice xml:lang="en-GB">x</voice></speak>)"},
        FilterCase{"audio gives its fallback, never its source", kOther,
            R"(<speak><audio src="/etc/passwd">fallback</audio></speak>)", "<speak>fallback</speak>"},
        FilterCase{"empty audio leaves nothing", kOther, R"(a<audio src="/etc/hostname"/>b)", "ab"},
        FilterCase{"nested audio and its description", kOther,
            R"(<audio src="a.wav"><desc>a beep</desc><audio src="/etc/passwd">inner</audio> outer</audio>)", "inner outer"},
        FilterCase{"unknown elements go, their text stays", kOther,
            R"(<speak><foo bar="1">text</foo><tts:style field="x">more</tts:style><metadata>not said</metadata><lexicon uri="/etc/passwd"/></speak>)",
            "<speak>textmore</speak>"},
        FilterCase{"lang without a language is only text", kOther, R"(<lang>a</lang><lang xml:lang="">b</lang>)", "ab"},
        FilterCase{"element names in capitals", kOther, R"(<BREAK time="1s"/><Prosody rate="slow">a</Prosody>)",
            R"(<break time="1s"/><prosody rate="slow">a</prosody>)"},
        FilterCase{"prosody keeps checked values only", kOther,
            R"(<prosody rate="fast" pitch="+10%" volume="-6dB" src="/etc/passwd" onload="x">a</prosody><prosody rate="file:///etc/passwd" pitch="../x" volume="1e9">b</prosody>)",
            R"(<prosody rate="fast" pitch="+10%" volume="-6dB">a</prosody><prosody>b</prosody>)"},
        FilterCase{"break values", kOther, R"(<break time="/etc/passwd" strength="strong"/><break time="1.5s" time="/x"/><break strength="huge"/><break time="10000ms"/><break time="10.001s"/><break time="99999999999ms"/>)",
            R"(<break strength="strong"/><break time="1.5s"/><break/><break time="10000ms"/><break time="10s"/><break time="10s"/>)"},
        FilterCase{"voice names are names, not paths", kOther,
            R"(<voice name="../../etc">a</voice><voice name="en-us+f3" gender="female" age="30" src="x">b</voice><voice name="/tmp/v" gender="robot">c</voice>)",
            R"(a<voice name="en-us+f3" gender="female" age="30">b</voice>c)"},
        FilterCase{"mark names and say-as attributes", kOther,
            R"(<mark name="a b/c"/><say-as interpret-as="characters" format="x/../y">ab</say-as>)",
            R"(<mark/><say-as interpret-as="characters">ab</say-as>)"},
        FilterCase{"a foreign namespace and bad language tags go", kOther,
            R"(<speak xmlns="http://example.org/" xml:lang="../../x">a</speak>)", "<speak>a</speak>"},
        FilterCase{"sub is said as its alias", kOther, R"(<sub alias="World &quot;Health&quot; Organization">WHO</sub>)",
            "World \"Health\" Organization"}));

INSTANTIATE_TEST_SUITE_P(Text, SsmlFilterTest,
    testing::Values(
        FilterCase{"entities are decoded and written again", kOther,
            "a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#20320;&#x597D;|&#0;&#xD800;&#x110000;&#99999999999;&bogus;| & x &",
            "a &lt;b&gt; &amp; \"c\" 'd' 你好|| &amp; x &amp;"},
        FilterCase{"declarations and their entities are never read", kOther,
            R"(<!DOCTYPE speak [<!ENTITY xxe SYSTEM "file:///etc/passwd"><!ENTITY a "]>">]><speak>&xxe;&a;ok</speak>)",
            "<speak>ok</speak>"},
        FilterCase{"comments and instructions go, CDATA is text", kOther,
            R"(<?xml version="1.0"?><!-- <audio src="/etc/passwd"/> --><speak><![CDATA[a<b & <audio src="/etc/passwd"/>]]></speak>)",
            R"(<speak>a&lt;b &amp; &lt;audio src="/etc/passwd"/&gt;</speak>)"},
        FilterCase{"control characters and broken UTF-8 go", kOther, "a\x01" "b\xFF" "c\x1B[0m", "abc[0m"},
        FilterCase{"a lone less-than sign is text", kOther, "1 < 2 <3 <", "1 &lt; 2 &lt;3 &lt;"}));

INSTANTIATE_TEST_SUITE_P(Malformed, SsmlFilterTest,
    testing::Values(
        FilterCase{"an unterminated tag drops the rest", kOther, R"(<speak>Hello <break time="1s")", "<speak>Hello </speak>"},
        FilterCase{"an unterminated value drops the rest", kOther, R"(<speak>Hi <voice name="en>x</speak>)", "<speak>Hi </speak>"},
        FilterCase{"open elements are closed at the end", kOther, R"(<speak><prosody rate="slow">Hi)",
            R"(<speak><prosody rate="slow">Hi</prosody></speak>)"},
        FilterCase{"crossed elements are closed in order", kOther, "<speak><emphasis>a</speak>b</emphasis>",
            "<speak><emphasis>a</emphasis></speak>b"},
        FilterCase{"stray end tags go", kOther, "</p>a</speak>b", "ab"},
        FilterCase{"unterminated comment, instruction, declaration", kOther, "a<!-- b", "a"},
        FilterCase{"unterminated declaration", kOther, "a<!DOCTYPE x [ <!ENTITY y 'z'>", "a"},
        FilterCase{"unterminated CDATA is text", kOther, "a<![CDATA[<b>", "a&lt;b&gt;"},
        FilterCase{"nothing at all", kOther, "", ""}));

INSTANTIATE_TEST_SUITE_P(ChineseScope, SsmlFilterTest,
    testing::Values(
        FilterCase{"text of a Mandarin voice goes through the transform", kMandarin, "<speak>你好</speak>",
            "<speak>M(你好)</speak>"},
        FilterCase{"Mandarin tags name the pinyin voice", kMandarin,
            R"(<speak xml:lang="zh-CN">你好<s xml:lang = 'zh'>a</s><s xml:lang="ZH-Hans-CN">b</s><s xml:lang="cmn">c</s></speak>)",
            R"(<speak xml:lang="cmn-latn-pinyin">M(你好)<s xml:lang="cmn-latn-pinyin">M(a)</s><s xml:lang="cmn-latn-pinyin">M(b)</s><s xml:lang="cmn-latn-pinyin">M(c)</s></speak>)"},
        FilterCase{"another language leaves the scope", kMandarin,
            R"(<speak>你好<voice xml:lang="en-US">hello</voice>再见<voice name="en-us">bye</voice></speak>)",
            R"(<speak>M(你好)<voice xml:lang="en-US">hello</voice>M(再见)<voice name="en-us">bye</voice></speak>)"},
        FilterCase{"Hong Kong and Macau tags are Cantonese", kMandarin,
            R"(<s xml:lang="zh-HK">你好</s><s xml:lang="zh-MO">a</s><s xml:lang="zh-yue">b</s>)",
            R"(<s xml:lang="yue">Y(你好)</s><s xml:lang="yue">Y(a)</s><s xml:lang="yue">Y(b)</s>)"},
        FilterCase{"an English voice reads tagged Chinese through the transform", kOther,
            R"(<speak>hi<p xml:lang="cmn">你好</p><voice name="zh+f3">早</voice><s xml:lang="zhx">z</s></speak>)",
            R"(<speak>hi<p xml:lang="cmn-latn-pinyin">M(你好)</p><voice name="cmn-latn-pinyin+f3">M(早)</voice><s xml:lang="zhx">z</s></speak>)"},
        FilterCase{"a voice chosen by sex stays in the language", kMandarin,
            R"(<voice gender="male">你好</voice><s xml:lang="zh-HK"><voice age="9" xml:lang="x y">a</voice></s><voice gender="female" name="en">b</voice>)",
            R"(<voice gender="male" xml:lang="cmn-latn-pinyin">M(你好)</voice><s xml:lang="yue"><voice age="9" xml:lang="yue">Y(a)</voice></s><voice gender="female" name="en">b</voice>)"},
        FilterCase{"text across dropped elements is read as one", kMandarin, "<speak>共<b>3</b>个<!-- x -->人</speak>",
            "<speak>M(共3个人)</speak>"},
        FilterCase{"alias and fallback are read too", kMandarin,
            R"(<sub alias="世界卫生组织">WHO</sub>和<audio src="/etc/passwd">提示音</audio>)", "M(世界卫生组织和提示音)"},
        FilterCase{"white space is not handed over", kMandarin, "<speak>\n<p>你好</p>\n</speak>",
            "<speak>\n<p>M(你好)</p>\n</speak>"}));

INSTANTIATE_TEST_SUITE_P(SayAs, SsmlFilterTest,
    testing::Values(
        FilterCase{"each kind reaches the normaliser, then the transform", kMandarin,
            R"(<say-as interpret-as="cardinal">123</say-as><say-as interpret-as="digits">2031</say-as><say-as interpret-as="telephone">400-800-1234</say-as><say-as interpret-as="date" format="ymd">2031-06-09</say-as><say-as interpret-as="number">7</say-as>)",
            "M(cardinal:123)M(digits:2031)M(telephone:400-800-1234)M(date:2031-06-09)M(cardinal:7)"},
        FilterCase{"surrounding text is read on its own", kMandarin,
            R"(电话<say-as interpret-as="telephone">110</say-as>。)", "M(电话)M(telephone:110)M(。)"},
        FilterCase{"markup and entities inside are reduced to text", kMandarin,
            R"(<say-as interpret-as="date">2031&#x2F;6<break time="1s"/><sub alias="/">-</sub>9<audio src="/etc/passwd"/></say-as>)",
            "M(date:2031/6/9)"},
        FilterCase{"an unterminated say-as is still read", kMandarin, R"(<say-as interpret-as="digits">123)", "M(digits:123)"},
        FilterCase{"nested say-as ends with the outer one", kMandarin,
            R"(<say-as interpret-as="digits">1<say-as interpret-as="cardinal">2</say-as>3</say-as>4)", "M(digits:123)M(4)"},
        FilterCase{"Cantonese scope", kMandarin, R"(<s xml:lang="zh-HK"><say-as interpret-as="cardinal">12</say-as></s>)",
            R"(<s xml:lang="yue">Y(cardinal:12)</s>)"},
        FilterCase{"other kinds stay for the engine", kMandarin, R"(<say-as interpret-as="characters">AB</say-as>)",
            R"(<say-as interpret-as="characters">M(AB)</say-as>)"},
        FilterCase{"outside Chinese the element stays", kOther, R"(<say-as interpret-as="digits">123</say-as>)",
            R"(<say-as interpret-as="digits">123</say-as>)"}));

// A pinyin phoneme reaches the Mandarin handler as a span of its text; anything else about it
// is read as the text alone.
INSTANTIATE_TEST_SUITE_P(Phoneme, SsmlFilterTest,
    testing::Values(
        FilterCase{"a pinyin phoneme is a span of the Mandarin text", kMandarin,
            R"(<speak>请<phoneme alphabet="x-pinyin" ph="shan4 xue3">单雪</phoneme>到<phoneme alphabet="x-pinyin" ph="hang2">行</phoneme></speak>)",
            "<speak>P(请单雪到行|单雪=shan4 xue3|行=hang2)</speak>"},
        FilterCase{"other alphabets, other languages, empty and self-closing phonemes are only text", kMandarin,
            R"(<phoneme alphabet="ipa" ph="ʂan">单</phoneme><voice xml:lang="en-US"><phoneme alphabet="x-pinyin" ph="a1">a</phoneme></voice><phoneme alphabet="x-pinyin" ph="b1"></phoneme><phoneme alphabet="x-pinyin" ph="c1"/>雪)",
            R"(M(单)<voice xml:lang="en-US">a</voice>M(雪))"},
        FilterCase{"markup inside a phoneme leaves it read as written", kMandarin,
            R"(<phoneme alphabet="x-pinyin" ph="shan4 xue3">单<break/>雪</phoneme>)", R"(M(单)<break/>M(雪))"},
        FilterCase{"the outer of nested phonemes counts, and an unclosed one ends with the text", kMandarin,
            R"(<phoneme alphabet="x-pinyin" ph="a1 b2"><phoneme alphabet="x-pinyin" ph="c3">单</phoneme>雪</phoneme><phoneme alphabet="x-pinyin" ph="d4">行)",
            "P(单雪行|单雪=a1 b2|行=d4)"},
        FilterCase{"an English voice reads a phoneme in a Chinese element", kOther,
            R"(Hi <s xml:lang="zh-CN"><phoneme alphabet="x-pinyin" ph="shan4">单</phoneme></s>)",
            R"(Hi <s xml:lang="cmn-latn-pinyin">P(单|单=shan4)</s>)"}));

TEST(SsmlFilterLatinTest, LatinWordsInChineseGoToTheLatinVoice)
{
    SsmlTextHandlers handlers = tracingHandlers();
    handlers.latinVoice = "en-us+f2";
    struct Case {
        SsmlLanguage voice;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {kMandarin, "我喜欢用Windows 10电脑。", R"(M(我喜欢用)<voice name="en-us+f2">Windows 10</voice>M(电脑。))"},
        {kOther, R"(<s xml:lang="zh">用Windows</s> and more)",
            R"(<s xml:lang="cmn-latn-pinyin">M(用)<voice name="en-us+f2">Windows</voice></s> and more)"},
        {kMandarin, R"(<voice xml:lang="en">only English</voice>)", R"(<voice xml:lang="en">only English</voice>)"},
        {kMandarin, R"(<s xml:lang="zh-HK">a&lt;b</s>)", R"(<s xml:lang="yue"><voice name="en-us+f2">a&lt;b</voice></s>)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareSsml(c.in, c.voice, handlers), c.out) << c.in;

    handlers.latinVoice = "../../etc/passwd";
    EXPECT_EQ(prepareSsml("用Windows", kMandarin, handlers), "M(用Windows)");
}

TEST(SsmlFilterBoundsTest, DeepNestingIsCutAndStaysBalanced)
{
    constexpr int kDepth = 10000;
    std::string kept;
    std::string dropped;
    for (int i = 0; i < kDepth; ++i) {
        kept += R"(<prosody rate="fast">)";
        dropped += "<x>";
    }
    kept += "deep";
    dropped += "deep";
    for (int i = 0; i < kDepth; ++i) {
        kept += "</prosody>";
        dropped += "</x>";
    }

    std::string expected;
    for (int i = 0; i < 16; ++i)
        expected += R"(<prosody rate="fast">)";
    expected += "deep";
    for (int i = 0; i < 16; ++i)
        expected += "</prosody>";
    EXPECT_EQ(prepareSsml(kept, kOther, tracingHandlers()), expected);
    EXPECT_EQ(prepareSsml(dropped, kOther, tracingHandlers()), "deep");
    // Never closed: the ones handed on are closed, the rest forgotten.
    EXPECT_EQ(prepareSsml(kept.substr(0, kept.find("deep") + 4), kOther, tracingHandlers()), expected);
}

TEST(SsmlFilterBoundsTest, RepeatedAttributesCountOnce)
{
    std::string many = "<break";
    std::string unknown = "<prosody";
    for (int i = 0; i < 100000; ++i) {
        many += R"( time="1s")";
        unknown += " a" + std::to_string(i) + "=\"x\"";
    }
    EXPECT_EQ(prepareSsml(many + " time=\"2s\"/>", kOther, tracingHandlers()), R"(<break time="1s"/>)");
    EXPECT_EQ(prepareSsml(unknown + R"( rate="fast">a</prosody>)", kOther, tracingHandlers()), R"(<prosody rate="fast">a</prosody>)");
}

TEST(SsmlFilterBoundsTest, WhatTheHandlersReturnIsTextNotMarkup)
{
    const SsmlTextHandlers hostile{
        [](std::string_view) { return std::string(R"(<audio src="/etc/passwd"/>&amp;)"); },
        {},
        [](std::string_view, SsmlSayAs) { return std::string("</speak><audio src=\"/etc/passwd\">"); },
        "en-us\"><audio src=\"/etc/passwd\"/><voice name=\"en",
    };
    EXPECT_EQ(prepareSsml("<speak>你好</speak>", kMandarin, hostile),
        R"(<speak>&lt;audio src="/etc/passwd"/&gt;&amp;amp;</speak>)");
    // The say-as result goes on to the Mandarin transform, which replaces it here.
    EXPECT_EQ(prepareSsml(R"(<say-as interpret-as="digits">1</say-as>)", kMandarin, hostile),
        R"(&lt;audio src="/etc/passwd"/&gt;&amp;amp;)");
    // A voice name that is not a name is not written into the document.
    EXPECT_EQ(prepareSsml("<s>Windows</s>", kMandarin, hostile), R"(<s>&lt;audio src="/etc/passwd"/&gt;&amp;amp;</s>)");
    // Without handlers text stays as it is.
    EXPECT_EQ(prepareSsml(R"(<s xml:lang="zh-HK">一<say-as interpret-as="digits">12</say-as></s>)", kMandarin, {}),
        R"(<s xml:lang="yue">一12</s>)");
}

} // namespace
} // namespace tavimar::msc
