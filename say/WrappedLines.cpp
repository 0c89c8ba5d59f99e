// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/WrappedLines.h"

#include "say/ChapterFinder.h"
#include "text/Utf8.h"

#include <algorithm>
#include <vector>

namespace tavimar::say {

namespace {

char32_t codePointAt(std::string_view s, std::size_t pos, std::size_t* length)
{
    if (const auto cp = text::nextCodePoint(s, pos)) {
        *length = cp->length;
        return cp->value;
    }
    *length = 1;
    return static_cast<unsigned char>(s[pos]);
}

// Columns on a terminal: East Asian wide characters take two.
bool wide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

int columns(char32_t c) { return c == U'\t' ? 4 : wide(c) ? 2 : 1; }

bool indentation(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\u00A0'; }

bool closing(char32_t c)
{
    switch (c) {
    case U'”': case U'’': case U'」': case U'』': case U'）': case U'》': case U'】': case U'"': case U'\'': case U')':
        return true;
    default:
        return false;
    }
}

bool sentenceEnd(char32_t c)
{
    switch (c) {
    case U'。': case U'！': case U'？': case U'；': case U'…': case U'!': case U'?': case U';': case U'.':
    case U'．': case U'｡':
        return true;
    default:
        return false;
    }
}

bool bullet(char32_t c)
{
    switch (c) {
    case U'•': case U'·': case U'●': case U'○': case U'■': case U'□': case U'◆': case U'◇': case U'▪': case U'★':
    case U'☆': case U'※': case U'・':
        return true;
    default:
        return false;
    }
}

bool hanNumeral(char32_t c)
{
    return std::u32string_view(U"一二三四五六七八九十").find(c) != std::u32string_view::npos;
}

bool digit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }

// The width of a list item's mark at the start of a line's text, spaces after it included;
// 0 when the line starts no list item. "* ", "- ", "• ", "1. ", "1.2. ", "3) ", "（3）",
// "一、"; not "3.5元" or "2019 年".
int listMarkWidth(std::u32string_view t)
{
    std::size_t i = 0;
    const auto spacesAfter = [&](std::size_t at) {
        int w = 0;
        while (at < t.size() && indentation(t[at]))
            w += columns(t[at++]);
        return w;
    };
    const auto widthTo = [&](std::size_t end) {
        int w = 0;
        for (std::size_t k = 0; k < end; ++k)
            w += columns(t[k]);
        return w;
    };
    if (t.empty())
        return 0;
    if ((t[0] == U'*' || t[0] == U'-' || t[0] == U'+') && t.size() > 1 && indentation(t[1]))
        return 1 + spacesAfter(1);
    if (bullet(t[0]))
        return columns(t[0]) + spacesAfter(1);
    if (t[0] == U'(' || t[0] == U'（') {
        for (i = 1; i < t.size() && (digit(t[i]) || hanNumeral(t[i])); ++i) { }
        if (i > 1 && i < t.size() && (t[i] == U')' || t[i] == U'）'))
            return widthTo(i + 1) + spacesAfter(i + 1);
        return 0;
    }
    if (hanNumeral(t[0])) {
        for (i = 0; i < t.size() && hanNumeral(t[i]); ++i) { }
        return i < t.size() && t[i] == U'、' ? widthTo(i + 1) + spacesAfter(i + 1) : 0;
    }
    // 1.  1.2.  3)  4、
    while (i < t.size() && digit(t[i])) {
        while (i < t.size() && digit(t[i]))
            ++i;
        if (i + 1 < t.size() && t[i] == U'.' && digit(t[i + 1]))
            ++i;
        else
            break;
    }
    if (i == 0 || i >= t.size())
        return 0;
    if (t[i] != U'.' && t[i] != U'、' && t[i] != U')' && t[i] != U'）' && t[i] != U'．')
        return 0;
    if (i + 1 < t.size() && digit(t[i + 1]))
        return 0;
    return widthTo(i + 1) + spacesAfter(i + 1);
}

bool punctuation(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20)
        || (c >= 0x2010 && c <= 0x206F);
}

struct Line {
    std::string_view text;   // without the line break and trailing spaces
    std::string_view body;   // without the indentation
    bool blank = true;
    bool heading = false;
    bool listItem = false;
    bool symbolsOnly = true; // a rule ("-----", "===="): no letter, digit or character to read
    int indent = 0;          // columns
    int bodyIndent = 0;      // where a list item's text starts
    int width = 0;           // columns of the whole line
    int firstTokenWidth = 0; // of the first word (a Chinese character is one)
    char32_t first = 0;
    char32_t last = 0;       // the last character, closing quotes and brackets passed over
    char32_t lastOfAll = 0;
    bool endsSentence = false;
};

Line lineOf(std::string_view raw)
{
    Line line;
    while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\f'))
        raw.remove_suffix(1);
    while (raw.ends_with("\u3000") || raw.ends_with("\u00A0"))
        raw.remove_suffix(raw.ends_with("\u3000") ? 3 : 2);
    line.text = raw;
    std::u32string chars;
    std::size_t bodyStart = raw.size();
    for (std::size_t pos = 0; pos < raw.size();) {
        std::size_t n = 0;
        const char32_t c = codePointAt(raw, pos, &n);
        if (bodyStart == raw.size() && !indentation(c))
            bodyStart = pos;
        chars += c;
        pos += n;
    }
    line.body = raw.substr(bodyStart);
    std::size_t k = 0;
    for (; k < chars.size() && indentation(chars[k]); ++k)
        line.indent += columns(chars[k]);
    for (char32_t c : chars)
        line.width += columns(c);
    if (k == chars.size())
        return line;
    line.blank = false;
    const std::u32string_view body = std::u32string_view(chars).substr(k);
    line.first = body.front();
    for (char32_t c : body) {
        if (wide(c) || c == U' ' || c == U'\t') {
            if (line.firstTokenWidth == 0)
                line.firstTokenWidth = columns(c) * (c != U' ' && c != U'\t');
            break;
        }
        line.firstTokenWidth += columns(c);
    }
    for (char32_t c : body) {
        const bool readable = c < 0x80 ? (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
                                       : !punctuation(c) && !bullet(c) && !(c >= 0x2500 && c <= 0x25FF);
        if (readable) {
            line.symbolsOnly = false;
            break;
        }
    }
    // A comma or a stop alone on a line was pushed there by the width; a rule is longer.
    if (body.size() < 3)
        line.symbolsOnly = false;
    std::size_t end = body.size();
    while (end > 1 && closing(body[end - 1]))
        --end;
    line.last = body[end - 1];
    line.lastOfAll = body.back();
    line.endsSentence = sentenceEnd(line.last);
    const int mark = listMarkWidth(body);
    line.listItem = mark > 0;
    line.bodyIndent = line.indent + mark;
    line.heading = isChapterHeading(raw);
    return line;
}

// The width the text was broken at: nine lines in ten are no wider. 0 when there are too few
// lines to tell.
int wrapWidth(std::vector<int> widths)
{
    if (widths.size() < 8)
        return 0;
    std::sort(widths.begin(), widths.end());
    return widths[widths.size() * 9 / 10];
}

// What stands for the line break between two lines of one paragraph.
std::string_view joiner(char32_t before, char32_t after)
{
    if ((wide(before) && wide(after)) || punctuation(before) || punctuation(after))
        return "";
    // A word or a path broken at its hyphen or slash.
    if ((before == U'-' || before == U'/' || after == U'/') && !wide(after) && !wide(before))
        return "";
    return " ";
}

bool continues(const Line& previous, int previousIndent, const Line& next, int width)
{
    if (previous.blank || next.blank || previous.heading || next.heading || previous.endsSentence || next.listItem)
        return false;
    if (previous.symbolsOnly || next.symbolsOnly)
        return false;
    if (next.indent > previousIndent)
        return false;
    // The next line's first word would have fitted on this one with room to spare: the line
    // was ended by its writer, not by the width.
    if (width >= 20) {
        const int gap = wide(previous.last) && wide(next.first) ? 0 : 1;
        if ((previous.width + gap + next.firstTokenWidth) * 4 <= width * 3)
            return false;
    }
    return true;
}

} // namespace

std::string joinWrappedLines(std::string_view utf8)
{
    // Lines one at a time, each with the one before: a book's lines are never all held.
    const auto forEachLine = [&](auto&& visit) {
        for (std::size_t pos = 0; pos < utf8.size();) {
            const std::size_t nl = std::min(utf8.find('\n', pos), utf8.size());
            visit(utf8.substr(pos, nl - pos));
            pos = nl + 1;
        }
    };
    std::vector<int> widths;
    forEachLine([&](std::string_view raw) {
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
            raw.remove_suffix(1);
        int w = 0;
        bool any = false;
        text::forEachValidCodePoint(raw, [&](char32_t c, std::string_view) {
            w += columns(c);
            any = any || !(indentation(c) || c == U'\r');
        });
        if (any)
            widths.push_back(w);
    });
    const int width = wrapWidth(std::move(widths));

    std::string out;
    out.reserve(utf8.size());
    bool open = false;
    int indent = 0; // where the paragraph's lines start
    Line previous;
    forEachLine([&](std::string_view raw) {
        Line line = lineOf(raw);
        if (open && continues(previous, indent, line, width)) {
            out += joiner(previous.lastOfAll, line.first);
            out += line.body;
            indent = line.indent;
        } else {
            if (open)
                out += '\n';
            out += line.text;
            open = !line.blank;
            indent = line.listItem ? line.bodyIndent : line.indent;
            if (!open)
                out += '\n';
        }
        previous = line;
    });
    if (open)
        out += '\n';
    return out;
}

} // namespace tavimar::say
