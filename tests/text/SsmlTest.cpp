// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/SsmlLexer.h"
#include "text/SsmlWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimar::text {
namespace {

// The tokens of a document in one line: [text] <name a=v/> </name>.
std::string tokens(std::string_view document, SsmlLexer::AttributeFilter keep = nullptr)
{
    std::string out;
    SsmlLexer lexer(document, keep);
    for (SsmlToken t = lexer.next(); t.type != SsmlToken::Type::End; t = lexer.next()) {
        if (t.type == SsmlToken::Type::Text) {
            out += "[" + t.text + "]";
        } else if (t.type == SsmlToken::Type::EndTag) {
            out += "</" + std::string(t.name) + ">";
        } else {
            out += "<" + std::string(t.tag.name);
            for (const auto& a : t.tag.attributes)
                out += " " + std::string(a.name) + "=" + a.value;
            out += t.tag.selfClosing ? "/>" : ">";
        }
    }
    return out;
}

struct LexCase {
    const char* name;
    std::string_view document;
    std::string tokens;
};

void PrintTo(const LexCase& c, std::ostream* os)
{
    *os << c.name;
}

class SsmlLexerTest : public testing::TestWithParam<LexCase> {};

TEST_P(SsmlLexerTest, Tokens)
{
    EXPECT_EQ(tokens(GetParam().document), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(Table, SsmlLexerTest,
    testing::Values(
        LexCase{"Elements", "<speak a='1' b=\"2\" c=3 d>x<break/></speak>", "<speak a=1 b=2 c=3 d=>[x]<break/></speak>"},
        LexCase{"QuotedGreaterThan", "<p title=\"a>b\">x</p>", "<p title=a>b>[x]</p>"},
        LexCase{"FirstOfARepeatedAttributeCounts", "<p a=\"1\" a=\"2\"/>", "<p a=1/>"},
        LexCase{"TheFiveAndCharacterReferences", "&lt;&gt;&amp;&quot;&apos;&#20013;&#x4e2d;&#X4E2D;", "[<>&\"'中中中]"},
        LexCase{"EntitiesInAttributes", "<p a=\"&lt;&#65;\"/>", "<p a=<A/>"},
        // Unknown references could only come from a DOCTYPE, and go; so do references to
        // what is not a character of a document.
        LexCase{"UnknownAndForbiddenReferencesGo", "a&nbsp;b&#0;c&#xD800;d&#x110000;e", "[abcde]"},
        LexCase{"ALoneAmpersandStays", "a & b &c d &;", "[a & b &c d &;]"},
        LexCase{"TooLongForAReference", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", "[&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;]"},
        LexCase{"CommentsAndInstructionsGo", "a<!-- <b> -->b<?pi x?>c", "[a][b][c]"},
        LexCase{"DoctypeWithItsSubsetGoes", "<!DOCTYPE s [<!ENTITY e \"<x>\">]>&e;y", "[y]"},
        LexCase{"CdataIsText", "<![CDATA[<b>&amp;]]>x", "[<b>&amp;][x]"},
        LexCase{"AStrayLessThanIsText", "1 < 2", "[1 ][<][ 2]"},
        LexCase{"AnUnfinishedTagEndsTheDocument", "a<p x=\"y>b", "[a]"},
        LexCase{"AnUnfinishedEndTagEndsTheDocument", "a</p", "[a]"},
        LexCase{"AnUnfinishedCommentEndsTheDocument", "a<!-- b", "[a]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SsmlLexerTest, OnlyTheAttributesAskedForAreHeld)
{
    EXPECT_EQ(tokens("<p a=\"1\" b=\"2\"/>", [](std::string_view n) { return n == "b"; }), "<p b=2/>");
}

TEST(SsmlWriterTest, NothingWrittenBecomesMarkup)
{
    struct Case {
        std::string_view plain;
        std::string text;      // as a text node
        std::string attribute; // as an attribute value
    };
    const Case cases[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
        {"\"it's\"", "\"it's\"", "&quot;it's&quot;"},
        {"a\nb\tc", "a\nb\tc", "a b c"},
        // Invalid UTF-8 and characters no document may hold are left out.
        {"a\x01" "b\xff" "c\xed\xa0\x80" "d", "abcd", "abcd"},
        {"中文", "中文", "中文"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SsmlWriter::escaped(c.plain), c.text) << c.plain;
        SsmlWriter writer;
        writer.startTag("p", {{"a", std::string(c.plain)}}, true);
        EXPECT_EQ(writer.take(), "<p a=\"" + c.attribute + "\"/>") << c.plain;
    }
}

TEST(SsmlWriterTest, TheLexerReadsBackWhatTheWriterWrote)
{
    const std::string plain = "<speak> & \"x\" 'y' &amp; ]]> <!-- 中 -->";
    SsmlWriter writer;
    writer.startTag("s", {{"a", plain}}, false);
    writer.text(plain);
    writer.endTag("s");
    SsmlLexer lexer(writer.written());
    const SsmlToken start = lexer.next();
    ASSERT_EQ(start.type, SsmlToken::Type::StartTag);
    ASSERT_NE(start.tag.find("a"), nullptr);
    EXPECT_EQ(*start.tag.find("a"), plain);
    const SsmlToken text = lexer.next();
    EXPECT_EQ(text.text, plain);
    EXPECT_EQ(lexer.next().type, SsmlToken::Type::EndTag);
    EXPECT_EQ(lexer.next().type, SsmlToken::Type::End);
}

} // namespace
} // namespace tavimar::text
