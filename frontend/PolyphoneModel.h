// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Reading.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

// Chooses one reading for each Han character of a text: the word's dictionary reading
// where the character has a single reading, otherwise a per-character linear model over
// the surrounding characters and words, the word's dictionary reading and the reading
// priors (weights trained at build time).
class PolyphoneModel {
public:
    explicit PolyphoneModel(const ReadingData& data) : m_data(data) { }

    static constexpr uint16_t kNone = 0xFFFF;

    // Reads the weights shared by all characters; call once the data is open.
    void prepare();

    // Where the model's choice for a character came from: the dictionary's reading of the
    // word (curated or not), the character's one reading, or the weights, with the margin
    // of the best candidate over the next.
    struct Origin {
        ReadingSource source = ReadingSource::None;
        float margin = 0;
        size_t wordStart = 0; // the word the dictionary read
        size_t wordEnd = 0;
    };

    // One syllable id per character of text (kNone where there is no reading), and where
    // each came from when origins is given.
    std::vector<uint16_t> read(std::u32string_view text, const std::vector<WordSpan>& words,
        std::vector<Origin>* origins = nullptr) const;

    // Everything the model weighs for text[index], for the trainer (the zh_features tool
    // prints it, so the features are defined here only). The reading is decided without
    // the weights when forced is set; when the character has no context weights, untrained
    // (if set) is the reading. Otherwise each candidate scores the weights of its shared
    // features and of the character's context features, plus (at run time) the readings
    // the character was trained on. index must lie in a Han word.
    struct Example {
        uint16_t forced = kNone;
        uint16_t untrained = kNone;
        uint16_t dict = kNone;
        std::vector<uint16_t> candidates;
        std::vector<std::vector<std::string>> shared; // per candidate
        std::vector<std::string> features;            // "b" first
    };
    Example explain(std::u32string_view text, const std::vector<WordSpan>& words, size_t index) const;

    // Weights shared by all characters, each for a candidate that a source of readings names.
    enum SharedFeature { Dict2, Dict3, Prior1, Prior2, Cover, Covers, VoteRight, VoteLeft, SharedCount };
    static const char* sharedName(SharedFeature f);

private:
    // What dictionary phrases holding the character and its right ('R'), then its left ('L')
    // neighbour give it.
    struct Vote {
        char side;
        uint16_t syllable;
    };
    std::vector<Vote> pairVotes(std::u32string_view text, size_t index) const;
    // Everything but the weights that decides a character in a word of several.
    struct Context {
        std::vector<ReadingData::Reading> prior;
        uint16_t dict = kNone;
        size_t wordLength = 1;
        std::vector<uint16_t> cover;
        std::vector<Vote> votes;
        std::vector<uint16_t> candidates;
    };
    void gather(std::u32string_view text, size_t index, uint16_t dict, size_t wordLength,
        Context& ctx) const;
    // Calls emit with the name of each context feature (all but "b").
    template <typename Emit>
    void contextFeatures(std::u32string_view text, const std::vector<WordSpan>& words, size_t word,
        size_t index, const Context& ctx, Emit&& emit) const;
    // Calls emit with each shared feature the candidate has.
    template <typename Emit>
    static void sharedFeatures(const Context& ctx, uint16_t candidate, Emit&& emit);
    // The dictionary's readings of a word's characters (empty for a single character) and
    // whether each is curated.
    void wordReadings(std::u32string_view text, const WordSpan& w, std::vector<uint16_t>& ids,
        std::vector<bool>& curated) const;
    uint16_t choose(std::u32string_view text, const std::vector<WordSpan>& words, size_t word,
        size_t index, uint16_t dictReading, float* margin = nullptr) const;
    // The dictionary's reading of text[start, start + length) into ids (empty when it has
    // none); true when that reading is curated and wins over the model.
    bool wordReading(std::u32string_view text, size_t start, size_t length,
        std::vector<uint16_t>& ids) const;
    // For a word the dictionary lacks: the readings of the longest dictionary phrases inside
    // it, left to right (kNone where none covers), and which of them are curated.
    void composeReading(std::u32string_view text, const WordSpan& word,
        std::vector<uint16_t>& ids, std::vector<bool>& curated) const;
    static constexpr size_t kMaxPart = 8;
    // Whether the model has context weights for this character (UTF-8).
    bool isTrained(const std::string& character) const;
    // Readings that dictionary phrases of 2 to 4 characters around index give it.
    std::vector<uint16_t> coveringReadings(std::u32string_view text, size_t index) const;

    const ReadingData& m_data;
    double m_shared[SharedCount] = {};
};

} // namespace tavimar::frontend
