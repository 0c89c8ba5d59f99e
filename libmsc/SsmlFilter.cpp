#include "libmsc/SsmlFilter.h"

#include "libmsc/TextDecoder.h"
#include "libmsc/TextSplitter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace tavimar::msc {

namespace {

// Elements open at once, counted whether they are kept or not; deeper ones are ignored
// (their text stays). Bounds the work of matching an end tag.
constexpr size_t kMaxOpen = 256;
// Containers handed to espeak-ng at once: its voice and parameter stacks are small.
constexpr size_t kMaxKeptDepth = 16;
// Longest entity reference looked at, "&" and ";" excluded.
constexpr size_t kMaxEntity = 32;

constexpr std::string_view kSsmlNamespace = "http://www.w3.org/2001/10/synthesis";

enum class Kind { Speak, P, S, Break, Prosody, Emphasis, SayAs, Sub, Voice, Lang, Mark, Silent, Transparent };

struct ElementName {
    std::string_view name;
    Kind kind;
};

// desc and metadata describe rather than speak; lexicon and meta only point elsewhere.
constexpr std::array kElements{
    ElementName{"speak", Kind::Speak},
    ElementName{"p", Kind::P},
    ElementName{"paragraph", Kind::P},
    ElementName{"s", Kind::S},
    ElementName{"sentence", Kind::S},
    ElementName{"break", Kind::Break},
    ElementName{"prosody", Kind::Prosody},
    ElementName{"emphasis", Kind::Emphasis},
    ElementName{"say-as", Kind::SayAs},
    ElementName{"sub", Kind::Sub},
    ElementName{"voice", Kind::Voice},
    ElementName{"lang", Kind::Lang},
    ElementName{"mark", Kind::Mark},
    ElementName{"desc", Kind::Silent},
    ElementName{"metadata", Kind::Silent},
    ElementName{"lexicon", Kind::Silent},
    ElementName{"meta", Kind::Silent},
};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string toLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

Kind kindOf(std::string_view name)
{
    for (const auto& element : kElements) {
        if (equalsIgnoringCase(element.name, name))
            return element.kind;
    }
    return Kind::Transparent; // <audio> among them: its content is the fallback
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Only letters, digits and the given punctuation, 1..maxLength bytes.
bool isToken(std::string_view value, std::string_view punctuation, size_t maxLength)
{
    return !value.empty() && value.size() <= maxLength && std::all_of(value.begin(), value.end(), [&](char c) {
        return isAsciiAlnum(c) || punctuation.find(c) != std::string_view::npos;
    });
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return equalsIgnoringCase(w, value); });
}

// [+-]digits[.digits] followed by one of the units (an empty unit allows a bare number).
bool isMeasure(std::string_view value, std::initializer_list<std::string_view> units, bool signAllowed)
{
    if (value.size() > 16)
        return false;
    size_t i = 0;
    if (signAllowed && i < value.size() && (value[i] == '+' || value[i] == '-'))
        ++i;
    const size_t digitsStart = i;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        ++i;
    bool digits = i > digitsStart;
    if (i < value.size() && value[i] == '.') {
        ++i;
        const size_t fractionStart = i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9')
            ++i;
        digits = digits || i > fractionStart;
    }
    if (!digits)
        return false;
    const std::string_view unit = value.substr(i);
    return std::any_of(units.begin(), units.end(), [&](std::string_view u) { return equalsIgnoringCase(u, unit); });
}

// espeak-ng keeps a pause of up to a quarter of an hour; a document full of them would
// fill memory with silence.
std::string breakTime(std::string_view measure)
{
    constexpr double kLongestMs = 10000;
    const bool seconds = !toLower(measure).ends_with("ms");
    const std::string number(measure.substr(0, measure.size() - (seconds ? 1 : 2)));
    const double ms = std::strtod(number.c_str(), nullptr) * (seconds ? 1000 : 1);
    return ms > kLongestMs ? "10s" : std::string(measure);
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Escapes plain text for markup, leaving out what is not a character of a document
// (invalid UTF-8, control characters).
void appendEscaped(std::string& out, std::string_view text, bool inAttribute)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = nextCodePoint(text, pos);
        if (!cp) {
            ++pos;
            continue;
        }
        const char32_t c = cp->value;
        if (!isXmlChar(c)) {
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"' && inAttribute) {
            out += "&quot;";
        } else if ((c == '\n' || c == '\r' || c == '\t') && inAttribute) {
            out += ' ';
        } else {
            out.append(text.substr(pos, cp->length));
        }
        pos += cp->length;
    }
}

