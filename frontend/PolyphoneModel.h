// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Segmenter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

class ReadingData;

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

    // One syllable id per character of text (kNone where there is no reading).
    std::vector<uint16_t> read(std::u32string_view text, const std::vector<WordSpan>& words) const;

    // The context features of text[index] by the names the trainer gives them
    // (frontend/gen/zhdata.py make_example), "b" first; the check that training and run time
    // agree compares the two. Empty when index lies outside the words.
    std::vector<std::string> featuresAt(std::u32string_view text, const std::vector<WordSpan>& words,
        size_t index) const;

private:
    // What dictionary phrases holding the character and its right ('R'), then its left ('L')
    // neighbour give it.
    struct Vote {
        char side;
        uint16_t syllable;
    };
    std::vector<Vote> pairVotes(std::u32string_view text, size_t index) const;
    // Calls emit with the name of each context feature (all but "b"), in one order for the
    // run time and for featuresAt.
    template <typename Emit>
    void contextFeatures(std::u32string_view text, const std::vector<WordSpan>& words, size_t word,
        size_t index, uint16_t dict, const std::vector<uint16_t>& cover, const std::vector<Vote>& votes,
        Emit&& emit) const;
    uint16_t choose(std::u32string_view text, const std::vector<WordSpan>& words, size_t word,
        size_t index, uint16_t dictReading) const;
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

    struct Shared {
        double dict2 = 0, dict3 = 0, noDict = 0, prior1 = 0, prior2 = 0;
        double cover = 0, covers = 0, voteRight = 0, voteLeft = 0;
    };

    const ReadingData& m_data;
    Shared m_shared;
};

} // namespace tavimar::frontend
