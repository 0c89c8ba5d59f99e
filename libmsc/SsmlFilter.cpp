// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SsmlFilter.h"

#include "libmsc/SsmlPolicy.h"
#include "libmsc/TextSplitter.h"
#include "text/SsmlLexer.h"
#include "text/SsmlWriter.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tavimar::msc {

namespace {

using text::SsmlLexer;
using text::SsmlToken;
using text::SsmlWriter;

// Elements open at once, counted whether they are kept or not; deeper ones are ignored
// (their text stays). Bounds the work of matching an end tag.
constexpr size_t kMaxOpen = 256;
// Containers handed to espeak-ng at once: its voice and parameter stacks are small.
constexpr size_t kMaxKeptDepth = 16;

// Walks the lexer's tokens with the open elements, the language scope and the say-as being
// collected, asking the policy what each element keeps and giving the writer what is left.
class Filter {
public:
    Filter(SsmlLanguage voiceLanguage, const SsmlTextHandlers& handlers, size_t inputSize)
        : m_voiceLanguage(voiceLanguage)
        , m_handlers(handlers)
        , m_latinVoice(SsmlPolicy::isLatinVoice(handlers.latinVoice) ? handlers.latinVoice : std::string())
        , m_writer(inputSize + 64)
    {
    }

    std::string run(std::string_view input);

private:
    struct Open {
        std::string name;             // as written, to match the end tag
        std::string_view writtenName; // empty when the element is not handed on
        SsmlLanguage language;
        bool silent = false;
        std::optional<SsmlSayAs> collecting; // a say-as whose content the front end reads
        bool phoneme = false;                // a pinyin phoneme whose content is being gathered
    };

    SsmlLanguage language() const { return m_open.empty() ? m_voiceLanguage : m_open.back().language; }
    bool silent() const { return !m_open.empty() && m_open.back().silent; }
    bool collecting() const { return m_collectingDepth != 0; }

    void text(std::string_view decoded);
    void flushText();
    void startTag(const SsmlTag& tag);
    void endTag(std::string_view name);
    void close(const Open& element);
    void push(const SsmlTag& tag, std::string_view writtenName, SsmlLanguage language, bool silent = false);
    std::string transform(std::string_view text, SsmlLanguage language, const std::vector<SsmlPhoneme>& phonemes = {}) const;

