// SPDX-License-Identifier: GPL-3.0-or-later
// The text side of tavimar-say: encodings, sentences, chapter headings and EPUB paths.

#include "say/ChapterFinder.h"
#include "say/EpubReader.h"
#include "say/HtmlText.h"
#include "say/SentenceSplitter.h"
#include "say/TextCleaner.h"
#include "say/TextDecoding.h"
#include "say/WrappedLines.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace tavimar::say {
namespace {

std::string encode(const std::string& utf8, const char* to)
{
    iconv_t cd = ::iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t oLeft = out.size();
    ::iconv(cd, &in, &inLeft, &o, &oLeft);
    ::iconv_close(cd);
    out.resize(out.size() - oLeft);
    return out;
}

TEST(TextDecodingTest, DetectsEachEncodingAndGivesTheSameUtf8)
{
    const std::string simplified = "我们今天去公园散步，他说这个地方很好。第二天下雨了。";
    const std::string traditional = "我們今天去公園散步，他說這個地方很好。第二天下雨了。";
    struct Case {
        const char* name;
        std::string bytes;
        std::string encoding;
        std::string utf8;
    };
    const Case cases[] = {
        {"utf8", simplified, "UTF-8", simplified},
        {"utf8_bom", "\xEF\xBB\xBF" + simplified, "UTF-8", simplified},
        {"utf16le_bom", "\xFF\xFE" + encode(simplified, "UTF-16LE"), "UTF-16LE", simplified},
        {"utf16be_bom", "\xFE\xFF" + encode(simplified, "UTF-16BE"), "UTF-16BE", simplified},
        {"gbk", encode(simplified, "GBK"), "GB18030", simplified},
        {"gb18030_traditional", encode(traditional, "GB18030"), "GB18030", traditional},
        {"big5", encode(traditional, "BIG5"), "BIG5", traditional},
        // Without a byte-order mark: told by the zero bytes of the ASCII characters, or, with
        // none, by the characters it reads as.
        {"utf16le_no_bom", encode("第1章 春\n" + simplified + "\n", "UTF-16LE"), "UTF-16LE", "第1章 春\n" + simplified + "\n"},
        {"utf16be_no_bom", encode("第1章 春\n" + simplified + "\n", "UTF-16BE"), "UTF-16BE", "第1章 春\n" + simplified + "\n"},
        {"utf16le_han_only", encode(simplified, "UTF-16LE"), "UTF-16LE", simplified},
        // Cut inside its last character, as `head -c` leaves a file: still UTF-8.
        {"utf8_cut", simplified.substr(0, simplified.size() - 1), "UTF-8", simplified.substr(0, simplified.size() - 3) + "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextDecoding::detect(c.bytes), c.encoding) << c.name;
        std::string error;
        const auto utf8 = TextDecoding::toUtf8(c.bytes, "", &error);
        ASSERT_TRUE(utf8) << c.name << ": " << error;
        if (std::string(c.name) != "utf8_cut") {
            EXPECT_EQ(*utf8, c.utf8) << c.name;
        }
    }
    // A zero byte in UTF-8 is a stray one, not UTF-16.
    EXPECT_EQ(TextDecoding::detect("abc\0" + simplified), "UTF-8");
    std::string error;
    EXPECT_FALSE(TextDecoding::toUtf8("abc", "NO-SUCH-ENCODING", &error));
    EXPECT_NE(error.find("NO-SUCH-ENCODING"), std::string::npos);
}

TEST(TextDecodingTest, BytesThatAreNoTextAreToldFromText)
{
    // A program's bytes and random bytes, in the encoding detected or one forced on them.
    std::string program;
    for (int i = 0; i < 2000; ++i)
        program += static_cast<char>(i % 7 == 0 ? 0 : (i * 37 + i / 5) % 256);
    std::string random;
    std::uint32_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245 + 12345;
        random += static_cast<char>(x >> 24);
    }
    for (const auto& [name, bytes, encoding] : {std::tuple{"program", program, ""}, std::tuple{"random", random, ""},
             std::tuple{"program_as_gbk", program, "GB18030"}, std::tuple{"random_as_gbk", random, "GB18030"}}) {
        std::string error;
        const auto utf8 = TextDecoding::toUtf8(bytes, encoding, &error);
        ASSERT_TRUE(utf8) << name;
        EXPECT_FALSE(TextDecoding::looksLikeText(*utf8)) << name;
    }
    // Text with a colour code, a tab and a form feed is text.
    EXPECT_TRUE(TextDecoding::looksLikeText("\x1B[32m绿色\x1B[0m的字。\t第二页\f下一页。"));
}

TEST(TextCleanerTest, ControlCharactersAndSequencesAreNeverRead)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"colour", "\x1B[1;32m绿色\x1B[0m文字。", "绿色文字。"},
        {"cursor_and_charset", "一\x1B[2K\x1B(B二\x1B" "7三", "一二三"},
        {"window_title", "标题\x1B]0;终端标题\x07正文\x1B]2;x\x1B\\完", "标题正文完"},
        {"c0_and_delete", "a\x01" "b\x7F" + std::string("\0c", 2), "abc"},
        {"c1", "前\xC2\x85后\xC2\x9B" "31m色", "前后色"},
        {"overstrike", "B\bBo\bol\bld _\bu_\bn\xE4\xB8\xAD\b\xE4\xB8\xAD", "Bold un中"},
        {"form_feed", "页末\f下一页", "页末\n下一页"},
        {"kept", "行\t表\r\n下一行", "行\t表\r\n下一行"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutControls(c.in), c.out) << c.name;
}

