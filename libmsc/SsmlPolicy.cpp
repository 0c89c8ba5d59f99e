// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/SsmlPolicy.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace tavimar::msc {

namespace {

constexpr std::string_view kSsmlNamespace = "http://www.w3.org/2001/10/synthesis";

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

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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

// ---- Checks of attribute values

bool anyValue(std::string_view) { return true; }
bool isVersion(std::string_view v) { return isToken(v, ".", 8); }
bool isSsmlNamespace(std::string_view v) { return v == kSsmlNamespace; }
bool isLanguageTag(std::string_view v) { return isToken(v, "-_", 35); }
bool isPause(std::string_view v) { return isMeasure(v, {"s", "ms"}, false); }
bool isStrength(std::string_view v) { return isOneOf(v, {"none", "x-weak", "weak", "medium", "strong", "x-strong"}); }
bool isRate(std::string_view v)
{
    return isOneOf(v, {"x-slow", "slow", "medium", "fast", "x-fast", "default"}) || isMeasure(v, {"", "%"}, true);
}
bool isPitch(std::string_view v)
{
    return isOneOf(v, {"x-low", "low", "medium", "high", "x-high", "default"}) || isMeasure(v, {"", "%", "Hz", "st"}, true);
}
bool isVolume(std::string_view v)
{
    return isOneOf(v, {"silent", "x-soft", "soft", "medium", "loud", "x-loud", "default"}) || isMeasure(v, {"", "%", "dB"}, true);
}
bool isLevel(std::string_view v) { return isOneOf(v, {"strong", "moderate", "none", "reduced"}); }
bool isSayAsWord(std::string_view v) { return isToken(v, ":_-", 32); }
// A name, never a path: espeak-ng looks voice names up as files.
bool isVoiceName(std::string_view v) { return isToken(v, "_-+", 40) && std::count(v.begin(), v.end(), '+') <= 1; }
bool isGender(std::string_view v) { return isOneOf(v, {"male", "female", "neutral"}); }
bool isSmallNumber(std::string_view v)
{
    return isToken(v, "", 3) && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool isMarkName(std::string_view v) { return isToken(v, "_-.:", 64); }

// ---- Rewrites of values that passed their check

std::string keep(std::string_view v, const SsmlTag&, SsmlLanguage&) { return std::string(v); }

// espeak-ng keeps a pause of up to a quarter of an hour; a document full of them would
// fill memory with silence.
std::string capPause(std::string_view v, const SsmlTag&, SsmlLanguage&)
{
    constexpr double kLongestMs = 10000;
    const bool seconds = !toLower(v).ends_with("ms");
    const std::string number(v.substr(0, v.size() - (seconds ? 1 : 2)));
    const double ms = std::strtod(number.c_str(), nullptr) * (seconds ? 1000 : 1);
    return ms > kLongestMs ? "10s" : std::string(v);
}

std::string toEspeakLanguage(std::string_view v, const SsmlTag&, SsmlLanguage& scope)
{
    std::string language = espeakLanguage(v);
    scope = languageOfEspeakVoice(language);
    return language;
}

// A Chinese language tag as a voice name means the pinyin voice: espeak-ng's own "zh" and
// "cmn" read Han as English. The name sets the scope unless the tag gives a language.
std::string toVoiceName(std::string_view v, const SsmlTag& tag, SsmlLanguage& scope)
{
    const size_t plus = v.find('+');
    const std::string base = espeakLanguage(v.substr(0, plus));
    const std::string name = (base.empty() ? std::string(v.substr(0, plus)) : base)
        + std::string(plus == std::string_view::npos ? std::string_view() : v.substr(plus));
    if (!tag.find("xml:lang"))
        scope = languageOfEspeakVoice(name);
    return name;
}

struct ElementRule {
    std::string_view name;
    SsmlKind kind;
    std::string_view writtenAs;
};

// desc and metadata describe rather than speak; lexicon and meta only point elsewhere.
// espeak-ng knows no <lang>; a voice of that language does the same.
constexpr ElementRule kElements[] = {
    {"speak", SsmlKind::Speak, "speak"},
    {"p", SsmlKind::P, "p"},
    {"paragraph", SsmlKind::P, "p"},
    {"s", SsmlKind::S, "s"},
    {"sentence", SsmlKind::S, "s"},
    {"break", SsmlKind::Break, "break"},
    {"prosody", SsmlKind::Prosody, "prosody"},
    {"emphasis", SsmlKind::Emphasis, "emphasis"},
    {"say-as", SsmlKind::SayAs, "say-as"},
    {"sub", SsmlKind::Sub, ""},
    {"voice", SsmlKind::Voice, "voice"},
    {"lang", SsmlKind::Lang, "voice"},
    {"mark", SsmlKind::Mark, "mark"},
    {"phoneme", SsmlKind::Phoneme, ""},
    {"desc", SsmlKind::Silent, ""},
    {"metadata", SsmlKind::Silent, ""},
    {"lexicon", SsmlKind::Silent, ""},
    {"meta", SsmlKind::Silent, ""},
};

struct AttributeRule {
    SsmlKind element;
    std::string_view attribute; // matched as written
    bool (*valid)(std::string_view value);
    // nullptr: read by the filter, never written
    std::string (*rewrite)(std::string_view value, const SsmlTag& tag, SsmlLanguage& scope);
};

constexpr AttributeRule kAttributes[] = {
    {SsmlKind::Speak, "version", isVersion, keep},
    {SsmlKind::Speak, "xmlns", isSsmlNamespace, keep},
    {SsmlKind::Speak, "xml:lang", isLanguageTag, toEspeakLanguage},
    {SsmlKind::P, "xml:lang", isLanguageTag, toEspeakLanguage},
    {SsmlKind::S, "xml:lang", isLanguageTag, toEspeakLanguage},
    {SsmlKind::Break, "time", isPause, capPause},
    {SsmlKind::Break, "strength", isStrength, keep},
    {SsmlKind::Prosody, "rate", isRate, keep},
    {SsmlKind::Prosody, "pitch", isPitch, keep},
    {SsmlKind::Prosody, "volume", isVolume, keep},
    {SsmlKind::Emphasis, "level", isLevel, keep},
    {SsmlKind::SayAs, "interpret-as", isSayAsWord, keep},
    {SsmlKind::SayAs, "format", isSayAsWord, keep},
    {SsmlKind::SayAs, "detail", isSayAsWord, keep},
    {SsmlKind::Sub, "alias", anyValue, nullptr}, // said instead of the content
    {SsmlKind::Voice, "name", isVoiceName, toVoiceName},
    {SsmlKind::Voice, "gender", isGender, keep},
    {SsmlKind::Voice, "age", isSmallNumber, keep},
    {SsmlKind::Voice, "variant", isSmallNumber, keep},
    {SsmlKind::Voice, "xml:lang", isLanguageTag, toEspeakLanguage},
    {SsmlKind::Lang, "xml:lang", isLanguageTag, toEspeakLanguage},
    {SsmlKind::Mark, "name", isMarkName, keep},
    {SsmlKind::Phoneme, "alphabet", anyValue, nullptr}, // x-pinyin: the front end reads ph
    {SsmlKind::Phoneme, "ph", anyValue, nullptr},
};

const AttributeRule* ruleFor(SsmlKind kind, std::string_view attribute)
{
    for (const auto& rule : kAttributes) {
        if (rule.element == kind && rule.attribute == attribute)
            return &rule;
    }
    return nullptr;
}

} // namespace

SsmlKind SsmlPolicy::kindOf(std::string_view elementName)
{
    for (const auto& element : kElements) {
        if (equalsIgnoringCase(element.name, elementName))
            return element.kind;
    }
    return SsmlKind::Transparent;
}

std::string_view SsmlPolicy::writtenName(SsmlKind kind)
{
    for (const auto& element : kElements) {
        if (element.kind == kind)
            return element.writtenAs;
    }
    return {};
}

bool SsmlPolicy::isKnownAttribute(std::string_view name)
{
    return std::any_of(std::begin(kAttributes), std::end(kAttributes), [&](const AttributeRule& rule) { return rule.attribute == name; });
}

std::vector<SsmlKeptAttribute> SsmlPolicy::keptAttributes(SsmlKind kind, const SsmlTag& tag, SsmlLanguage& scope)
{
    std::vector<SsmlKeptAttribute> out;
    bool named = false;
    bool languageKept = false;
    for (const bool languagePass : {false, true}) {
        for (const auto& a : tag.attributes) {
            if ((a.name == "xml:lang") != languagePass)
                continue;
            const AttributeRule* rule = ruleFor(kind, a.name);
            if (!rule || !rule->rewrite || !rule->valid(a.value))
                continue;
            out.push_back({rule->attribute, rule->rewrite(a.value, tag, scope)});
            named = named || (kind == SsmlKind::Voice && a.name == "name");
            languageKept = languageKept || languagePass;
        }
    }
    // Without a language espeak-ng chooses a voice by sex and age among all it has, and
    // for Chinese that is one that reads Han as English.
    if (kind == SsmlKind::Voice && !out.empty() && !named && !languageKept && isChinese(scope))
        out.push_back({"xml:lang", scope == SsmlLanguage::Mandarin ? "cmn-latn-pinyin" : "yue"});
    return out;
}

std::optional<SsmlSayAs> SsmlPolicy::sayAsKind(std::string_view interpretAs)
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

bool SsmlPolicy::isLatinVoice(std::string_view name)
{
    return isToken(name, "_-+", 40);
}

bool SsmlPolicy::isChinese(SsmlLanguage language)
{
    return language == SsmlLanguage::Mandarin || language == SsmlLanguage::Cantonese;
}

std::string espeakLanguage(std::string_view tag)
{
    if (!isLanguageTag(tag))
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

SsmlLanguage languageOfEspeakVoice(std::string_view name)
{
    const std::string base = toLower(name.substr(0, name.find('+')));
    if (base == "cmn" || base.starts_with("cmn-"))
        return SsmlLanguage::Mandarin;
    if (base == "yue" || base.starts_with("yue-"))
        return SsmlLanguage::Cantonese;
    return SsmlLanguage::Other;
}

} // namespace tavimar::msc
