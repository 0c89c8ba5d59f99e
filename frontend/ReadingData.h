// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// One key-to-bytes table inside the mapped data file (open addressing over FNV-1a).
class HashTable {
public:
    HashTable() = default;
    // Checks the table's bounds against its section; false when damaged.
    bool attach(const unsigned char* base, size_t size);
    // The value stored for key, or nullopt.
    std::optional<std::string_view> find(std::string_view key) const;

private:
    const unsigned char* m_base = nullptr;
    size_t m_size = 0;
    uint32_t m_buckets = 0;
    uint32_t m_entries = 0;
    const unsigned char* m_blob = nullptr;
    size_t m_blobSize = 0;
};

uint32_t fnv1a(std::string_view bytes);

// The generated reading data (zh/reader.bin), memory-mapped read-only.
class ReadingData {
public:
    ReadingData() = default;
    ~ReadingData();
    ReadingData(const ReadingData&) = delete;
    ReadingData& operator=(const ReadingData&) = delete;

    bool open(const std::string& path, std::string* error);

    struct Reading {
        uint16_t syllable;
        float weight;
    };

    // The data's schema and the packages and files it was generated from, one per line.
    const std::string& versions() const { return m_versions; }
    double logTotal() const { return m_logTotal; }
    uint32_t maxWordLength() const { return m_maxWordLength; }
    const std::string& syllable(uint16_t id) const;
    size_t syllableCount() const { return m_syllables.size(); }

    // Word lookup for segmentation: nullopt when unknown; 0 when only a prefix of longer
    // words; the word's reading (one syllable per character) when the dictionary has it.
    struct Word {
        uint32_t frequency = 0;
        std::string_view reading; // packed u16 ids
    };
    std::optional<Word> word(std::string_view utf8) const;
    static uint16_t readingAt(std::string_view packed, size_t index);

    // The character's readings with their priors, best first (empty when unknown).
    void charReadings(std::string_view utf8, std::vector<Reading>& out) const;
    // The simplified form of a traditional character, or 0.
    char32_t simplified(char32_t c) const;
    // Model weights stored under a feature key; false when the key is absent.
    bool modelWeights(std::string_view key, std::vector<Reading>& out) const;
    std::optional<float> sharedWeight(std::string_view key) const;
    // The reading dictionary phrases give a character beside a neighbour: key is the two
    // characters and 'R' (the character is the first) or 'L' (it is the second).
    std::optional<uint16_t> pairReading(std::string_view key) const;

    // Where a curated word's reading is written ("overrides.txt:120"), or nullopt.
    std::optional<std::string> curatedLine(std::string_view utf8) const;

private:
    void* m_map = nullptr;
    size_t m_mapSize = 0;
    double m_logTotal = 0;
    uint32_t m_maxWordLength = 1;
    std::vector<std::string> m_syllables;
    std::string m_versions;
    HashTable m_words;
    HashTable m_chars;
    HashTable m_t2s;
    HashTable m_model;
    HashTable m_pairs;
    HashTable m_curated;
};

} // namespace tavimar::frontend
