// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavimar::frontend {

// A line of a readings file that was left out, and why.
struct ReadingsProblem {
    size_t line = 0; // 1-based
    std::string reason;

    bool operator==(const ReadingsProblem&) const = default;
};

// Readings a user gives for words: "word<TAB>reading" lines, the reading as numbered pinyin
// syllables separated by spaces, one for each character ("单雪\tshan4 xue3"). Lines that start
// with '#' and blank lines are left alone.
class UserReadings {
public:
    struct Parsed;
    // Every good line is kept; each bad one is left out and listed. A later line for the same
    // word replaces an earlier one.
    static Parsed parse(std::string_view fileText);

    // Numbered pinyin syllables ("Shan4 xue3", "lü4" and "lu:4" as lv4) in the front end's
    // form; nothing when one of them is not a syllable.
    static std::optional<std::vector<std::string>> parseSyllables(std::string_view text);

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

    // The longest entry that starts at text[pos]: its length in characters (0: none) and its
    // syllables in *syllables.
    size_t longestMatch(std::u32string_view text, size_t pos, const std::vector<std::string>** syllables) const;

private:
    std::map<std::u32string, std::vector<std::string>, std::less<>> m_entries;
    std::unordered_set<char32_t> m_firstCharacters;
    size_t m_longest = 0;
};

struct UserReadings::Parsed {
    UserReadings readings;
    std::vector<ReadingsProblem> problems;
};

} // namespace tavimar::frontend
