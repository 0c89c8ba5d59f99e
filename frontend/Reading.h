// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// Where a character's reading came from. Every stage that sets a reading says which of these
// it is, so a reading can always be traced back to a line of data.
enum class ReadingSource : uint8_t {
    None, // no reading yet
    Dictionary, // the phrase dictionary's reading of the word
    Curated, // a line of a curated list (overrides.txt, mainland.txt)
    Character, // the character's only reading, or its usual one where nothing else knows
    Model, // the polyphone model, with the margin of its choice
    Rule, // a context rule, by id
    Name, // a surname or a given name
    Place, // a place name
    ToneChange, // a tone change of 一 or 不
    Number, // the normaliser: a 一 that names something keeps its first tone
    User, // the user's own readings
};

// "dictionary", "curated", "character", "model", "rule", "name", "place", "tone change",
// "number", "user" ("none" for None).
const char* sourceName(ReadingSource source);

// One stage's say on a character: the syllable it set, who set it and the detail that names
// the line of data ("overrides.txt:120", a rule id, "margin 1.82", the entry's word).
struct ReadingStep {
    ReadingSource source = ReadingSource::None;
    std::string syllable;
    std::string detail;
};

// One reading per character of a text, each with the source that set it. With tracing on,
// every step is kept in order, so the chain that led to a reading can be printed; without
// it, only the last source is (the front end's everyday path allocates nothing more).
class Readings {
public:
    explicit Readings(size_t size = 0, bool tracing = false)
        : m_syllables(size), m_sources(size, ReadingSource::None), m_tracing(tracing)
    {
        if (tracing)
            m_steps.resize(size);
    }

    size_t size() const { return m_syllables.size(); }
    bool tracing() const { return m_tracing; }
    // The syllable of character i ("" for none).
    const std::string& operator[](size_t i) const { return m_syllables[i]; }
    ReadingSource source(size_t i) const { return m_sources[i]; }
    // Every step on character i, oldest first (empty without tracing).
    const std::vector<ReadingStep>& steps(size_t i) const
    {
        static const std::vector<ReadingStep> kNone;
        return m_tracing ? m_steps[i] : kNone;
    }

    // Sets character i's reading; detail is kept only while tracing. A stage that leaves
    // the reading as it stands calls nothing.
    void set(size_t i, std::string_view syllable, ReadingSource source, std::string_view detail = {})
    {
        m_syllables[i] = syllable;
        m_sources[i] = source;
        if (m_tracing)
            m_steps[i].push_back({ source, std::string(syllable), std::string(detail) });
    }

    const std::vector<std::string>& syllables() const { return m_syllables; }

private:
    std::vector<std::string> m_syllables;
    std::vector<ReadingSource> m_sources;
    std::vector<std::vector<ReadingStep>> m_steps;
    bool m_tracing = false;
};

inline const char* sourceName(ReadingSource source)
{
    switch (source) {
    case ReadingSource::None: return "none";
    case ReadingSource::Dictionary: return "dictionary";
    case ReadingSource::Curated: return "curated";
    case ReadingSource::Character: return "character";
    case ReadingSource::Model: return "model";
    case ReadingSource::Rule: return "rule";
    case ReadingSource::Name: return "name";
    case ReadingSource::Place: return "place";
    case ReadingSource::ToneChange: return "tone change";
    case ReadingSource::Number: return "number";
    case ReadingSource::User: return "user";
    }
    return "none";
}

} // namespace tavimar::frontend
