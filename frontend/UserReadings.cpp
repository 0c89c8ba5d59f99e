// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/UserReadings.h"

#include "text/Han.h"
#include "text/Utf8.h"

#include <algorithm>

namespace tavimar::frontend {

namespace {

// A word longer than this is no word: the lookup tries every length up to the longest entry.
constexpr size_t kMaxWordLength = 32;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One syllable in the front end's form: lower-case letters (v for u-umlaut) and a tone 1-5.
std::optional<std::string> syllable(std::string_view written)
{
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c >= 'a' && c <= 'z') {
            out += c;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == ':' && !out.empty() && out.back() == 'u') {
            out.back() = 'v';
        } else if (written.substr(i).starts_with("\xC3\xBC") || written.substr(i).starts_with("\xC3\x9C")) { // ü Ü
            out += 'v';
            ++i;
        } else {
            out += c;
        }
    }
    if (out.size() < 2 || out.size() > 7)
        return std::nullopt;
    const char tone = out.back();
    if (tone < '1' || tone > '5')
        return std::nullopt;
    const std::string_view letters = std::string_view(out).substr(0, out.size() - 1);
    if (!std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    // Every Mandarin syllable has a vowel, or is one of the nasal interjections.
    const bool vowel = letters.find_first_of("aeiouv") != std::string_view::npos;
    if (!vowel && letters != "m" && letters != "n" && letters != "ng" && letters != "hm" && letters != "hng")
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::vector<std::string>> UserReadings::parseSyllables(std::string_view text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        if (isBlank(text[pos]) || text[pos] == '\n') {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && !isBlank(text[end]) && text[end] != '\n')
            ++end;
        const auto one = syllable(text.substr(pos, end - pos));
        if (!one)
            return std::nullopt;
        out.push_back(*one);
        pos = end;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

UserReadings::Parsed UserReadings::parse(std::string_view fileText)
{
    Parsed parsed;
    UserReadings& readings = parsed.readings;
    if (fileText.starts_with("\xEF\xBB\xBF"))
        fileText.remove_prefix(3);
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < fileText.size()) {
        const size_t newline = fileText.find('\n', pos);
        const size_t end = newline == std::string_view::npos ? fileText.size() : newline;
        const std::string_view line = fileText.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        const auto problem = [&](std::string reason) { parsed.problems.push_back({lineNumber, std::move(reason)}); };

        if (trimmed(line).empty() || trimmed(line).front() == '#')
            continue;
        // The tab is the separator, so only spaces and a carriage return are trimmed here.
        std::string_view content = line;
        while (!content.empty() && content.front() == ' ')
            content.remove_prefix(1);
        while (!content.empty() && (content.back() == ' ' || content.back() == '\r'))
            content.remove_suffix(1);
        if (!text::isValidUtf8(content)) {
            problem("not UTF-8 text");
            continue;
        }
        const size_t tab = content.find('\t');
        if (tab == std::string_view::npos) {
            problem("no tab between the word and its reading");
            continue;
        }
        const std::string_view wordText = trimmed(content.substr(0, tab));
        const std::string_view readingText = trimmed(content.substr(tab + 1));
        const std::u32string word = text::decodeUtf8(wordText);
        if (word.empty()) {
            problem("no word before the tab");
            continue;
        }
        if (word.size() > kMaxWordLength) {
            problem("a word of more than " + std::to_string(kMaxWordLength) + " characters");
            continue;
        }
        if (!std::all_of(word.begin(), word.end(), text::isHan)) {
            problem("\"" + std::string(wordText) + "\" is not all Chinese characters");
            continue;
        }
        auto syllables = parseSyllables(readingText);
        if (!syllables) {
            problem("\"" + std::string(readingText) + "\" is not numbered pinyin (such as shan4 xue3)");
            continue;
        }
        if (syllables->size() != word.size()) {
            problem(std::to_string(syllables->size()) + " syllables for the " + std::to_string(word.size())
                + " characters of \"" + std::string(wordText) + "\"");
            continue;
        }
        readings.m_firstCharacters.insert(word.front());
        readings.m_longest = std::max(readings.m_longest, word.size());
        readings.m_entries[word] = std::move(*syllables);
    }
    return parsed;
}

size_t UserReadings::longestMatch(std::u32string_view text, size_t pos, const std::vector<std::string>** syllables) const
{
    if (pos >= text.size() || !m_firstCharacters.contains(text[pos]))
        return 0;
    for (size_t length = std::min(m_longest, text.size() - pos); length > 0; --length) {
        const auto it = m_entries.find(text.substr(pos, length));
        if (it != m_entries.end()) {
            if (syllables)
                *syllables = &it->second;
            return length;
        }
    }
    return 0;
}

} // namespace tavimar::frontend
