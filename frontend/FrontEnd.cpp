// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/FrontEnd.h"

#include "frontend/ContextRules.h"
#include "frontend/Normalizer.h"
#include "frontend/PolyphoneModel.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/ToneSandhi.h"
#include "frontend/names/NameFinder.h"
#include "frontend/UserReadings.h"
#include "frontend/Utf8.h"
#include "text/Han.h"
#include "text/SentenceEnd.h"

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

// The pause a punctuation mark asks for, strongest last; 0 for marks that are not read. A
// sentence mark (text/SentenceEnd.h) asks for a full stop at least: numbers and words that
// hold a "." are whole by now.
int pauseOf(char32_t c)
{
    switch (c) {
    case U'?': case U'？':
        return 3;
    case U'!': case U'！':
        return 4;
    case U',': case U'，': case U'、': case U':': case U'：': case U'—': case U'～': case U'~': case U'·':
        return 1;
    default:
        return text::isSentenceMark(c) ? 2 : 0;
    }
}

constexpr char kPauseText[] = { 0, ',', '.', '?', '!' };

// A span read as given, over the normalised text: [begin, end), and the positions of its Han
// characters with their syllables.
struct FixedSpan {
    size_t begin = 0;
    size_t end = 0;
    std::vector<size_t> at;
    std::vector<std::string> syllables;
};

// Normalises the text piece by piece, each fixed span on its own, so a span's bounds are known
// in the normalised text. A span whose syllables do not fit is listed and read normally.
std::u32string normalizeAround(std::string_view utf8, const std::vector<FixedReading>& requested,
    std::vector<size_t>& levelOnes, std::vector<FixedSpan>& fixed, std::vector<PinyinResult::Unfitted>& unfitted)
{
    std::u32string normalizedText;
    const auto append = [&](std::string_view piece) {
        std::vector<size_t> ones;
        const std::u32string normalized = normalize(decodeUtf8(piece), ones);
        for (size_t k : ones)
            levelOnes.push_back(normalizedText.size() + k);
        normalizedText += normalized;
    };
    size_t pos = 0;
    for (size_t k = 0; k < requested.size(); ++k) {
        const FixedReading& span = requested[k];
        if (span.begin < pos || span.end <= span.begin || span.end > utf8.size()) {
            unfitted.push_back({k, "the span is empty, outside the text or overlaps another"});
            continue;
        }
        append(utf8.substr(pos, span.begin - pos));
        FixedSpan fixedSpan;
        fixedSpan.begin = normalizedText.size();
        append(utf8.substr(span.begin, span.end - span.begin));
        fixedSpan.end = normalizedText.size();
        pos = span.end;
        for (size_t i = fixedSpan.begin; i < fixedSpan.end; ++i)
            if (text::isHan(normalizedText[i]))
                fixedSpan.at.push_back(i);
        auto syllables = UserReadings::parseSyllables(span.syllables);
        if (!syllables) {
            unfitted.push_back({k, "\"" + span.syllables + "\" is not numbered pinyin"});
        } else if (syllables->size() != fixedSpan.at.size()) {
            unfitted.push_back({k, std::to_string(syllables->size()) + " syllables for "
                + std::to_string(fixedSpan.at.size()) + " Chinese characters"});
        } else {
            fixedSpan.syllables = std::move(*syllables);
            fixed.push_back(std::move(fixedSpan));
        }
    }
    append(utf8.substr(pos));
    return normalizedText;
}

void applyFixed(const std::vector<FixedSpan>& fixed, Readings& readings, std::vector<bool>& locked)
{
    for (const FixedSpan& span : fixed) {
        std::fill(locked.begin() + static_cast<std::ptrdiff_t>(span.begin),
            locked.begin() + static_cast<std::ptrdiff_t>(span.end), true);
        for (size_t j = 0; j < span.at.size(); ++j)
            if (readings[span.at[j]] != span.syllables[j])
                readings.set(span.at[j], span.syllables[j], ReadingSource::User, "SSML phoneme");
    }
}

// The user's entries, longest first from the left, as written or in simplified form, never
// over a fixed span.
void applyUserReadings(const UserReadings& user, std::u32string_view asWritten, std::u32string_view simplified,
    Readings& readings, std::vector<bool>& locked)
{
    if (user.empty())
        return;
    size_t i = 0;
    while (i < simplified.size()) {
        const std::vector<std::string>* written = nullptr;
        const std::vector<std::string>* plain = nullptr;
        const size_t writtenLength = user.longestMatch(asWritten, i, &written);
        const size_t plainLength = user.longestMatch(simplified, i, &plain);
        const size_t length = std::max(writtenLength, plainLength);
        const std::vector<std::string>* syllables = writtenLength >= plainLength ? written : plain;
        const auto from = locked.begin() + static_cast<std::ptrdiff_t>(i);
        if (length == 0 || std::find(from, from + static_cast<std::ptrdiff_t>(length), true) != from + static_cast<std::ptrdiff_t>(length)) {
            ++i;
            continue;
        }
        const std::string entry = readings.tracing() ? "readings file: " + encodeUtf8(asWritten.empty()
            ? simplified.substr(i, length) : asWritten.substr(i, length)) : std::string();
        for (size_t j = 0; j < length; ++j) {
            readings.set(i + j, (*syllables)[j], ReadingSource::User, entry);
            locked[i + j] = true;
        }
        i += length;
    }
}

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
    std::vector<PinyinResult::Unfitted> unfitted;
};

FrontEnd::Read FrontEnd::read(std::string_view utf8, const ReadingRequest& request, bool tracing) const
{
    Read r;
    std::vector<size_t> levelOnes;
    std::vector<FixedSpan> fixed;
    if (request.fixed.empty())
        r.text = normalize(decodeUtf8(utf8), levelOnes, tracing ? &r.origins : nullptr);
    else
        r.text = normalizeAround(utf8, request.fixed, levelOnes, fixed, r.unfitted);
    std::u32string& text = r.text;
    const std::u32string asWritten = request.user ? text : std::u32string();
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
    // The caller's readings come after every stage that chooses one and before the tone
    // changes, which they take part in; a fixed span is its own reading again afterwards.
    std::vector<bool> locked(text.size(), false);
    applyFixed(fixed, readings, locked);
    if (request.user)
        applyUserReadings(*request.user, asWritten, text, readings, locked);
    applyToneChanges(text, words, readings);
    applyFixed(fixed, readings, locked);
    for (size_t k : levelOnes)
        if (!locked[k] && readings[k].starts_with("yi") && readings[k] != "yi1")
            readings.set(k, "yi1", ReadingSource::Number, tracing ? "a number that names something" : "");
    return r;
}

std::vector<FrontEnd::Explained> FrontEnd::explain(std::string_view utf8, const ReadingRequest& request) const
{
    const Read r = read(utf8, request, true);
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
    return toPinyin(utf8, ReadingRequest{}).pinyin;
}

PinyinResult FrontEnd::toPinyin(std::string_view utf8, const ReadingRequest& request) const
{
    Read r = read(utf8, request, false);
    const std::u32string& text = r.text;
    const Readings& readings = r.readings;
    PinyinResult result;
    result.unfitted = std::move(r.unfitted);

    std::string& out = result.pinyin;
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
    return result;
}

std::string FrontEnd::normalizeText(std::string_view utf8)
{
    return encodeUtf8(normalize(decodeUtf8(utf8)));
}

} // namespace tavimar::frontend