// The character an entity reference stands for; nothing for one that is unknown (it
// could only come from a DOCTYPE, which is never read) or not a character.
std::optional<char32_t> entityValue(std::string_view name)
{
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "amp")
        return U'&';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (!isXmlChar(value))
        return std::nullopt;
    return value;
}

// Text with its entity references resolved; a lone "&" stays as it is.
std::string decodeEntities(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(pos));
            break;
        }
        out.append(raw.substr(pos, amp - pos));
        const size_t semicolon = raw.substr(amp + 1, kMaxEntity + 1).find(';');
        if (semicolon == std::string_view::npos) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        const std::string_view name = raw.substr(amp + 1, semicolon);
        const bool plausible = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(c) || c == '#'; });
        if (!plausible) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        if (const auto value = entityValue(name))
            appendUtf8(out, *value);
        pos = amp + 1 + semicolon + 1;
    }
    return out;
}

bool isChinese(SsmlLanguage language)
{
    return language == SsmlLanguage::Mandarin || language == SsmlLanguage::Cantonese;
}

} // namespace

SsmlLanguage languageOfEspeakVoice(std::string_view name)
{
    const std::string base = toLower(name.substr(0, name.find('+')));
    if (base == "cmn" || base.starts_with("cmn-"))
        return SsmlLanguage::Mandarin;
    if (base == "yue" || base.starts_with("yue-"))
        return SsmlLanguage::Cantonese;
    return SsmlLanguage::Other;
}

namespace {

std::optional<SsmlSayAs> sayAsKind(std::string_view interpretAs)
{
    if (isOneOf(interpretAs, {"cardinal", "number"}))
        return SsmlSayAs::Cardinal;
    if (isOneOf(interpretAs, {"digits"}))
        return SsmlSayAs::Digits;
    if (isOneOf(interpretAs, {"telephone"}))
        return SsmlSayAs::Telephone;
    if (isOneOf(interpretAs, {"date"}))
        return SsmlSayAs::Date;
    return std::nullopt;
}

struct Attribute {
    std::string_view name;
    std::string value; // entities resolved
};

struct Tag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool selfClosing = false;

    const std::string* find(std::string_view attribute) const
    {
        for (const auto& a : attributes) {
            if (a.name == attribute)
                return &a.value;
        }
        return nullptr;
    }

    // Keeps the first of each attribute that some element may keep; a tag with
    // thousands of attributes costs no more than one with a few.
    void add(std::string_view name, std::string_view rawValue)
    {
        static constexpr std::string_view kKnown[] = {"xml:lang", "version", "xmlns", "time", "strength", "rate",
            "pitch", "volume", "level", "interpret-as", "format", "detail", "alias", "name", "gender", "age", "variant"};
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown) || find(name))
            return;
        attributes.push_back({name, decodeEntities(rawValue)});
    }
};

class Filter {
public:
    Filter(SsmlLanguage voiceLanguage, const SsmlTextHandlers& handlers)
        : m_voiceLanguage(voiceLanguage)
        , m_handlers(handlers)
        , m_latinVoice(isToken(handlers.latinVoice, "_-+", 40) ? handlers.latinVoice : std::string())
    {
    }

    std::string run(std::string_view input);

private:
    struct Open {
        std::string name;             // as written, to match the end tag
        std::string_view emittedName; // empty when the element is not handed on
        SsmlLanguage language;
        bool silent = false;
        std::optional<SsmlSayAs> collecting; // a say-as whose content the front end reads
    };

    SsmlLanguage language() const { return m_open.empty() ? m_voiceLanguage : m_open.back().language; }
    bool silent() const { return !m_open.empty() && m_open.back().silent; }
    bool collecting() const { return m_collectingDepth != 0; }

    void text(std::string_view decoded);
    void flushText();
    void emit(std::string_view markup);
    void startTag(const Tag& tag);
    void endTag(std::string_view name);
    void close(const Open& element);
    void push(const Tag& tag, std::string_view emittedName, SsmlLanguage language, bool silent = false);
    std::string transform(std::string_view text, SsmlLanguage language) const;

