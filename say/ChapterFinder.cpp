// SPDX-License-Identifier: GPL-3.0-or-later
#include "say/ChapterFinder.h"

#include <regex>

namespace tavimar::say {

namespace {

std::string_view trim(std::string_view s)
{
    const auto blank = [](std::string_view t) {
        if (t.starts_with("\u3000"))
            return std::size_t{3};
        if (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\r'))
            return std::size_t{1};
        return std::size_t{0};
    };
    while (const std::size_t n = blank(s))
        s.remove_prefix(n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    while (s.ends_with("\u3000"))
        s.remove_suffix(3);
    return s;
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
    // Han numerals as UTF-8 alternatives; std::regex works on bytes.
    static const std::regex chinese(
        "^(第(([0-9]|０|１|２|３|４|５|６|７|８|９)+|(零|〇|一|二|两|三|四|五|六|七|八|九|十|百|千)+)(章|回|节|節|卷|部|篇|集)"
        "|(卷|篇)(一|二|三|四|五|六|七|八|九|十|百|[0-9])+|序章|序言|楔子|尾声|尾聲|后记|後記)"
        "( |\t|:|：|、|\\.|．|·|\u3000|$).*");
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
            current = Chapter{std::string(trim(line)), std::string(line) + "\n"};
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
