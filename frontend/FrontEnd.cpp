// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/FrontEnd.h"

#include "frontend/ContextRules.h"
#include "frontend/Normalizer.h"
#include "frontend/PolyphoneModel.h"
#include "frontend/ReadingData.h"
#include "frontend/Segmenter.h"
#include "frontend/ToneSandhi.h"
#include "frontend/Utf8.h"
#include "text/SentenceEnd.h"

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

std::string FrontEnd::toPinyin(std::string_view utf8) const
{
    std::vector<size_t> levelOnes;
    std::u32string text = normalize(decodeUtf8(utf8), levelOnes);
    for (char32_t& c : text) {
        if (c >= 0x3400)
            if (const char32_t s = m_data->data.simplified(c))
                c = s;
    }
    const std::vector<WordSpan> words = segment(m_data->data, text);
    const std::vector<uint16_t> ids = m_data->model.read(text, words);
    std::vector<std::string> readings(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (ids[i] != PolyphoneModel::kNone)
            readings[i] = m_data->data.syllable(ids[i]);
    applyContextRules(text, words, readings);
    applyToneChanges(text, words, readings);
    for (size_t k : levelOnes)
        if (readings[k].starts_with("yi"))
            readings[k] = "yi1";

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
