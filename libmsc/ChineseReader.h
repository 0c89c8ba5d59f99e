// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tavimar::frontend {
class FrontEnd;
class UserReadings;
struct ReadingRequest;
}

namespace tavimar::msc {

// What an espeak-ng voice is given for a run of plain text.
enum class Reading {
    AsWritten, // English and other voices: the text itself
    Pinyin,    // Mandarin voices: numbered pinyin, so the reading chosen is the one heard
    HanText,   // Cantonese: numbers, dates and units spelled out in Han characters
};

// The reading a voice needs, from its espeak-ng name ("cmn-latn-pinyin+f2", "yue+f1", "en-us").
Reading readingOf(std::string_view espeakVoice);

// Turns Chinese text into what the voices read.
class ChineseReader {
public:
    virtual ~ChineseReader() = default;
    virtual std::string pinyin(std::string_view utf8) const = 0;
    // With the user's readings and the spans an SSML <phoneme> fixes; a span that does not fit
    // is read normally and told on standard error. Without a front end: pinyin(utf8).
    virtual std::string pinyin(std::string_view utf8, const frontend::ReadingRequest& request) const;
    virtual std::string hanText(std::string_view utf8) const = 0;
};

// The text a voice is given for one run; reader may be null (the text as written then). user:
// the user's readings for Mandarin, may be null.
std::string prepareRun(const ChineseReader* reader, Reading reading, std::string_view utf8,
    const frontend::UserReadings* user = nullptr);

// The Chinese front end over its reading data. Without the data (null), Mandarin voices get
// the text as written; Cantonese needs no data.
class FrontEndReader : public ChineseReader {
public:
    explicit FrontEndReader(std::unique_ptr<frontend::FrontEnd> frontEnd);
    ~FrontEndReader() override;

    // Loads the data from dataDir; on failure the reader works without it and *error says why.
    static std::shared_ptr<const FrontEndReader> load(const std::string& dataDir, std::string* error);

    bool hasData() const { return m_frontEnd != nullptr; }
    std::string pinyin(std::string_view utf8) const override;
    std::string pinyin(std::string_view utf8, const frontend::ReadingRequest& request) const override;
    std::string hanText(std::string_view utf8) const override;

private:
    std::unique_ptr<frontend::FrontEnd> m_frontEnd;
};

} // namespace tavimar::msc
