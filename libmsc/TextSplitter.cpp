// SPDX-License-Identifier: GPL-3.0-or-later
#include "libmsc/TextSplitter.h"

#include "libmsc/TextDecoder.h"
#include "text/Han.h"
#include "text/SentenceEnd.h"

#include <algorithm>

namespace tavimar::msc {

namespace {

enum class CharClass { Neutral, Han, Latin };

CharClass classify(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return CharClass::Latin;
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)
        return CharClass::Latin;
    if (text::isHan(c))
        return CharClass::Han;
    return CharClass::Neutral;
}

bool isSoftBreak(char32_t c)
{
    return c == ' ' || c == '\t' || c == ',' || c == U'，' || c == U'、' || c == U'：' || c == ':';
}

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    });
}

size_t characterLength(std::string_view text, size_t pos)
{
    const auto cp = nextCodePoint(text, pos);
    return cp ? cp->length : 1;
}

char32_t characterAt(std::string_view text, size_t pos)
{
    const auto cp = nextCodePoint(text, pos);
    return cp ? cp->value : 0xFFFD;
}

// Where to end the piece that starts at start, given the text is longer than maxBytes from there.
size_t findCut(std::string_view text, size_t start, size_t maxBytes)
{
    const size_t limit = start + maxBytes;
    size_t sentenceCut = 0;
    size_t softCut = 0;
    size_t charCut = 0;
    size_t pos = start;
    while (pos < text.size()) {
        const size_t length = characterLength(text, pos);
        const size_t end = pos + length;
        if (end > limit)
            break;
        const char32_t c = characterAt(text, pos);
        const char32_t next = end < text.size() ? characterAt(text, end) : 0;
        if (text::endsSentence(c, next))
            sentenceCut = end;
        else if (isSoftBreak(c))
            softCut = end;
        charCut = end;
        pos = end;
    }
    if (sentenceCut)
        return sentenceCut;
    if (softCut)
        return softCut;
    if (charCut)
        return charCut;
    return start + characterLength(text, start);
}

} // namespace

std::vector<std::string_view> splitPieces(std::string_view utf8, size_t maxBytes)
{
    std::vector<std::string_view> pieces;
    maxBytes = std::max<size_t>(maxBytes, 1);
    size_t start = 0;
    while (start < utf8.size()) {
        const size_t end = utf8.size() - start <= maxBytes ? utf8.size() : findCut(utf8, start, maxBytes);
        const std::string_view piece = utf8.substr(start, end - start);
        if (!isBlank(piece))
            pieces.push_back(piece);
        start = end;
    }
    return pieces;
}

namespace {

bool isDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= U'０' && c <= U'９');
}

// Unit symbols the Chinese reader spells out after a number ("5kg" is 五千克), so they
// belong to the Chinese run rather than to an English voice.
bool isUnitSymbol(std::string_view word)
{
    static constexpr std::string_view kUnits[] = {"kg", "g", "mg", "km", "m", "cm", "mm", "ml", "mL", "L",
        "km/h", "m/s", "KB", "kB", "MB", "GB", "TB", "Hz", "kHz", "MHz", "GHz", "W", "kW", "kWh", "mAh", "C", "F"};
    return std::find(std::begin(kUnits), std::end(kUnits), word) != std::end(kUnits);
}

// The length of the unit symbol starting at pos when it follows a number (a space between
// allowed) in Chinese text, else 0.
size_t unitAfterNumber(std::string_view utf8, size_t pos, char32_t previous)
{
    if (!isDigit(previous) && previous != U'°')
        return 0;
    size_t end = pos;
    while (end < utf8.size() && (classify(characterAt(utf8, end)) == CharClass::Latin || utf8[end] == '/'))
        end += characterLength(utf8, end);
    const std::string_view word = utf8.substr(pos, end - pos);
    const bool degrees = previous == U'°';
    if (degrees ? (word != "C" && word != "F") : (!isUnitSymbol(word) || word == "C" || word == "F"))
        return 0;
    return end - pos;
}

} // namespace

std::vector<ScriptRun> splitScriptRuns(std::string_view utf8, Script native)
{
    const CharClass nativeClass = native == Script::Han ? CharClass::Han : CharClass::Latin;
    std::vector<ScriptRun> runs;
    size_t runStart = 0;
    bool runForeign = false;
    bool runHasLetters = false;
    size_t pos = 0;
    char32_t previous = 0;
    while (pos < utf8.size()) {
        const size_t length = characterLength(utf8, pos);
        const char32_t c = characterAt(utf8, pos);
        const CharClass cls = classify(c);
        const bool inChinese = runHasLetters && (runForeign ? nativeClass != CharClass::Han : nativeClass == CharClass::Han);
        if (cls == CharClass::Latin && inChinese) {
            if (const size_t unit = unitAfterNumber(utf8, pos, previous)) {
                pos += unit;
                previous = 0;
                continue;
            }
        }
        if (c != ' ')
            previous = c;
        if (cls != CharClass::Neutral) {
            const bool foreign = cls != nativeClass;
            if (!runHasLetters) {
                // Leading digits and punctuation go with the first letters.
                runForeign = foreign;
                runHasLetters = true;
            } else if (foreign != runForeign) {
                runs.push_back({utf8.substr(runStart, pos - runStart), runForeign});
                runStart = pos;
                runForeign = foreign;
            }
        }
        pos += length;
    }
    if (runStart < utf8.size())
        runs.push_back({utf8.substr(runStart), runForeign});
    return runs;
}

} // namespace tavimar::msc
