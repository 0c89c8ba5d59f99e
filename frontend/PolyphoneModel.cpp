// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/PolyphoneModel.h"

#include "frontend/ContextRules.h"
#include "frontend/ReadingData.h"
#include "frontend/Utf8.h"

#include <algorithm>
#include <string_view>
#include <utility>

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

// A coarse class of the character at k, shared by many characters so that a reading
// learnt next to one of them carries to the others: numbers ('N', digits and the class
// number), the text's edges and punctuation ('P'), and the classes aspect ('A'), preverbal
// ('V') and structural ('S') of data/rules/classes.txt; 0 for anything else.
char contextClass(std::u32string_view text, long k)
{
    if (k < 0 || static_cast<size_t>(k) >= text.size())
        return 'P';
    const char32_t c = text[static_cast<size_t>(k)];
    if ((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19))
        return 'N';
    if (!isHan(c))
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? 0 : 'P';
    if (inClass(CharClassName::Number, c))
        return 'N';
    if (inClass(CharClassName::Aspect, c))
        return 'A';
    if (inClass(CharClassName::Preverbal, c))
        return 'V';
    if (inClass(CharClassName::Structural, c))
        return 'S';
    return 0;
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

const char* PolyphoneModel::sharedName(SharedFeature f)
{
    static const char* const names[SharedCount]
        = { "*dict2", "*dict3", "*prior1", "*prior2", "*cover", "*covers", "*bgR", "*bgL" };
    return names[f];
}

void PolyphoneModel::prepare()
{
    for (int f = 0; f < SharedCount; ++f)
        m_shared[f] = m_data.sharedWeight(std::string("*\x1f") + sharedName(SharedFeature(f))).value_or(0.0f);
}

void PolyphoneModel::wordReadings(std::u32string_view text, const WordSpan& w,
    std::vector<uint16_t>& ids, std::vector<bool>& curated) const
{
    ids.clear();
    curated.clear();
    const size_t length = w.end - w.start;
    if (length < 2)
        return;
    if (wordReading(text, w.start, length, ids))
        curated.assign(length, true);
    else if (ids.empty())
        composeReading(text, w, ids, curated);
    else
        curated.assign(length, false);
}

std::vector<uint16_t> PolyphoneModel::read(std::u32string_view text,
    const std::vector<WordSpan>& words, std::vector<Origin>* origins) const
{
    std::vector<uint16_t> out(text.size(), kNone);
    if (origins)
        origins->assign(text.size(), Origin {});
    auto origin = [&](size_t i, ReadingSource source, const WordSpan& w, float margin = 0) {
        if (origins)
            (*origins)[i] = { source, margin, w.start, w.end };
    };
    std::vector<ReadingData::Reading> readings;
    std::vector<uint16_t> dictIds;
    std::vector<bool> curated;
    std::string key;
    for (size_t k = 0; k < words.size(); ++k) {
        const WordSpan& w = words[k];
        if (w.end > text.size() || !isHan(text[w.start]))
            continue;
        wordReadings(text, w, dictIds, curated);
        for (size_t i = w.start; i < w.end; ++i) {
            const size_t at = i - w.start;
            uint16_t dict = dictIds.empty() ? kNone : dictIds[at];
            if (!curated.empty() && curated[at] && dict != kNone) {
                out[i] = dict;
                origin(i, ReadingSource::Curated, w);
                continue;
            }
            key.clear();
            appendUtf8(key, text[i]);
            m_data.charReadings(key, readings);
            if (readings.empty()) {
                out[i] = dict;
                origin(i, ReadingSource::Dictionary, w);
            } else if (readings.size() == 1 && !isTrained(key)) {
                out[i] = dict != kNone ? dict : readings[0].syllable;
                origin(i, dict != kNone ? ReadingSource::Dictionary : ReadingSource::Character, w);
            } else {
                float margin = 0;
                out[i] = choose(text, words, k, i, dict, origins ? &margin : nullptr);
                origin(i, ReadingSource::Model, w, margin);
            }
        }
    }
    return out;
}

void PolyphoneModel::gather(std::u32string_view text, size_t index, uint16_t dict,
    size_t wordLength, Context& ctx) const
{
    std::string key;
    appendUtf8(key, text[index]);
    m_data.charReadings(key, ctx.prior);
    ctx.dict = dict;
    ctx.wordLength = wordLength;
    ctx.candidates.clear();
    auto add = [&](uint16_t syllable) {
        if (std::find(ctx.candidates.begin(), ctx.candidates.end(), syllable) == ctx.candidates.end())
            ctx.candidates.push_back(syllable);
    };
    for (const auto& r : ctx.prior)
        add(r.syllable);
    if (dict != kNone)
        add(dict);
    ctx.cover = coveringReadings(text, index);
    for (uint16_t c : ctx.cover)
        add(c);
    // What phrases holding the character and its right, then its left neighbour say.
    ctx.votes = pairVotes(text, index);
    for (const Vote& v : ctx.votes)
        add(v.syllable);
}

template <typename Emit>
void PolyphoneModel::sharedFeatures(const Context& ctx, uint16_t candidate, Emit&& emit)
{
    for (const Vote& v : ctx.votes)
        if (v.syllable == candidate)
            emit(v.side == 'R' ? VoteRight : VoteLeft);
    if (std::find(ctx.cover.begin(), ctx.cover.end(), candidate) != ctx.cover.end())
        emit(ctx.cover.size() == 1 ? Cover : Covers);
    if (ctx.dict != kNone && candidate == ctx.dict)
        emit(ctx.wordLength == 2 ? Dict2 : Dict3);
    if (!ctx.prior.empty() && ctx.prior[0].syllable == candidate)
        emit(Prior1);
    else if (ctx.prior.size() > 1 && ctx.prior[1].syllable == candidate)
        emit(Prior2);
}

template <typename Emit>
void PolyphoneModel::contextFeatures(std::u32string_view text, const std::vector<WordSpan>& words,
    size_t word, size_t index, const Context& ctx, Emit&& emit) const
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
    context("LLL=", { -3, -2, -1 });
    context("RRR=", { 1, 2, 3 });
    context("LRR=", { -1, 1, 2 });
    context("LLR=", { -2, -1, 1 });
    // The classes of the neighbours.
    for (const auto& [name, d] : { std::pair { "CL1=", -1L }, std::pair { "CR1=", 1L } }) {
        if (const char c = contextClass(text, static_cast<long>(index) + d)) {
            f = name;
            f += c;
            emit(f);
        }
    }
    const WordSpan& w = words[word];
    f = "P=";
    f += std::to_string(std::min<size_t>(w.end - w.start, 5));
    f += '@';
    f += std::to_string(std::min<size_t>(index - w.start, 4));
    emit(f);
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
    f += ctx.dict != kNone ? m_data.syllable(ctx.dict) : std::string("-");
    emit(f);
    for (uint16_t c : ctx.cover) {
        f = "C=";
        f += m_data.syllable(c);
        emit(f);
    }
    for (const Vote& v : ctx.votes) {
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
    size_t word, size_t index, uint16_t dict, float* margin) const
{
    Context ctx;
    gather(text, index, dict, words[word].end - words[word].start, ctx);

    std::string prefix;
    appendUtf8(prefix, text[index]);
    prefix += '\x1f';
    std::string key = prefix + "b";
    std::vector<ReadingData::Reading> weights;
    // The readings the character was trained on are candidates too.
    const bool trained = m_data.modelWeights(key, weights);
    for (const auto& w : weights)
        if (std::find(ctx.candidates.begin(), ctx.candidates.end(), w.syllable) == ctx.candidates.end())
            ctx.candidates.push_back(w.syllable);
    std::vector<double> scores(ctx.candidates.size(), 0.0);
    auto add = [&](const std::vector<ReadingData::Reading>& ws) {
        for (const auto& w : ws)
            for (size_t c = 0; c < ctx.candidates.size(); ++c)
                if (ctx.candidates[c] == w.syllable)
                    scores[c] += w.weight;
    };
    // A character the model was not trained on has no context weights: only the shared
    // weights decide.
    if (trained) {
        add(weights);
        contextFeatures(text, words, word, index, ctx, [&](const std::string& name) {
            key = prefix;
            key += name;
            if (m_data.modelWeights(key, weights))
                add(weights);
        });
    }
    for (size_t c = 0; c < ctx.candidates.size(); ++c)
        sharedFeatures(ctx, ctx.candidates[c], [&](SharedFeature f) { scores[c] += m_shared[f]; });
    size_t best = 0;
    for (size_t c = 1; c < scores.size(); ++c)
        if (scores[c] > scores[best])
            best = c;
    if (margin) {
        double second = 0;
        bool any = false;
        for (size_t c = 0; c < scores.size(); ++c)
            if (c != best && (!any || scores[c] > second)) {
                second = scores[c];
                any = true;
            }
        *margin = any ? static_cast<float>(scores[best] - second) : 0.0f;
    }
    return ctx.candidates.empty() ? kNone : ctx.candidates[best];
}

PolyphoneModel::Example PolyphoneModel::explain(std::u32string_view text,
    const std::vector<WordSpan>& words, size_t index) const
{
    Example ex;
    size_t k = 0;
    while (k < words.size() && !(words[k].start <= index && index < words[k].end))
        ++k;
    if (k == words.size() || index >= text.size() || !isHan(text[index]))
        return ex;
    const WordSpan& w = words[k];
    std::vector<uint16_t> ids;
    std::vector<bool> curated;
    wordReadings(text, w, ids, curated);
    const size_t at = index - w.start;
    ex.dict = ids.empty() ? kNone : ids[at];
    Context ctx;
    gather(text, index, ex.dict, w.end - w.start, ctx);
    if (!curated.empty() && curated[at] && ex.dict != kNone)
        ex.forced = ex.dict;
    else if (ctx.prior.empty())
        ex.forced = ex.dict;
    else if (ctx.prior.size() == 1)
        ex.untrained = ex.dict != kNone ? ex.dict : ctx.prior[0].syllable;
    ex.candidates = ctx.candidates;
    for (uint16_t c : ctx.candidates) {
        ex.shared.emplace_back();
        sharedFeatures(ctx, c, [&](SharedFeature f) { ex.shared.back().push_back(sharedName(f)); });
    }
    ex.features.push_back("b");
    contextFeatures(text, words, k, index, ctx, [&](const std::string& f) { ex.features.push_back(f); });
    return ex;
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
