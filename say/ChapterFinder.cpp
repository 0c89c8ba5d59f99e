// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/ChapterFinder.h"

#include <algorithm>
#include <regex>

// Any number of spaces of the kinds headings are written with, inside a pattern.
#define HEADING_SPACES "( |\u00A0|\u3000)*"

namespace tavimar::say {

namespace {

// The spaces a heading is written with: ASCII, no-break (as some texts put between "第", the
// number and "章") and ideographic.
std::size_t spaceAt(std::string_view s)
{
    if (s.starts_with("\u3000"))
        return 3;
    if (s.starts_with("\u00A0"))
        return 2;
    if (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r'))
        return 1;
    return 0;
}

std::string_view trim(std::string_view s)
{
    while (const std::size_t n = spaceAt(s))
        s.remove_prefix(n);
    while (true) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        else if (s.ends_with("\u3000"))
            s.remove_suffix(3);
        else if (s.ends_with("\u00A0"))
            s.remove_suffix(2);
        else
            break;
    }
    return s;
}

// A title as a tag shows it: each run of spaces of any kind one plain space.
std::string tidyTitle(std::string_view line)
{
    const std::string_view t = trim(line);
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        if (const std::size_t n = spaceAt(t.substr(i))) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            i += n;
            continue;
        }
        out += t[i++];
    }
    return out;
}

bool blankText(std::string_view s)
{
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace

bool isChapterHeading(std::string_view raw)
{
    const std::string_view line = trim(raw);
    if (line.empty() || line.size() > 120)
        return false;
    // Most lines are prose: only a line that starts as a heading can start goes to the patterns.
    static constexpr std::string_view kStarts[] = {"第", "卷", "篇", "章", "序", "楔", "尾", "后", "後", "c", "C", "p", "P", "b", "B"};
    if (std::none_of(std::begin(kStarts), std::end(kStarts), [&](std::string_view s) { return line.starts_with(s); }))
        return false;
    // Han numerals as UTF-8 alternatives; std::regex works on bytes. Spaces of any kind may
    // stand around the number: "第 1 章", "第 十 章".
    static const std::regex chinese(
        "^(第" HEADING_SPACES "(([0-9]|０|１|２|３|４|５|６|７|８|９)+|(零|〇|一|二|两|三|四|五|六|七|八|九|十|百|千)+)" HEADING_SPACES "(章|回|节|節|卷|部|篇|集)"
        "|(卷|篇)" HEADING_SPACES "(一|二|三|四|五|六|七|八|九|十|百|[0-9])+|章" HEADING_SPACES "[0-9]+|序章|序言|楔子|尾声|尾聲|后记|後記)"
        "( |\t|:|：|、|\\.|．|·|\u3000|\u00A0|$).*");
    static const std::regex latin("^(chapter|part|book) +([0-9]+|[ivxlc]+|one|two|three|four|five|six|seven|eight|nine|ten)\\b[ .:]*.*",
        std::regex::icase);
    // A heading does not end like a sentence inside a paragraph.
    if (line.ends_with("。") || line.ends_with("，"))
        return false;
    return std::regex_match(line.begin(), line.end(), chinese) || std::regex_match(line.begin(), line.end(), latin);
}

std::vector<Chapter> findChapters(std::string_view text)
{
    std::vector<Chapter> chapters;
    Chapter current;
    bool started = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, nl - pos);
        if (isChapterHeading(line)) {
            if (started || !blankText(current.text))
                chapters.push_back(std::move(current));
            // The heading stays in the text: it is read out at the chapter's start.
            current = Chapter{tidyTitle(line), std::string(line) + "\n"};
            started = true;
        } else {
            current.text.append(line);
            current.text += '\n';
        }
        pos = nl + 1;
    }
    if (started || !blankText(current.text))
        chapters.push_back(std::move(current));
    return chapters;
}

} // namespace tavimar::say
