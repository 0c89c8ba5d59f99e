// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frontend/Reading.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavimar::frontend {

class UserReadings;

// A span of the input read as given (SSML <phoneme>): bytes [begin, end) of the UTF-8 text and
// its numbered pinyin, one syllable for each Chinese character the span reads as.
struct FixedReading {
    size_t begin = 0;
    size_t end = 0;
    std::string syllables;
};

// What a caller adds to the front end's own readings: fixed spans win over everything, the
// user's entries (longest first) over everything else.
struct ReadingRequest {
    const UserReadings* user = nullptr;
    std::vector<FixedReading> fixed; // in the order of the text, not overlapping
};

struct PinyinResult {
    std::string pinyin;
    // Fixed spans read normally instead: the index into ReadingRequest::fixed and why.
    struct Unfitted {
        size_t index = 0;
        std::string reason;
    };
    std::vector<Unfitted> unfitted;
};

// The Chinese front end: text in, what the Mandarin voice is given out.
class FrontEnd {
public:
    // Maps the generated reading data (dataDir/reader.bin, the build's zh/ folder); nullptr
    // with the reason in *error when it is missing or damaged. Loading only maps the file:
    // pages are read as text needs them.
    static std::unique_ptr<FrontEnd> load(const std::string& dataDir, std::string* error);
    ~FrontEnd();

    // UTF-8 text to numbered pinyin syllables separated by spaces (tone 1-5, 5 neutral,
    // u-umlaut as v), one per Han character that has a reading (others are dropped); Latin
    // words as they stand; each run of sentence punctuation becomes one of , . ? ! attached
    // to the word before it. Traditional characters read as their simplified forms. Safe to
    // call from several threads at once.
    std::string toPinyin(std::string_view utf8) const;

    // The same with the caller's readings. A fixed span whose syllables do not fit the
    // characters it reads as is read normally and listed in unfitted.
    PinyinResult toPinyin(std::string_view utf8, const ReadingRequest& request) const;

    // Why each character was read as it was: the character read (after normalisation and
    // simplification), the stretch of the input it was said for (byte offsets into utf8),
    // its final reading and every step that set it, first to last.
    struct Explained {
        std::string character;
        size_t inputStart = 0;
        size_t inputEnd = 0;
        std::string reading;
        std::vector<ReadingStep> steps;
    };
    std::vector<Explained> explain(std::string_view utf8, const ReadingRequest& request = {}) const;

    // Normalisation alone (for voices that read Han text themselves): UTF-8 to UTF-8.
    static std::string normalizeText(std::string_view utf8);

private:
    FrontEnd();
    struct Read;
    // Every stage over the text; tracing keeps each step.
    Read read(std::string_view utf8, const ReadingRequest& request, bool tracing) const;
    struct Data;
    std::unique_ptr<Data> m_data;
};

} // namespace tavimar::frontend