TEST(TextCleanerTest, FootnoteMarksAreSkippedAndNotesRead)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"after_a_character", "他说[1]，我来了[23]。", "他说，我来了。"},
        {"after_a_stop", "句子完了。[4][5]\n下一句。", "句子完了。\n下一句。"},
        {"full_width", "文字［３］和〔4〕在此。", "文字和在此。"},
        {"the_note_itself", "[1] 注释的内容。\n\u3000[2] 第二条。", "[1] 注释的内容。\n\u3000[2] 第二条。"},
        {"code", "a[1] = x_[2];", "a[1] = x_[2];"},
        {"not_a_mark", "见[注1]和[1234]与[]。", "见[注1]和[1234]与[]。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutNoteMarks(c.in), c.out) << c.name;
}

struct Wrapped {
    const char* name;
    std::string in;
    std::string out;
};

class WrappedLinesTest : public testing::TestWithParam<Wrapped> {};

TEST_P(WrappedLinesTest, LinesOfAParagraphAreJoined)
{
    EXPECT_EQ(joinWrappedLines(GetParam().in), GetParam().out);
}

std::string longLines()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "这是一本按固定宽度折行的书里面的一行文字\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(Table, WrappedLinesTest,
    testing::Values(
        Wrapped{"han_and_han", "今天天气很\n好，我们去公园。\n", "今天天气很好，我们去公园。\n"},
        Wrapped{"latin_words", "Debian is a free\noperating system.\n", "Debian is a free operating system.\n"},
        Wrapped{"han_and_latin", "    本文档提供了关于 Debian\n    发行版的常见问题\n", "    本文档提供了关于 Debian 发行版的常见问题\n"},
        Wrapped{"crlf", "天气很\r\n好。\r\n", "天气很好。\n"},
        Wrapped{"blank_line", "第一段没有句号\n\n第二段\n", "第一段没有句号\n\n第二段\n"},
        Wrapped{"sentence_end", "他走了。\n她来了！”\nHe left.\nShe came\n", "他走了。\n她来了！”\nHe left.\nShe came\n"},
        Wrapped{"ascii_indent", "    第一段开头\n接着\n    第二段\n", "    第一段开头接着\n    第二段\n"},
        Wrapped{"ideographic_indent", "\u3000\u3000第一段的文字很\n长很长\n\u3000\u3000第二段\n", "\u3000\u3000第一段的文字很长很长\n\u3000\u3000第二段\n"},
        Wrapped{"list_items", "  * 第一项很长很\n    长的内容\n  * 第二项\n1.2. 什么是\n1.3. 为什么\n（4）第四\n一、总则\n",
            "  * 第一项很长很长的内容\n  * 第二项\n1.2. 什么是\n1.3. 为什么\n（4）第四\n一、总则\n"},
        Wrapped{"no_list_items", "价格是\n3.5元，共\n2019 年\n", "价格是 3.5元，共 2019 年\n"},
        Wrapped{"heading", "第一章 春\n春天来了，\n花开了。\n第 2 章\n", "第一章 春\n春天来了，花开了。\n第 2 章\n"},
        Wrapped{"rule", "标题\n-----\n正文\n", "标题\n-----\n正文\n"},
        Wrapped{"comma_pushed_down", "更强的防御能力\n，还有\nURL https://example.org\n/path and\nmore\n",
            "更强的防御能力，还有 URL https://example.org/path and more\n"},
        // Eight lines tell the width: a short line was ended by its writer.
        Wrapped{"short_line", longLines() + "短行\n下一段开始了。\n",
            [] {
                std::string joined;
                for (int i = 0; i < 8; ++i)
                    joined += "这是一本按固定宽度折行的书里面的一行文字";
                return joined + "短行\n下一段开始了。\n";
            }()}),
    [](const testing::TestParamInfo<Wrapped>& info) { return std::string(info.param.name); });