    // Writes the kept attributes of an element as " name="value"".
    std::string attributes(Kind kind, const Tag& tag, SsmlLanguage* scope) const;

    const SsmlLanguage m_voiceLanguage;
    const SsmlTextHandlers& m_handlers;
    const std::string m_latinVoice;
    std::string m_out;
    std::string m_pending;   // text not yet written, in the current scope
    std::string m_collected; // the content of the say-as being collected
    std::vector<Open> m_open;
    size_t m_keptDepth = 0;
    size_t m_collectingDepth = 0; // position + 1 of the collecting say-as in m_open
};

std::string Filter::transform(std::string_view text, SsmlLanguage language) const
{
    const bool blank = std::all_of(text.begin(), text.end(), isSpace);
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
    const SsmlLanguage scope = language();
    if (!isChinese(scope) || m_latinVoice.empty() || m_keptDepth >= kMaxKeptDepth) {
        appendEscaped(m_out, transform(m_pending, scope), false);
    } else {
        for (const ScriptRun& run : splitScriptRuns(m_pending, Script::Han)) {
            if (run.foreign) {
                m_out += "<voice name=\"" + m_latinVoice + "\">";
                appendEscaped(m_out, run.text, false);
                m_out += "</voice>";
            } else {
                appendEscaped(m_out, transform(run.text, scope), false);
            }
        }
    }
    m_pending.clear();
}

void Filter::emit(std::string_view markup)
{
    flushText();
    m_out.append(markup);
}

void Filter::push(const Tag& tag, std::string_view emittedName, SsmlLanguage language, bool silent)
{
    if (language != this->language())
        flushText();
    m_open.push_back(Open{std::string(tag.name), emittedName, language, silent, std::nullopt});
    if (!emittedName.empty())
        ++m_keptDepth;
}

std::string Filter::attributes(Kind kind, const Tag& tag, SsmlLanguage* scope) const
{
    std::string out;
    bool named = false;
    bool languageKept = false;
    const auto keep = [&](std::string_view name, std::string_view value) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value, true);
        out += '"';
    };
    const auto keepLanguage = [&] {
        if (const auto* value = tag.find("xml:lang")) {
            const std::string mapped = espeakLanguage(*value);
            if (!mapped.empty()) {
                keep("xml:lang", mapped);
                languageKept = true;
                *scope = languageOfEspeakVoice(mapped);
            }
        }
    };

    for (const auto& a : tag.attributes) {
        const std::string_view v = a.value;
        switch (kind) {
        case Kind::Speak:
            if (a.name == "version" && isToken(v, ".", 8))
                keep(a.name, v);
            else if (a.name == "xmlns" && v == kSsmlNamespace)
                keep(a.name, v);
            break;
        case Kind::Break:
            if (a.name == "time" && isMeasure(v, {"s", "ms"}, false))
                keep(a.name, breakTime(v));
            else if (a.name == "strength" && isOneOf(v, {"none", "x-weak", "weak", "medium", "strong", "x-strong"}))
                keep(a.name, v);
            break;
        case Kind::Prosody:
            if (a.name == "rate"
                && (isOneOf(v, {"x-slow", "slow", "medium", "fast", "x-fast", "default"}) || isMeasure(v, {"", "%"}, true)))
                keep(a.name, v);
            else if (a.name == "pitch"
                && (isOneOf(v, {"x-low", "low", "medium", "high", "x-high", "default"}) || isMeasure(v, {"", "%", "Hz", "st"}, true)))
                keep(a.name, v);
            else if (a.name == "volume"
                && (isOneOf(v, {"silent", "x-soft", "soft", "medium", "loud", "x-loud", "default"}) || isMeasure(v, {"", "%", "dB"}, true)))
                keep(a.name, v);
            break;
        case Kind::Emphasis:
            if (a.name == "level" && isOneOf(v, {"strong", "moderate", "none", "reduced"}))
                keep(a.name, v);
            break;
        case Kind::SayAs:
            if ((a.name == "interpret-as" || a.name == "format" || a.name == "detail") && isToken(v, ":_-", 32))
                keep(a.name, v);
            break;
        case Kind::Voice:
            if (a.name == "name" && isToken(v, "_-+", 40) && std::count(v.begin(), v.end(), '+') <= 1) {
                // A Chinese language tag as a name means the pinyin voice: espeak-ng's own "zh"
                // and "cmn" read Han as English.
                const size_t plus = v.find('+');
                const std::string base = espeakLanguage(v.substr(0, plus));
                const std::string name = (base.empty() ? std::string(v.substr(0, plus)) : base)
                    + std::string(plus == std::string_view::npos ? std::string_view() : v.substr(plus));
                keep(a.name, name);
                named = true;
                if (!tag.find("xml:lang"))
                    *scope = languageOfEspeakVoice(name);
            } else if (a.name == "gender" && isOneOf(v, {"male", "female", "neutral"})) {
                keep(a.name, v);
            } else if ((a.name == "age" || a.name == "variant") && isToken(v, "", 3)
                && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                keep(a.name, v);
            }
            break;
        case Kind::Mark:
            if (a.name == "name" && isToken(v, "_-.:", 64))
                keep(a.name, v);
            break;
        default:
            break;
        }
    }
    if (kind == Kind::Speak || kind == Kind::P || kind == Kind::S || kind == Kind::Voice || kind == Kind::Lang)
        keepLanguage();
    // Without a language espeak-ng chooses a voice by sex and age among all it has, and
    // for Chinese that is one that reads Han as English.
    if (kind == Kind::Voice && !out.empty() && !named && !languageKept && isChinese(*scope))
        keep("xml:lang", *scope == SsmlLanguage::Mandarin ? "cmn-latn-pinyin" : "yue");
    return out;
}

