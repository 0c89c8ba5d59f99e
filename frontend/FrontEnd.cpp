// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/FrontEnd.h"

#include "frontend/ContextRules.h"
#include "frontend/Normalizer.h"
#include "frontend/PolyphoneModel.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/ToneSandhi.h"
#include "frontend/names/NameFinder.h"
#include "frontend/Utf8.h"

#include <algorithm>
#include <cstdio>

namespace tavimar::frontend {

namespace {

bool isWordChar(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

bool isJoiner(char32_t c)
{
    return c == '\'' || c == '-' || c == '.' || c == '_';
}

// The pause a punctuation mark asks for, strongest last; 0 for marks that are not read.
int pauseOf(char32_t c)
{
    switch (c) {
    case U',': case U'，': case U'、': case U';': case U'；': case U':': case U'：':
    case U'…': case U'—': case U'～': case U'~': case U'·':
        return 1;
    case U'.': case U'。': case U'．': case U'｡':
        return 2;
    case U'?': case U'？':
        return 3;
    case U'!': case U'！':
        return 4;
    default:
        return 0;
    }
}

constexpr char kPauseText[] = { 0, ',', '.', '?', '!' };

} // namespace

struct FrontEnd::Data {
    ReadingData data;
    PolyphoneModel model { data };
};

FrontEnd::FrontEnd() : m_data(std::make_unique<Data>()) { }
FrontEnd::~FrontEnd() = default;

std::unique_ptr<FrontEnd> FrontEnd::load(const std::string& dataDir, std::string* error)
{
    std::unique_ptr<FrontEnd> frontEnd(new FrontEnd());
    std::string path = dataDir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "reader.bin";
    if (!frontEnd->m_data->data.open(path, error))
        return nullptr;
    frontEnd->m_data->model.prepare();
    return frontEnd;
}

struct FrontEnd::Read {
    std::u32string text;
    std::vector<TextSpan> origins; // only while tracing
    Readings readings;
};

FrontEnd::Read FrontEnd::read(std::string_view utf8, bool tracing) const
{
    Read r;
    std::vector<size_t> levelOnes;
    r.text = normalize(decodeUtf8(utf8), levelOnes, tracing ? &r.origins : nullptr);
    std::u32string& text = r.text;
    for (char32_t& c : text) {
        if (c >= 0x3400)
            if (const char32_t s = m_data->data.simplified(c))
                c = s;
    }
    const std::vector<WordSpan> words = segment(m_data->data, text);
    std::vector<PolyphoneModel::Origin> origins;
    const std::vector<uint16_t> ids = m_data->model.read(text, words, &origins);
    r.readings = Readings(text.size(), tracing);
    Readings& readings = r.readings;
    for (size_t i = 0; i < text.size(); ++i) {
        if (ids[i] == PolyphoneModel::kNone)
            continue;
        const PolyphoneModel::Origin& o = origins[i];
        std::string detail;
        ReadingSource source = o.source;
        if (tracing) {
            if (o.source == ReadingSource::Model) {
                char margin[32];
                std::snprintf(margin, sizeof margin, "margin %.2f", o.margin);
                detail = margin;
            } else if (o.wordEnd > o.wordStart + 1
                && (o.source == ReadingSource::Dictionary || o.source == ReadingSource::Curated)) {
                detail = encodeUtf8(std::u32string_view(text).substr(o.wordStart, o.wordEnd - o.wordStart));
                if (o.source == ReadingSource::Curated)
                    if (const auto line = m_data->data.curatedLine(detail)) {
                        detail += " (" + *line + ")";
                        // Place names and compound surnames are curated in their own tables.
                        if (line->starts_with("names/places.tsv"))
                            source = ReadingSource::Place;
                        else if (line->starts_with("names/surnames.tsv"))
                            source = ReadingSource::Name;
                    }
            }
        }
        readings.set(i, m_data->data.syllable(ids[i]), source, detail);
    }
    applyContextRules(text, words, readings);
    applyNames(text, words, readings);
    applyToneChanges(text, words, readings);
    for (size_t k : levelOnes)
        if (readings[k].starts_with("yi") && readings[k] != "yi1")
            readings.set(k, "yi1", ReadingSource::Number, tracing ? "a number that names something" : "");
    return r;
}

std::vector<FrontEnd::Explained> FrontEnd::explain(std::string_view utf8) const
{
    const Read r = read(utf8, true);
    // Byte offsets of each character of the decoded input.
    const std::u32string input = decodeUtf8(utf8);
    std::vector<size_t> bytes(input.size() + 1, 0);
    std::string scratch;
    for (size_t k = 0; k < input.size(); ++k) {
        scratch.clear();
        appendUtf8(scratch, input[k]);
        bytes[k + 1] = bytes[k] + scratch.size();
    }
    std::vector<Explained> out;
    for (size_t i = 0; i < r.text.size(); ++i) {
        if (r.readings[i].empty())
            continue;
        Explained e;
        appendUtf8(e.character, r.text[i]);
        if (i < r.origins.size()) {
            e.inputStart = bytes[std::min(r.origins[i].start, input.size())];
            e.inputEnd = bytes[std::min(r.origins[i].end, input.size())];
        }
        e.reading = r.readings[i] == "r5" ? "er5" : r.readings[i];
        e.steps = r.readings.steps(i);
        out.push_back(std::move(e));
    }
    return out;
}

std::string FrontEnd::toPinyin(std::string_view utf8) const
{
    const Read r = read(utf8, false);
    const std::u32string& text = r.text;
    const Readings& readings = r.readings;

    std::string out;
    out.reserve(text.size() * 4);
    auto token = [&out](std::string_view t) {
        if (!out.empty())
            out += ' ';
        out += t;
    };
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if (!readings[i].empty()) {
            // 儿 read as part of the word before it is still given its own syllable.
            token(readings[i] == "r5" ? std::string("er5") : readings[i]);
            ++i;
        } else if (isWordChar(c)) {
            std::string word;
            while (i < text.size()
                && (isWordChar(text[i])
                    || (isJoiner(text[i]) && !word.empty() && i + 1 < text.size()
                        && isWordChar(text[i + 1])))) {
                appendUtf8(word, text[i]);
                ++i;
            }
            token(word);
        } else if (pauseOf(c) > 0) {
            int pause = 0;
            while (i < text.size() && readings[i].empty() && !isWordChar(text[i])) {
                pause = std::max(pause, pauseOf(text[i]));
                ++i;
            }
            if (!out.empty() && out.back() != ',' && out.back() != '.' && out.back() != '?'
                && out.back() != '!')
                out += kPauseText[pause];
        } else {
            ++i;
        }
    }
    return out;
}

std::string FrontEnd::normalizeText(std::string_view utf8)
{
    return encodeUtf8(normalize(decodeUtf8(utf8)));
}

} // namespace tavimar::frontend
