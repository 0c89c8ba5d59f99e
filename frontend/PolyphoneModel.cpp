// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/PolyphoneModel.h"

#include "frontend/ReadingData.h"
#include "frontend/Utf8.h"

#include <algorithm>

namespace tavimar::frontend {

namespace {

bool isSpace(char32_t c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85
        || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The character as the model sees it: Han characters themselves, digits and Latin letters
// as a class, the text's edges as ^ and $.
void appendContext(std::string& out, std::u32string_view text, long k)
{
    if (k < 0) {
        out += '^';
        return;
    }
    if (static_cast<size_t>(k) >= text.size()) {
        out += '$';
        return;
    }
    const char32_t c = text[static_cast<size_t>(k)];
    if (isHan(c))
        appendUtf8(out, c);
    else if ((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19))
        out += '0';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        out += 'a';
    else if (isSpace(c))
        out += '_';
    else
        appendUtf8(out, c);
}

void appendWord(std::string& out, std::u32string_view text, const WordSpan& w)
{
    for (size_t i = w.start; i < w.end; ++i)
        appendUtf8(out, text[i]);
}

} // namespace

bool PolyphoneModel::wordReading(std::u32string_view text, size_t start, size_t length,
    std::vector<uint16_t>& ids) const
{
    ids.clear();
    std::string key;
    for (size_t k = start; k < start + length; ++k)
        appendUtf8(key, text[k]);
    const auto entry = m_data.word(key);
    if (!entry || entry->reading.size() < 2 * length)
        return false;
    for (size_t k = 0; k < length; ++k) {
        const uint16_t id = ReadingData::readingAt(entry->reading, k);
        ids.push_back(id < m_data.syllableCount() ? id : kNone);
    }
    return entry->reading.size() == 2 * length + 2
        && ReadingData::readingAt(entry->reading, length) == kNone;
}

void PolyphoneModel::composeReading(std::u32string_view text, const WordSpan& w,
    std::vector<uint16_t>& ids, std::vector<bool>& curated) const
{
    const size_t length = w.end - w.start;
    ids.assign(length, kNone);
    curated.assign(length, false);
    std::vector<uint16_t> part;
    size_t k = 0;
    while (k < length) {
        bool found = false;
        for (size_t n = std::min(length - k, kMaxPart); n >= 2; --n) {
            const bool partCurated = wordReading(text, w.start + k, n, part);
            if (!part.empty()) {
                std::copy(part.begin(), part.end(), ids.begin() + static_cast<long>(k));
                std::fill(curated.begin() + static_cast<long>(k),
                    curated.begin() + static_cast<long>(k + n), partCurated);
                k += n;
                found = true;
                break;
            }
        }
        if (!found)
            ++k;
    }
}

bool PolyphoneModel::isTrained(const std::string& character) const
{
    std::vector<ReadingData::Reading> weights;
    return m_data.modelWeights(character + "\x1f" + "b", weights);
}

void PolyphoneModel::prepare()
{
    auto weight = [this](const char* name) {
        return m_data.sharedWeight(std::string("*\x1f") + name).value_or(0.0f);
    };
    m_shared.dict2 = weight("*dict2");
    m_shared.dict3 = weight("*dict3");
    m_shared.noDict = weight("*nodict");
    m_shared.prior1 = weight("*prior1");
    m_shared.prior2 = weight("*prior2");
    m_shared.cover = weight("*cover");
    m_shared.covers = weight("*covers");
    m_shared.voteRight = weight("*bgR");
    m_shared.voteLeft = weight("*bgL");
}

std::vector<uint16_t> PolyphoneModel::read(std::u32string_view text,
    const std::vector<WordSpan>& words) const
{
    std::vector<uint16_t> out(text.size(), kNone);
    std::vector<ReadingData::Reading> readings;
    std::vector<uint16_t> dictIds;
    std::vector<bool> curated;
    std::string key;
    for (size_t k = 0; k < words.size(); ++k) {
        const WordSpan& w = words[k];
        if (w.end > text.size() || !isHan(text[w.start]))
            continue;
        const size_t length = w.end - w.start;
        dictIds.clear();
        curated.clear();
        if (length > 1) {
            if (wordReading(text, w.start, length, dictIds))
                curated.assign(length, true);
            else if (dictIds.empty())
                composeReading(text, w, dictIds, curated);
        }
        for (size_t i = w.start; i < w.end; ++i) {
            const size_t at = i - w.start;
            uint16_t dict = dictIds.empty() ? kNone : dictIds[at];
            if (!curated.empty() && curated[at] && dict != kNone) {
                out[i] = dict;
                continue;
            }
            key.clear();
            appendUtf8(key, text[i]);
            m_data.charReadings(key, readings);
            if (readings.empty())
                out[i] = dict;
            else if (readings.size() == 1 && !isTrained(key))
                out[i] = dict != kNone ? dict : readings[0].syllable;
            else
                out[i] = choose(text, words, k, i, dict);
        }
    }
    return out;
}

template <typename Emit>
void PolyphoneModel::contextFeatures(std::u32string_view text, const std::vector<WordSpan>& words,
    size_t word, size_t index, uint16_t dict, const std::vector<uint16_t>& cover,
    const std::vector<Vote>& votes, Emit&& emit) const
{
    std::string f;
    auto context = [&](const char* name, std::initializer_list<long> offsets) {
        f = name;
        for (long d : offsets)
            appendContext(f, text, static_cast<long>(index) + d);
        emit(f);
    };
    context("L1=", { -1 });
    context("R1=", { 1 });
    context("L2=", { -2 });
    context("R2=", { 2 });
    context("L3=", { -3 });
    context("R3=", { 3 });
    context("LL=", { -2, -1 });
    context("RR=", { 1, 2 });
    context("LR=", { -1, 1 });
    const WordSpan& w = words[word];
    if (w.end - w.start > 1) {
        f = "W=";
        appendWord(f, text, w);
        f += '@';
        f += std::to_string(index - w.start);
        emit(f);
    }
    for (long d = -6; d <= 6; ++d) {
        const long k = static_cast<long>(index) + d;
        if (d != 0 && k >= 0 && static_cast<size_t>(k) < text.size() && isHan(text[static_cast<size_t>(k)])) {
            f = "B=";
            appendUtf8(f, text[static_cast<size_t>(k)]);
            emit(f);
        }
    }
    f = "D=";
    f += dict != kNone ? m_data.syllable(dict) : std::string("-");
    emit(f);
    for (uint16_t c : cover) {
        f = "C=";
        f += m_data.syllable(c);
        emit(f);
    }
    for (const Vote& v : votes) {
        f = "BG";
        f += v.side;
        f += '=';
        f += m_data.syllable(v.syllable);
        emit(f);
    }
    f = "PW=";
    if (word > 0)
        appendWord(f, text, words[word - 1]);
    else
        f += '^';
    emit(f);
    f = "NW=";
    if (word + 1 < words.size())
        appendWord(f, text, words[word + 1]);
    else
        f += '$';
    emit(f);
}

uint16_t PolyphoneModel::choose(std::u32string_view text, const std::vector<WordSpan>& words,
    size_t word, size_t index, uint16_t dict) const
{
    std::string prefix;
    appendUtf8(prefix, text[index]);
    std::vector<ReadingData::Reading> prior;
    m_data.charReadings(prefix, prior);

    struct Candidate {
        uint16_t syllable;
        double score;
    };
    std::vector<Candidate> cands;
    auto addCandidate = [&](uint16_t syllable) {
        if (std::none_of(cands.begin(), cands.end(), [&](const Candidate& c) { return c.syllable == syllable; }))
            cands.push_back({syllable, 0.0});
    };
    for (const auto& r : prior)
        addCandidate(r.syllable);
    if (dict != kNone)
        addCandidate(dict);
    const std::vector<uint16_t> cover = coveringReadings(text, index);
    for (uint16_t c : cover)
        addCandidate(c);
    // What phrases holding the character and its right, then its left neighbour say.
    const std::vector<Vote> votes = pairVotes(text, index);
    for (const Vote& v : votes)
        addCandidate(v.syllable);

    prefix += '\x1f';
    std::string key;
    std::vector<ReadingData::Reading> weights;
    auto feature = [&](const std::string& name) {
        key = prefix;
        key += name;
        const bool found = m_data.modelWeights(key, weights);
        for (const auto& w : weights)
            for (auto& c : cands)
                if (c.syllable == w.syllable)
                    c.score += w.weight;
        return found;
    };
    // A character the model was not trained on has no context weights: only the shared
    // weights below decide.
    const WordSpan& w = words[word];
    const size_t length = w.end - w.start;
    if (feature("b"))
        contextFeatures(text, words, word, index, dict, cover, votes, feature);

    const Shared& sh = m_shared;
    const double dictWeight = length == 2 ? sh.dict2 : sh.dict3;
    const double coverWeight = cover.size() == 1 ? sh.cover : sh.covers;
    for (auto& c : cands) {
        for (const Vote& v : votes)
            if (v.syllable == c.syllable)
                c.score += v.side == 'R' ? sh.voteRight : sh.voteLeft;
        if (std::find(cover.begin(), cover.end(), c.syllable) != cover.end())
            c.score += coverWeight;
        if (dict != kNone && c.syllable == dict)
            c.score += dictWeight;
        if (dict == kNone && length >= 2)
            c.score += sh.noDict;
        if (!prior.empty() && prior[0].syllable == c.syllable)
            c.score += sh.prior1;
        else if (prior.size() > 1 && prior[1].syllable == c.syllable)
            c.score += sh.prior2;
    }
    const Candidate* best = nullptr;
    for (const auto& c : cands)
        if (!best || c.score > best->score)
            best = &c;
    return best ? best->syllable : kNone;
}

std::vector<std::string> PolyphoneModel::featuresAt(std::u32string_view text,
    const std::vector<WordSpan>& words, size_t index) const
{
    std::vector<std::string> out;
    size_t k = 0;
    while (k < words.size() && !(words[k].start <= index && index < words[k].end))
        ++k;
    if (k == words.size() || index >= text.size())
        return out;
    const WordSpan& w = words[k];
    uint16_t dict = kNone;
    if (w.end - w.start > 1) {
        std::vector<uint16_t> ids;
        std::vector<bool> curated;
        wordReading(text, w.start, w.end - w.start, ids);
        if (ids.empty())
            composeReading(text, w, ids, curated);
        if (!ids.empty())
            dict = ids[index - w.start];
    }
    const std::vector<uint16_t> cover = coveringReadings(text, index);
    std::vector<Vote> votes = pairVotes(text, index);
    out.push_back("b");
    contextFeatures(text, words, k, index, dict, cover, votes, [&out](const std::string& f) { out.push_back(f); });
    return out;
}

std::vector<PolyphoneModel::Vote> PolyphoneModel::pairVotes(std::u32string_view text, size_t index) const
{
    std::vector<Vote> votes;
    for (const char side : { 'R', 'L' }) {
        if ((side == 'R' && index + 1 >= text.size()) || (side == 'L' && index == 0))
            continue;
        std::string pair;
        const size_t first = side == 'R' ? index : index - 1;
        appendUtf8(pair, text[first]);
        appendUtf8(pair, text[first + 1]);
        pair += side;
        if (const auto r = m_data.pairReading(pair))
            votes.push_back({ side, *r });
    }
    return votes;
}

std::vector<uint16_t> PolyphoneModel::coveringReadings(std::u32string_view text, size_t index) const
{
    std::vector<uint16_t> out;
    std::string key;
    for (size_t length = 2; length <= 4; ++length) {
        for (size_t start = index + 1 >= length ? index + 1 - length : 0; start <= index; ++start) {
            if (start + length > text.size())
                continue;
            key.clear();
            for (size_t k = start; k < start + length; ++k)
                appendUtf8(key, text[k]);
            const auto word = m_data.word(key);
            if (!word || word->reading.size() < 2 * length)
                continue;
            const uint16_t r = ReadingData::readingAt(word->reading, index - start);
            if (r < m_data.syllableCount() && std::find(out.begin(), out.end(), r) == out.end())
                out.push_back(r);
        }
    }
    return out;
}

} // namespace tavimar::frontend