    const SsmlLanguage m_voiceLanguage;
    const SsmlTextHandlers& m_handlers;
    const std::string m_latinVoice;
    SsmlWriter m_writer;
    std::string m_pending;   // text not yet written, in the current scope
    std::string m_collected; // the content of the say-as being collected
    std::vector<Open> m_open;
    size_t m_keptDepth = 0;
    size_t m_collectingDepth = 0; // position + 1 of the collecting say-as in m_open
    // Pinyin phonemes over m_pending, and the one open (position + 1 in m_open).
    std::vector<SsmlPhoneme> m_phonemes;
    size_t m_phonemeDepth = 0;
    SsmlPhoneme m_phoneme;
    bool m_phonemeCut = false; // text of the open phoneme went out before its end
};

std::string Filter::transform(std::string_view text, SsmlLanguage language, const std::vector<SsmlPhoneme>& phonemes) const
{
    const bool blank = std::all_of(text.begin(), text.end(), SsmlLexer::isSpace);
    if (!blank && language == SsmlLanguage::Mandarin && !phonemes.empty() && m_handlers.mandarinPhonemes)
        return m_handlers.mandarinPhonemes(text, phonemes);
    if (!blank && language == SsmlLanguage::Mandarin && m_handlers.mandarin)
        return m_handlers.mandarin(text);
    if (!blank && language == SsmlLanguage::Cantonese && m_handlers.cantonese)
        return m_handlers.cantonese(text);
    return std::string(text);
}

void Filter::text(std::string_view decoded)
{
    if (silent())
        return;
    if (collecting())
        m_collected.append(decoded);
    else
        m_pending.append(decoded);
}

void Filter::flushText()
{
    if (m_pending.empty())
        return;
    if (m_phonemeDepth != 0)
        m_phonemeCut = true; // markup inside the phoneme: its text is read as written
    const SsmlLanguage scope = language();
    if (!SsmlPolicy::isChinese(scope) || m_latinVoice.empty() || m_keptDepth >= kMaxKeptDepth) {
        m_writer.text(transform(m_pending, scope, m_phonemes));
    } else {
        for (const ScriptRun& run : splitScriptRuns(m_pending, Script::Han)) {
            if (run.foreign) {
                m_writer.startTag("voice", {{"name", m_latinVoice}}, false);
                m_writer.text(run.text);
                m_writer.endTag("voice");
                continue;
            }
            // The phonemes that lie within the run, counted from its start.
            const size_t from = static_cast<size_t>(run.text.data() - m_pending.data());
            std::vector<SsmlPhoneme> phonemes;
            for (const SsmlPhoneme& p : m_phonemes) {
                if (p.begin >= from && p.end <= from + run.text.size())
                    phonemes.push_back({p.begin - from, p.end - from, p.ph});
            }
            m_writer.text(transform(run.text, scope, phonemes));
        }
    }
    m_pending.clear();
    m_phonemes.clear();
}

void Filter::push(const SsmlTag& tag, std::string_view writtenName, SsmlLanguage language, bool silent)
{
    if (language != this->language())
        flushText();
    m_open.push_back(Open{std::string(tag.name), writtenName, language, silent, std::nullopt});
    if (!writtenName.empty())
        ++m_keptDepth;
}

void Filter::startTag(const SsmlTag& tag)
{
    if (m_open.size() >= kMaxOpen)
        return;
    const SsmlKind kind = SsmlPolicy::kindOf(tag.name);
    const bool container = !tag.selfClosing;

    if (silent() || kind == SsmlKind::Silent) {
        if (container)
            push(tag, {}, language(), true);
        return;
    }
    if (kind == SsmlKind::Sub) {
        // The alias is what is said; the written form is not.
        if (const auto* alias = tag.find("alias")) {
            text(*alias);
            if (container)
                push(tag, {}, language(), true);
        } else if (container) {
            push(tag, {}, language());
        }
        return;
    }
    if (kind == SsmlKind::Phoneme) {
        const auto* alphabet = tag.find("alphabet");
        const auto* ph = tag.find("ph");
        const bool pinyin = container && !collecting() && m_phonemeDepth == 0 && language() == SsmlLanguage::Mandarin
            && alphabet && *alphabet == "x-pinyin" && ph;
        if (container)
            push(tag, {}, language());
        if (pinyin) {
            m_open.back().phoneme = true;
            m_phonemeDepth = m_open.size();
            m_phoneme = {m_pending.size(), 0, *ph};
            m_phonemeCut = false;
        }
        return;
    }
    if (collecting() || kind == SsmlKind::Transparent) {
        if (container)
            push(tag, {}, language());
        return;
    }

    SsmlLanguage scope = language();
    const auto attributes = SsmlPolicy::keptAttributes(kind, tag, scope);
    if ((kind == SsmlKind::Voice || kind == SsmlKind::Lang) && attributes.empty()) {
        // A voice that names nothing would only make espeak-ng pick one at random.
        if (container)
            push(tag, {}, language());
        return;
    }
    if (kind == SsmlKind::Break || kind == SsmlKind::Mark) {
        flushText();
        m_writer.startTag(SsmlPolicy::writtenName(kind), attributes, true);
        if (container)
            push(tag, {}, language());
        return;
    }
    if (kind == SsmlKind::SayAs && SsmlPolicy::isChinese(scope)) {
        const auto* interpretAs = tag.find("interpret-as");
        if (const auto sayAs = interpretAs ? SsmlPolicy::sayAsKind(*interpretAs) : std::nullopt) {
            // The front end turns the content into words; the element has done its work.
            if (container) {
                flushText();
                push(tag, {}, scope);
                m_open.back().collecting = sayAs;
                m_collectingDepth = m_open.size();
            }
            return;
        }
    }
    if (m_keptDepth >= kMaxKeptDepth) {
        if (container)
            push(tag, {}, language());
        return;
    }

    const std::string_view name = SsmlPolicy::writtenName(kind);
    flushText();
    m_writer.startTag(name, attributes, !container);
    if (container)
        push(tag, name, scope);
}

void Filter::close(const Open& element)
{
    if (element.phoneme) {
        if (!m_phonemeCut && m_pending.size() > m_phoneme.begin) {
            m_phoneme.end = m_pending.size();
            m_phonemes.push_back(std::move(m_phoneme));
        }
        m_phonemeDepth = 0;
        return;
    }
    if (element.collecting) {
        const std::string words = m_handlers.sayAs ? m_handlers.sayAs(m_collected, *element.collecting) : m_collected;
        m_writer.text(transform(words, element.language));
        m_collected.clear();
        m_collectingDepth = 0;
        return;
    }
    if (!element.writtenName.empty()) {
        flushText();
        m_writer.endTag(element.writtenName);
        --m_keptDepth;
    }
}

void Filter::endTag(std::string_view name)
{
    auto match = std::find_if(m_open.rbegin(), m_open.rend(), [&](const Open& o) { return o.name == name; });
    if (match == m_open.rend())
        return; // nothing open by that name: a stray end tag is dropped
    const size_t keep = m_open.size() - 1 - static_cast<size_t>(match - m_open.rbegin());
    while (m_open.size() > keep) {
        const Open element = std::move(m_open.back());
        if (element.language != (m_open.size() > 1 ? m_open[m_open.size() - 2].language : m_voiceLanguage)
            || !element.writtenName.empty())
            flushText();
        close(element);
        m_open.pop_back();
    }
}

std::string Filter::run(std::string_view input)
{
    SsmlLexer lexer(input, SsmlPolicy::isKnownAttribute);
    for (SsmlToken token = lexer.next(); token.type != SsmlToken::Type::End; token = lexer.next()) {
        switch (token.type) {
        case SsmlToken::Type::Text:
            text(token.text);
            break;
        case SsmlToken::Type::StartTag:
            startTag(token.tag);
            break;
        case SsmlToken::Type::EndTag:
            endTag(token.name);
            break;
        case SsmlToken::Type::End:
            break;
        }
    }
    while (!m_open.empty()) {
        const Open element = std::move(m_open.back());
        if (!element.phoneme)
            flushText();
        close(element);
        m_open.pop_back();
    }
    flushText();
    return m_writer.take();
}

} // namespace

std::string prepareSsml(std::string_view ssml, SsmlLanguage voiceLanguage, const SsmlTextHandlers& handlers)
{
    return Filter(voiceLanguage, handlers, ssml.size()).run(ssml);
}

} // namespace tavimar::msc
