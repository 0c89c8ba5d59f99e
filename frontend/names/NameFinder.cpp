// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/names/NameFinder.h"

#include "frontend/NameTables.h"
#include "frontend/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace tavimar::frontend {

namespace {

using names::CueKind;
using names::Surname;
using names::SurnameStatus;

// How much each kind of evidence counts; a name needs kNeeded in all.
constexpr double kNeeded = 3.0;
constexpr double kField = 3.5;      // 姓名：曾晓梅
constexpr double kCall = 1.5;       // 请曾晓梅…
constexpr double kCallGoing = 2.0;  // …到三号诊室
constexpr double kList = 1.5;       // 王芳、曾志强
constexpr double kListComma = 0.5;  // 王芳，曾志强
constexpr double kAddress = 1.5;    // 老曾, 小单
constexpr double kRelation = 2.5;   // 同事曾凯, 室友解鹏
constexpr double kLabel = 1.5;      // 下一位：解红梅
constexpr size_t kCallReach = 8;    // how far back a 请 still calls the name (请患者解红梅到)
constexpr double kBoundary = 0.5;   // the start of a clause
constexpr double kVerbal = -1.5;    // right after a word a verb follows (他任经理, 也曾说过)
constexpr double kTitle = 3.0;      // 曾经理, 曾晓梅医生
constexpr double kAnon = 4.5;       // 曾某, 曾姓男子
constexpr double kSpeech = 1.5;     // 曾晓梅表示
constexpr double kEnd = 0.5;        // the name ends a clause or a list item
constexpr double kSubject = 1.0;    // 单建国上周…: what follows a name that starts a sentence
constexpr double kGivenWeight = 0.01; // per point of the given-name score (log ratio × 100)
constexpr int kUnseenGiven = 0;     // a character the word list does not have at all
constexpr double kWordGuard = -3.0; // the surname starts an ordinary word (曾经, 单位)

struct Tables {
    std::unordered_map<char32_t, const Surname*> single;
    std::unordered_map<std::u32string_view, const Surname*> compound;
    // Cues by their first character, longest first.
    std::unordered_multimap<char32_t, const names::Cue*> cueByFirst;
    // Cues by their last character.
    std::unordered_multimap<char32_t, const names::Cue*> cueByLast;
    std::unordered_map<char32_t, int> given;
    std::unordered_map<char32_t, std::string_view> givenReading;

    Tables()
    {
        for (const Surname& s : names::kSurnames) {
            if (s.name.size() == 1)
                single.emplace(s.name[0], &s);
            else
                compound.emplace(s.name, &s);
        }
        for (const names::Cue& c : names::kCues) {
            cueByFirst.emplace(c.text.front(), &c);
            cueByLast.emplace(c.text.back(), &c);
        }
        for (const names::GivenScore& g : names::kGivenScores)
            given.emplace(g.c, g.score);
        for (const names::GivenReading& g : names::kGivenReadings)
            givenReading.emplace(g.c, g.reading);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

bool isClauseMark(char32_t c)
{
    return !isHan(c);
}

// The strongest cue of kind (one of kinds) that ends right before index.
std::optional<CueKind> cueBefore(std::u32string_view text, size_t index, std::initializer_list<CueKind> kinds)
{
    if (index == 0)
        return std::nullopt;
    const auto range = tables().cueByLast.equal_range(text[index - 1]);
    const names::Cue* best = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        const names::Cue* c = it->second;
        if (std::find(kinds.begin(), kinds.end(), c->kind) == kinds.end())
            continue;
        if (c->text.size() <= index && text.substr(index - c->text.size(), c->text.size()) == c->text
            && (!best || c->text.size() > best->text.size()))
            best = c;
    }
    return best ? std::optional<CueKind>(best->kind) : std::nullopt;
}

// The longest cue of one of kinds that starts at index.
std::optional<CueKind> cueAt(std::u32string_view text, size_t index, std::initializer_list<CueKind> kinds)
{
    if (index >= text.size())
        return std::nullopt;
    const auto range = tables().cueByFirst.equal_range(text[index]);
    const names::Cue* best = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        const names::Cue* c = it->second;
        if (std::find(kinds.begin(), kinds.end(), c->kind) == kinds.end())
            continue;
        if (text.substr(index, c->text.size()) == c->text && (!best || c->text.size() > best->text.size()))
            best = c;
    }
    return best ? std::optional<CueKind>(best->kind) : std::nullopt;
}

int givenScore(char32_t c)
{
    const auto it = tables().given.find(c);
    return it == tables().given.end() ? kUnseenGiven : it->second;
}

} // namespace

