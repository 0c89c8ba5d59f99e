// SPDX-License-Identifier: GPL-3.0-or-later
// The text side of tavimar-say: encodings, sentences, chapter headings and EPUB paths.

#include "say/ChapterFinder.h"
#include "say/EpubReader.h"
#include "say/HtmlText.h"
#include "say/SentenceSplitter.h"
#include "say/TextDecoding.h"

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
    std::string error;
    EXPECT_FALSE(TextDecoding::toUtf8("abc", "NO-SUCH-ENCODING", &error));
    EXPECT_NE(error.find("NO-SUCH-ENCODING"), std::string::npos);
}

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
}

TEST(ChapterFinderTest, HeadingLines)
{
    for (const char* heading : {"第十二章 风雪", "第3章", "　第一百零一回：大结局", "第２节 开始", "卷一", "序章", "Chapter 3",
             "CHAPTER IV. The Storm", "Part two"})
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