void Filter::startTag(const Tag& tag)
{
    if (m_open.size() >= kMaxOpen)
        return;
    const Kind kind = kindOf(tag.name);
    const bool container = !tag.selfClosing;

    if (silent()) {
        if (container)
            push(tag, {}, language(), true);
        return;
    }
    if (kind == Kind::Silent) {
        if (container)
            push(tag, {}, language(), true);
        return;
    }
    if (kind == Kind::Sub) {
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
    if (collecting() || kind == Kind::Transparent) {
        if (container)
            push(tag, {}, language());
        return;
    }

    SsmlLanguage scope = language();
    const std::string attrs = attributes(kind, tag, &scope);
    if ((kind == Kind::Voice || kind == Kind::Lang) && attrs.empty()) {
        // A voice that names nothing would only make espeak-ng pick one at random.
        if (container)
            push(tag, {}, language());
        return;
    }
    if (kind == Kind::Break || kind == Kind::Mark) {
        emit(std::string(kind == Kind::Break ? "<break" : "<mark") + attrs + "/>");
        if (container)
            push(tag, {}, language());
        return;
    }
    if (kind == Kind::SayAs && isChinese(scope)) {
        const auto* interpretAs = tag.find("interpret-as");
        if (const auto sayAs = interpretAs ? sayAsKind(*interpretAs) : std::nullopt) {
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

    // espeak-ng knows no <lang>; a voice of that language does the same.
    std::string_view name = kind == Kind::Lang ? "voice" : "";
    for (const auto& element : kElements) {
        if (name.empty() && element.kind == kind)
            name = element.name;
    }
    emit("<" + std::string(name) + attrs + (container ? ">" : "/>"));
    if (container)
        push(tag, name, scope);
}

void Filter::close(const Open& element)
{
    if (element.collecting) {
        const std::string words = m_handlers.sayAs ? m_handlers.sayAs(m_collected, *element.collecting) : m_collected;
        appendEscaped(m_out, transform(words, element.language), false);
        m_collected.clear();
        m_collectingDepth = 0;
        return;
    }
    if (!element.emittedName.empty()) {
        emit("</" + std::string(element.emittedName) + ">");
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
            || !element.emittedName.empty())
            flushText();
        close(element);
        m_open.pop_back();
    }
}

std::string Filter::run(std::string_view in)
{
    m_out.reserve(in.size() + 64);
    size_t pos = 0;
    while (pos < in.size()) {
        if (in[pos] != '<') {
            const size_t end = std::min(in.find('<', pos), in.size());
            text(decodeEntities(in.substr(pos, end - pos)));
            pos = end;
            continue;
        }
        const std::string_view rest = in.substr(pos);
        // Whatever cannot be read to its end is dropped with the rest of the text.
        const auto skipPast = [&](std::string_view terminator, size_t from) {
            const size_t found = in.find(terminator, from);
            return found == std::string_view::npos ? in.size() : found + terminator.size();
        };
        if (rest.starts_with("<!--")) {
            pos = skipPast("-->", pos + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            const size_t start = pos + 9;
            const size_t found = in.find("]]>", start);
            const size_t end = found == std::string_view::npos ? in.size() : found;
            text(in.substr(start, end - start));
            pos = found == std::string_view::npos ? in.size() : found + 3;
        } else if (rest.starts_with("<?")) {
            pos = skipPast("?>", pos + 2);
        } else if (rest.starts_with("<!")) {
            // A declaration, with an internal subset in brackets and quoted literals.
            size_t i = pos + 2;
            char quote = 0;
            int brackets = 0;
            for (; i < in.size(); ++i) {
                const char c = in[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    brackets = std::max(0, brackets - 1);
                } else if (c == '>' && brackets == 0) {
                    break;
                }
            }
            pos = i < in.size() ? i + 1 : in.size();
        } else if (rest.starts_with("</")) {
            size_t i = pos + 2;
            while (i < in.size() && isNameChar(in[i]))
                ++i;
            const std::string_view name = in.substr(pos + 2, i - pos - 2);
            const size_t close = in.find('>', i);
            if (close == std::string_view::npos) {
                pos = in.size();
                break;
            }
            endTag(name);
            pos = close + 1;
        } else if (rest.size() > 1 && isNameStart(rest[1])) {
            Tag tag;
            size_t i = pos + 1;
            while (i < in.size() && isNameChar(in[i]))
                ++i;
            tag.name = in.substr(pos + 1, i - pos - 1);
            bool complete = false;
            while (i < in.size()) {
                const char c = in[i];
                if (isSpace(c)) {
                    ++i;
                } else if (c == '>') {
                    complete = true;
                    ++i;
                    break;
                } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '>') {
                    tag.selfClosing = true;
                    complete = true;
                    i += 2;
                    break;
                } else if (isNameStart(c)) {
                    const size_t nameStart = i;
                    while (i < in.size() && isNameChar(in[i]))
                        ++i;
                    const std::string_view name = in.substr(nameStart, i - nameStart);
                    while (i < in.size() && isSpace(in[i]))
                        ++i;
                    if (i >= in.size() || in[i] != '=') {
                        tag.add(name, {});
                        continue;
                    }
                    ++i;
                    while (i < in.size() && isSpace(in[i]))
                        ++i;
                    if (i >= in.size())
                        break;
                    size_t valueStart = i;
                    size_t valueEnd;
                    if (in[i] == '"' || in[i] == '\'') {
                        valueStart = i + 1;
                        valueEnd = in.find(in[i], valueStart);
                        if (valueEnd == std::string_view::npos) {
                            i = in.size();
                            break;
                        }
                        i = valueEnd + 1;
                    } else {
                        while (i < in.size() && !isSpace(in[i]) && in[i] != '>')
                            ++i;
                        valueEnd = i;
                    }
                    tag.add(name, in.substr(valueStart, valueEnd - valueStart));
                } else {
                    ++i;
                }
            }
            pos = i;
            if (!complete)
                break;
            startTag(tag);
        } else {
            text("<");
            ++pos;
        }
    }
    while (!m_open.empty()) {
        const Open element = std::move(m_open.back());
        flushText();
        close(element);
        m_open.pop_back();
    }
    flushText();
    return std::move(m_out);
}

} // namespace

std::string espeakLanguage(std::string_view tag)
{
    if (!isToken(tag, "-_", 35))
        return {};
    std::string value = toLower(tag);
    std::replace(value.begin(), value.end(), '_', '-');
    const bool cantonese = value == "yue" || value.starts_with("yue-") || value == "zh-hk" || value == "zh-mo"
        || value.starts_with("zh-yue") || value.starts_with("zh-hant-hk") || value.starts_with("zh-hant-mo");
    if (cantonese)
        return "yue";
    if (value == "zh" || value == "cmn" || value.starts_with("zh-") || value.starts_with("cmn-"))
        return "cmn-latn-pinyin";
    return std::string(tag);
}

std::string prepareSsml(std::string_view ssml, SsmlLanguage voiceLanguage, const SsmlTextHandlers& handlers)
{
    return Filter(voiceLanguage, handlers).run(ssml);
}

} // namespace tavimar::msc