std::vector<FoundName> findNames(std::u32string_view text, const std::vector<WordSpan>& words)
{
    std::vector<FoundName> found;
    const Tables& t = tables();
    // The word each character starts, if any: its end.
    std::vector<size_t> wordEnd(text.size() + 1, 0);
    for (const WordSpan& w : words)
        if (w.start < text.size() && w.end <= text.size())
            wordEnd[w.start] = w.end;

    size_t i = 0;
    while (i < text.size()) {
        const Surname* surname = nullptr;
        size_t length = 1;
        if (i + 1 < text.size()) {
            const auto it = t.compound.find(text.substr(i, 2));
            if (it != t.compound.end()) {
                surname = it->second;
                length = 2;
            }
        }
        if (!surname) {
            const auto it = t.single.find(text[i]);
            if (it != t.single.end())
                surname = it->second;
        }
        if (!surname) {
            ++i;
            continue;
        }
        // A surname starts a word, unless 姓 or 某 follows it (一名单姓男子, where 名单 is a word) or
        // a cue ends right before it (经理解永刚, where 理解 is a word).
        const bool surnameThen = cueAt(text, i + length, { CueKind::Anon }).has_value();
        const auto leftCue = cueBefore(text, i,
            { CueKind::Field, CueKind::Call, CueKind::List, CueKind::Comma, CueKind::Address, CueKind::Relation,
                CueKind::Verbal, CueKind::Label });
        const bool cueThen = leftCue
            && (*leftCue == CueKind::Field || *leftCue == CueKind::Relation || *leftCue == CueKind::Label
                || *leftCue == CueKind::List || *leftCue == CueKind::Comma);
        if (wordEnd[i] == 0 && !surnameThen && !cueThen) {
            ++i;
            continue;
        }

        // What stands before the surname.
        double left = 0;
        bool called = false;
        bool addressed = false;
        if (i == 0 || isClauseMark(text[i - 1]))
            left += kBoundary;
        bool listed = false;
        if (const auto cue = leftCue) {
            switch (*cue) {
            case CueKind::Field: left += kField; break;
            case CueKind::Call: left += kCall; called = true; break;
            case CueKind::List:
                left += kList;
                listed = true;
                break;
            case CueKind::Comma:
                left += kListComma;
                listed = true;
                break;
            case CueKind::Address: left += kAddress; addressed = true; break;
            case CueKind::Relation: left += kRelation; break;
            case CueKind::Verbal: left += kVerbal; break;
            case CueKind::Label: left += kLabel; break;
            default: break;
            }
        }

        // A call a few words back still calls this name (请患者解红梅到B超室).
        for (size_t k = i; !called && k > 0 && i - k < kCallReach && !isClauseMark(text[k - 1]); --k)
            called = cueBefore(text, k, { CueKind::Reach }).has_value();

        FoundName best;
        best.score = -1e9;
        for (size_t given = 0; given <= 2; ++given) {
            const size_t end = i + length + given;
            if (end > text.size())
                break;
            bool allHan = true;
            double score = left;
            for (size_t k = i + length; k < end; ++k) {
                allHan = allHan && isHan(text[k]);
                score += kGivenWeight * givenScore(text[k]);
            }
            if (!allHan)
                break;
            // A cue inside the given name means the name ended before it.
            bool cueInside = false;
            for (size_t k = i + length; k < end && !cueInside; ++k)
                cueInside = cueAt(text, k, { CueKind::Title, CueKind::Anon, CueKind::Speech }).has_value()
                    || (called && cueAt(text, k, { CueKind::Going }).has_value());
            if (cueInside)
                break;
            const auto after = cueAt(text, end,
                { CueKind::Title, CueKind::Anon, CueKind::Speech, CueKind::Going, CueKind::Subject });
            bool titled = false;
            if (after == CueKind::Title) {
                score += kTitle;
                titled = true;
            } else if (after == CueKind::Anon && given == 0) {
                score += kAnon;
                titled = true;
            } else if (after == CueKind::Speech && given > 0) {
                score += kSpeech;
            } else if (after == CueKind::Going && called && given > 0) {
                score += kCallGoing;
            } else if (after == CueKind::Subject && given > 0) {
                score += kSubject;
            } else if (given > 0 && (end == text.size() || isClauseMark(text[end]))) {
                score += kEnd;
            } else if (given == 0 && addressed
                && (end == text.size() || isClauseMark(text[end]) || after == CueKind::Speech
                    || after == CueKind::Subject)) {
                score += kTitle; // 老曾，你来一下
                titled = true;
            } else if (given == 0) {
                continue; // a surname alone needs a title or 某 after it
            }
            // A surname that starts an ordinary word (华丽, 曾经) is a name only when a title
            // follows it at once.
            // The dictionary's three-character words that start with a surname are mostly names.
            // A whole item of a list of names, its given name likely, is a name whatever the words
            // (李娜、查明辉、王芳).
            const bool wholeItem = listed && given == 2
                && (end == text.size() || isClauseMark(text[end]))
                && givenScore(text[end - 1]) > 0 && givenScore(text[end - 2]) > 0;
            if (wordEnd[i] > i + length && !(titled && given == 0) && !(given == 2 && wordEnd[i] == end)
                && !wholeItem)
                score += kWordGuard;
            if (score > best.score) {
                best.surname = i;
                best.surnameLength = length;
                best.givenLength = given;
                best.score = score;
            }
        }
        if (best.score >= kNeeded) {
            found.push_back(best);
            i += best.surnameLength + best.givenLength;
        } else {
            i += length;
        }
    }
    return found;
}