TEST(SentenceSplitterTest, CutsAfterSentenceEndsWithClosingMarks)
{
    const std::string text = "他说：“你好！”然后走了。\n\n价格3.5元. Next one? Yes…好；\u3000\n最后";
    std::vector<std::string> got;
    for (const auto& s : splitSentences(text)) {
        got.emplace_back(s.text);
        EXPECT_EQ(text.substr(s.offset, s.text.size()), s.text);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"他说：“你好！”", "然后走了。", "价格3.5元.", " Next one?", " Yes…", "好；", "最后"}));
    EXPECT_TRUE(splitSentences(" \n\t\u3000\n").empty());
    EXPECT_TRUE(splitSentences("\u00A0\n\u00A0 \u200B\n").empty()) << "no-break spaces alone are nothing to read";
}

TEST(ChapterFinderTest, HeadingLines)
{
    for (const char* heading : {"第十二章 风雪", "第3章", "　第一百零一回：大结局", "第２节 开始", "卷一", "序章", "Chapter 3",
             "CHAPTER IV. The Storm", "Part two", "第 1 章 定义和概览", "第\u00A01\u00A0章\u00A0定义", "第 十 章", "章 1.",
             "章 1. 开始"})
        EXPECT_TRUE(isChapterHeading(heading)) << heading;
    for (const char* prose : {"第3章写于2019年", "他读完了第十二章。", "chapters are long", "", "第十二章 风雪交加的夜里，他独自一人走在回家的路上，没有一个人陪着他，只有风声和雪声。"})
        EXPECT_FALSE(isChapterHeading(prose)) << prose;
}

TEST(ChapterFinderTest, CutsAtHeadingsAndKeepsThemInTheText)
{
    const auto chapters = findChapters("前言的话。\n第一章 春\n春天。\n第二章 夏\n夏天。\n");
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].title, "");
    EXPECT_EQ(chapters[0].text, "前言的话。\n");
    EXPECT_EQ(chapters[1].title, "第一章 春");
    EXPECT_EQ(chapters[1].text, "第一章 春\n春天。\n");
    EXPECT_EQ(chapters[2].title, "第二章 夏");
    EXPECT_EQ(findChapters("没有章节。\n").size(), 1u);

    // A title holds plain spaces only, however the heading was spaced.
    const auto spaced = findChapters("第\u00A01\u00A0章\u00A0\u00A0定义和概览\u3000\n正文。\n第 十 章\n正文。\n");
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_EQ(spaced[0].title, "第 1 章 定义和概览");
    EXPECT_EQ(spaced[1].title, "第 十 章");
}

TEST(HtmlTextTest, OnlyWhatAReaderSees)
{
    std::string error;
    const auto page = htmlText("<!DOCTYPE html><html><head><title>标题</title><meta name=author content=\"李四\">"
                               "<style>p{color:red}</style><script>var secret = 1;</script></head><body>"
                               "<p>第一段<b>加粗</b>。</p><script>alert('x')</script><noscript>开启脚本</noscript>"
                               "<div>第二段&amp;结尾</div><!-- 注释 --></body></html>",
        &error);
    ASSERT_TRUE(page) << error;
    EXPECT_EQ(page->title, "标题");
    EXPECT_EQ(page->author, "李四");
    EXPECT_EQ(page->text, "第一段加粗。\n第二段&结尾");

    EXPECT_FALSE(xhtmlText("<html><body><p>未闭合</body></html>", "page.xhtml", &error));
    EXPECT_NE(error.find("page.xhtml is not well-formed XHTML"), std::string::npos) << error;
}

struct Page {
    const char* name;
    std::string body;
    std::string text;
};

class HtmlPageTest : public testing::TestWithParam<Page> {};