void applyNames(std::u32string_view text, const std::vector<WordSpan>& words, Readings& readings)
{
    if (readings.size() != text.size())
        return;
    const Tables& t = tables();
    for (const FoundName& name : findNames(text, words)) {
        const std::u32string_view written = text.substr(name.surname, name.surnameLength);
        const Surname* surname = nullptr;
        if (written.size() == 1) {
            const auto it = t.single.find(written[0]);
            surname = it == t.single.end() ? nullptr : it->second;
        } else {
            const auto it = t.compound.find(written);
            surname = it == t.compound.end() ? nullptr : it->second;
        }
        std::string detail;
        if (readings.tracing()) {
            char score[48];
            std::snprintf(score, sizeof score, ", cues %.1f", name.score);
            detail = encodeUtf8(text.substr(name.surname, name.surnameLength + name.givenLength)) + score;
        }
        if (surname && !surname->reading.empty()) {
            std::string_view syllables = surname->reading;
            for (size_t k = 0; k < name.surnameLength; ++k) {
                const size_t space = syllables.find(' ');
                readings.set(name.surname + k, syllables.substr(0, space), ReadingSource::Name,
                    readings.tracing() ? "surname " + detail : std::string());
                syllables = space == std::string_view::npos ? std::string_view() : syllables.substr(space + 1);
            }
        }
        for (size_t k = 0; k < name.givenLength; ++k) {
            const size_t at = name.surname + name.surnameLength + k;
            const auto it = t.givenReading.find(text[at]);
            if (it != t.givenReading.end())
                readings.set(at, it->second, ReadingSource::Name,
                    readings.tracing() ? "given name " + detail : std::string());
        }
    }
}

} // namespace tavimar::frontend