// Each page as HTML and as XHTML: what a reader of it sees, and nothing else.
TEST_P(HtmlPageTest, ReadsWhatIsShown)
{
    const Page& p = GetParam();
    std::string error;
    const auto html = htmlText("<!DOCTYPE html><html><head><title>t</title></head><body>" + p.body + "</body></html>", &error);
    ASSERT_TRUE(html) << error;
    EXPECT_EQ(html->text, p.text) << "HTML";
    const auto xhtml = xhtmlText("<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                                 "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title></head><body>"
            + p.body + "</body></html>",
        "page.xhtml", &error);
    ASSERT_TRUE(xhtml) << error;
    EXPECT_EQ(xhtml->text, p.text) << "XHTML";
}

INSTANTIATE_TEST_SUITE_P(Table, HtmlPageTest,
    testing::Values(
        Page{"docbook_navigation",
            "<div class=\"navheader\"><table><tr><th>第 1 章 定义</th></tr><tr><td><a href=\"index.html\">上一页</a></td></tr></table></div>"
            "<div class=\"chapter\"><h2>第 1 章 定义</h2><p>正文。</p></div>"
            "<div class=\"navfooter\"><table><tr><td>第 2 章 获取</td></tr></table></div>",
            "第 1 章 定义\n正文。"},
        Page{"nav_but_the_table_of_contents",
            "<nav><a href=\"/\">首页</a> <a href=\"next.html\">下一章</a></nav>"
            "<nav epub:type=\"toc\" role=\"doc-toc\"><ol><li>第一章</li></ol></nav><p>正文。</p>",
            "第一章\n正文。"},
        Page{"hidden",
            "<p hidden=\"hidden\">藏起来的。</p><div style=\"color: red; DISPLAY : none\">不显示的。</div>"
            "<span style=\"visibility:hidden\">看不见。</span><span aria-hidden=\"true\">★</span><p>看得见的。</p>",
            "看得见的。"},
        Page{"footnote_references",
            "<p>正文<sup><a href=\"#fn1\" id=\"r1\">1</a></sup>和<a class=\"footnote\" href=\"#ftn.id\"><sup>[2]</sup></a>"
            "及<a epub:type=\"noteref\" href=\"notes.xhtml#n3\">3</a>，E=mc<sup>2</sup>。</p>"
            "<aside epub:type=\"footnote\" id=\"fn1\"><p>注释一。</p></aside>",
            "正文和及，E=mc2。\n注释一。"},
        Page{"pre_keeps_its_lines", "<p>命令：</p><pre>apt update\napt upgrade\n</pre><p>完。</p>",
            "命令：\napt update\napt upgrade\n完。"},
        Page{"no_break_spaces_alone", "<p>\u00A0</p><p>文字。</p>", "\u00A0\n文字。"}),
    [](const testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

TEST(HtmlTextTest, DeepNestingIsReadOrRefusedNeverCut)
{
    const auto nested = [](int depth) {
        std::string page = "<html><body>";
        for (int i = 0; i < depth; ++i)
            page += "<div>";
        page += "<p>深处。</p>";
        for (int i = 0; i < depth; ++i)
            page += "</div>";
        return page + "<p>后面。</p></body></html>";
    };
    std::string error;
    const auto deep = htmlText(nested(300), &error);
    ASSERT_TRUE(deep) << error;
    EXPECT_EQ(deep->text, "深处。\n后面。");
    EXPECT_FALSE(htmlText(nested(5000), &error));
    EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
    EXPECT_FALSE(xhtmlText(nested(300), "deep.xhtml", &error));
    EXPECT_NE(error.find("deep.xhtml is not well-formed XHTML (line 1: its elements are nested deeper than 256 levels)"),
        std::string::npos) << error;
}

TEST(EpubPathTest, ResolvesInsideTheArchiveOnly)
{
    EXPECT_EQ(EpubReader::resolve("OEBPS/", "text/c1.xhtml"), "OEBPS/text/c1.xhtml");
    EXPECT_EQ(EpubReader::resolve("OEBPS/text/", "../images/../c2.xhtml"), "OEBPS/c2.xhtml");
    EXPECT_EQ(EpubReader::resolve("OEBPS/", "./a%20b.xhtml"), "OEBPS/a b.xhtml");
    for (const char* out : {"../../etc/passwd", "../../../x", "/etc/passwd", "%2e%2e/%2e%2e/x", "file:///etc/passwd"})
        EXPECT_EQ(EpubReader::resolve("OEBPS/", out), std::nullopt) << out;
}

} // namespace
} // namespace tavimar::say
